#!/usr/bin/env bash
# Builds the .deb from a build tree, unpacks it into a temporary root and
# starts the installed program offscreen with a home folder of its own. The
# program must stay up, end cleanly when the system asks it to, and have
# saved its document on the way out.
# Usage: install_and_start.sh <build tree> <project version>
set -euo pipefail
BUILD="$1"
VERSION="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# An uncompressed package: the test checks contents, not size.
if ! cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$WORK/cpack.log" 2>&1; then
  cat "$WORK/cpack.log" >&2
  fail "cpack could not build the package"
fi
DEB="$(find "$WORK/out" -maxdepth 1 -name '*.deb' | head -n 1)"
[ -n "$DEB" ] || fail "no .deb produced"

dpkg-deb --field "$DEB" Package Version Depends >"$WORK/fields"
grep -qx "Package: mireldev" "$WORK/fields" || fail "package name: $(cat "$WORK/fields")"
grep -qx "Version: $VERSION" "$WORK/fields" || fail "package version: $(cat "$WORK/fields")"
# The libraries the program links, found by dpkg-shlibdeps, and the
# window-system plug-ins it loads at run time.
for dep in libqt6widgets6 libcurl4 qt6-qpa-plugins; do
  grep -q "$dep" "$WORK/fields" || fail "Depends lacks $dep: $(cat "$WORK/fields")"
done

ROOT="$WORK/root"
dpkg -x "$DEB" "$ROOT"
for f in usr/bin/mireldev usr/share/applications/mireldev.desktop usr/share/icons/hicolor/96x96/apps/mireldev.png; do
  [ -e "$ROOT/$f" ] || fail "$f is not installed"
done
[ -x "$ROOT/usr/bin/mireldev" ] || fail "usr/bin/mireldev is not executable"

# A returning user's document: no welcome box, and the update feed on a
# port where nothing answers, so that nothing leaves this machine.
export HOME="$WORK/home"
DOC="$HOME/.corvell_grant_finder/config.json"
mkdir -p "$(dirname "$DOC")"
cat >"$DOC" <<'EOF'
{
  "profile": {"org": "Installed Unit"},
  "onboarded": true,
  "service_hosts": {"updates": "http://127.0.0.1:9"}
}
EOF
cp "$DOC" "$WORK/before.json"

# Up for four seconds (past the first-run and update-check timers), then
# asked to end; it must exit by itself with status 0.
export QT_QPA_PLATFORM=offscreen
start=$(date +%s)
status=0
# --foreground: the request goes to the program once. Without it timeout also
# signals its whole process group, so the program gets two at once, and a
# second request is meant to end it without saving.
timeout --foreground --preserve-status --kill-after=30 4 "$ROOT/usr/bin/mireldev" >"$WORK/run.log" 2>&1 || status=$?
elapsed=$(($(date +%s) - start))
if [ "$status" -ne 0 ]; then
  cat "$WORK/run.log" >&2
  fail "the installed program ended with status $status"
fi
[ "$elapsed" -ge 4 ] || fail "the installed program ended after ${elapsed}s, before it was asked to"

# Closing saved the whole document again: the profile kept, the settings
# folded in.
cmp -s "$DOC" "$WORK/before.json" && fail "the document was not saved on the way out"
grep -q '"org": "Installed Unit"' "$DOC" || fail "the saved document lost the profile: $(cat "$DOC")"
grep -q '"provider"' "$DOC" || fail "the saved document lacks the AI settings: $(cat "$DOC")"
echo "installed $(basename "$DEB"); it started, stayed up and saved its document on exit"
