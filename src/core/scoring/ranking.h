#pragma once
// The ranking of a search's results: every row scored for fit with what was
// searched and for its chance to win, highest chance first. Nothing here
// throws on any content.
#include "core/sources/grant_row.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <chrono>
#include <string_view>
#include <vector>

namespace mireldev {

// Rows in ranking order and the number each was ranked by.
struct RankedResults {
    Json rows = Json::array();  // GrantRow records with "Fit", "Win", `_win_label`, `_win_factors`
    std::vector<int> wins;      // the WinResult score of each row, one per row, in the same order
};

// Copies of the object rows of `rows` (a JSON array of GrantRow; anything
// else in it is left out), each given "Fit" for the keywords of `term`, of
// the profile's program and, when `state` is not blank, of the state's name,
// and the win estimate (store_win) for `profile` on `today`. Sorted by
// sort_by_win.
RankedResults rank_results(const Json& rows, std::string_view term, std::string_view state, const OrgProfile& profile,
                           std::chrono::year_month_day today);

// Highest win first; rows with equal wins keep their order. `ranked.wins`
// must hold one number per row.
void sort_by_win(RankedResults& ranked);

// The agent's ranking: every row given "Fit" for the keywords of `term` and
// of `program`, no win estimate, highest fit first; equal fits keep their
// order.
void rank_by_fit(GrantRows& rows, std::string_view term, std::string_view program);

}  // namespace mireldev
