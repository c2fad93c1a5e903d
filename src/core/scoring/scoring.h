#pragma once
// Date and amount parsing used for every deadline and amount in the program,
// and the offline fit and win scoring of grant rows. Nothing here throws on
// any text.
#include "core/sources/grant_row.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <array>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// Words that never count as keywords.
extern const std::array<std::string_view, 33> STOPWORDS;

// The calendar date in `text` (surrounding blanks ignored) when the whole
// text is one of: 3/5/2026, 2026-03-05, 03-05-2026, Mar 5, 2026, March 5, 2026
// (one or two digits for month and day, four for the year; month names in
// any letter case; a blank matches one or more white-space characters).
// nullopt for anything else, including impossible dates and trailing text.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);
// Null, or any value that is not text, gives nullopt.
std::optional<std::chrono::year_month_day> parse_date_value(const Json& value);

// The first run of digits, commas and full stops, commas removed, read as a
// decimal number; 0 when there is none or it does not read as a number.
double parse_amount(std::string_view text);
// Null gives 0; a number is read from its text form.
double parse_amount_value(const Json& value);

// Today's date on the local clock.
std::chrono::year_month_day local_today();
// YYYY-MM-DD.
std::string iso_date(std::chrono::year_month_day date);

// Lower-case words of three or more letters a-z, without STOPWORDS.
using KeywordSet = std::set<std::string, std::less<>>;
KeywordSet keywords(std::string_view text);

// 0-100: the share of `kw` found as substrings of the row's "Title",
// "Funder" and "Notes" (lower-cased), exact halves rounded to even.
int fit_score(const GrantRow& row, const KeywordSet& kw);

struct WinResult {
    int score = 3;                     // 3..97
    std::string label;                 // "Strong", "Good", "Fair" or "Long shot"
    std::vector<std::string> factors;  // reasons, in the order the steps add them
};
void to_json(Json& j, const WinResult& w);

// A transparent estimate of the chance to win `grant` for the organisation in
// `profile` (nullptr counts as an empty profile), deadlines measured from
// `today`.
WinResult win_probability(const GrantRow& grant, const OrgProfile* profile, std::chrono::year_month_day today);
WinResult win_probability(const GrantRow& grant, const OrgProfile& profile, std::chrono::year_month_day today);

// Stores the result on the row: "Win" (score + "%"), `_win_label`,
// `_win_factors`.
void store_win(GrantRow& row, const WinResult& win);

}  // namespace mireldev
