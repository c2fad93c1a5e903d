/*
 * Scores grant rows against a set of search keywords and puts the best first. rank_results works
 * on copies and orders them by win estimate through sort_by_win, while rank_by_fit changes the
 * caller's rows and orders them by fit alone. Both sorts arrange a list of indices and then move
 * the rows, which keeps each row matched with its number.
 */
#include "core/scoring/ranking.h"

#include "core/scoring/scoring.h"
#include "core/sources/source_tables.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <utility>

namespace mireldev {

RankedResults rank_results(const Json& rows, std::string_view term, std::string_view state, const OrgProfile& profile,
                           std::chrono::year_month_day today) {
    KeywordSet kw = keywords(term);
    kw.merge(keywords(profile.program));
    const std::string code = trim(state);
    if (!code.empty()) kw.merge(keywords(state_name(code)));

    RankedResults ranked;
    if (rows.is_array()) {
        for (const auto& r : rows) {
            if (!r.is_object()) continue;
            // A copy, so the scores are written without touching the caller's rows.
            GrantRow row = r;
            row["Fit"] = std::to_string(fit_score(row, kw)) + "%";
            const WinResult win = win_probability(row, profile, today);
            store_win(row, win);
            ranked.rows.push_back(std::move(row));
            ranked.wins.push_back(win.score);
        }
    }
    sort_by_win(ranked);
    return ranked;
}

void rank_by_fit(GrantRows& rows, std::string_view term, std::string_view program) {
    KeywordSet kw = keywords(term);
    kw.merge(keywords(program));
    std::vector<int> fits;
    fits.reserve(rows.size());
    for (auto& row : rows) {
        const int fit = fit_score(row, kw);
        row["Fit"] = std::to_string(fit) + "%";
        fits.push_back(fit);
    }
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Compares the integers, not the "Fit" texts, where "9%" would rank above "80%". Fits of 40,
    // 70, 40 give the order 1, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fits[a] > fits[b]; });
    GrantRows sorted;
    sorted.reserve(rows.size());
    // Each index occurs once in `order`, so no row is read after it has been moved from.
    for (const std::size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void sort_by_win(RankedResults& ranked) {
    std::vector<std::size_t> order(ranked.wins.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable: rows of equal chance stay in the order the sources gave them.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return ranked.wins[a] > ranked.wins[b]; });
    // Built separately because `order` refers to the old positions; moving rows within `ranked`
    // would make the later indices wrong.
    RankedResults sorted;
    sorted.wins.reserve(order.size());
    for (const std::size_t i : order) {
        sorted.rows.push_back(std::move(ranked.rows[i]));
        sorted.wins.push_back(ranked.wins[i]);
    }
    ranked = std::move(sorted);
}

}  // namespace mireldev
