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
    std::string text;  // CR LF after every line, the last one included; UTF-8
    int events = 0;    // entries that got an event
};

// iCalendar text escaping: backslash, ";" and "," get a backslash; a line
// break (LF, CR LF or a bare CR) becomes "\n"; every other control character
// but the tab is dropped, so no value can end its line early.
std::string ics_escape(std::string_view value);

// One content line folded to lines of at most 75 octets (CR LF and a blank
// before each continuation), never inside a UTF-8 sequence.
std::string ics_fold(std::string_view line);

// Entries whose "Deadline" is unreadable are skipped but keep their position
// in the UIDs ("grant-<index>-<date>@..."). `now` stamps every event, written
// in UTC as DTSTAMP requires.
IcsCalendar build_ics(const Json& items, std::chrono::sys_seconds now);

}  // namespace mireldev
