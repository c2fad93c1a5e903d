#!/usr/bin/env bash
# Runs the given command with a fresh, unlocked gnome-keyring on the private
# session bus that dbus-run-session started for us.
set -euo pipefail
export XDG_DATA_HOME="$(mktemp -d)" XDG_CACHE_HOME="$(mktemp -d)"
eval "export $(printf %s throwaway | gnome-keyring-daemon --unlock --components=secrets)"
exec "$@"
