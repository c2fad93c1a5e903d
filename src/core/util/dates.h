#pragma once
// Reading and writing the calendar dates of the program: every deadline the
// sources, the pipeline and the watch read goes through parse_date. Nothing
// here throws on any text.
#include "core/util/json.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mireldev {

// The calendar date in `text` (surrounding blanks ignored) when the whole
// text is one of: 3/5/2026, 2026-03-05, 03-05-2026, Mar 5, 2026, March 5, 2026
// (one or two digits for month and day, four for the year; month names in
// any letter case; a blank matches one or more white-space characters).
// nullopt for anything else, including impossible dates and trailing text.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);
// Null, or any value that is not text, gives nullopt.
std::optional<std::chrono::year_month_day> parse_date_value(const Json& value);

// Today's date on the local clock.
std::chrono::year_month_day local_today();
// YYYY-MM-DD.
std::string iso_date(std::chrono::year_month_day date);

}  // namespace mireldev
