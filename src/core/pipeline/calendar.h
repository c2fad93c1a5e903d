#pragma once
// The deadline calendar: every dated pipeline entry as an all-day iCalendar
// (RFC 5545) event with a display alarm three days before.
#include "core/util/json.h"

#include <chrono>
#include <string>
#include <string_view>

namespace mireldev {

// The private domain part of every event UID, the same in every export.
inline constexpr std::string_view ICS_UID_DOMAIN = "mireldev.corvell.invalid";

struct IcsCalendar {
    std::string text;  // CR LF line ends, none after the last line; UTF-8
    int events = 0;    // entries that got an event
};

// iCalendar text escaping: backslash, ";", "," and line feed.
std::string ics_escape(std::string_view value);

// Entries whose "Deadline" is unreadable are skipped but keep their position
// in the UIDs ("grant-<index>-<date>@..."). `now` stamps every event.
IcsCalendar build_ics(const Json& items, std::chrono::local_seconds now);

}  // namespace mireldev
