#pragma once
// The offline fit and win scoring of grant rows. Nothing here throws on any
// text.
#include "core/sources/grant_row.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <array>
#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// Words that never count as keywords.
extern const std::array<std::string_view, 33> STOPWORDS;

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
