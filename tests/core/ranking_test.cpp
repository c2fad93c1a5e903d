#include "core/scoring/ranking.h"

#include "core/sources/grant_row.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace mireldev;
namespace chr = std::chrono;

namespace {

constexpr chr::year_month_day TODAY{chr::year(2026), chr::June, chr::day(15)};

std::string days_from_today(int days) {
    const chr::year_month_day d{chr::sys_days(TODAY) + chr::days(days)};
    return std::to_string(static_cast<unsigned>(d.month())) + "/" + std::to_string(static_cast<unsigned>(d.day())) +
           "/" + std::to_string(static_cast<int>(d.year()));
}

}  // namespace

// With an empty profile the chance to win follows the fit for what was
// searched: "food" in Ohio gives the keywords food and ohio.
TEST(RankResults, ByNumericWinWithTiesInSourceOrder) {
    const Json rows = Json::array({
        make_row("GrantWatch", "Lead A", "", "Verify", days_from_today(-1), "", ""),
        make_row("GrantWatch", "Lead B", "", "Verify", "", "", ""),
        "not a row",
        make_row("Grants.gov", "Federal C", "", "Posted", "", "", ""),
        make_row("GrantWatch", "Lead D", "", "Verify", "", "", ""),
        make_row("GrantWatch", "Ohio food bank", "", "", days_from_today(30), "", ""),
        make_row("Grants.gov", "Food hub", "", "Posted", days_from_today(30), "", ""),
    });
    struct Expected {
        std::string title;
        std::string fit;
        int win;
    };
    // As text, "3%" would come before "24%" and "10%".
    const std::vector<Expected> expected = {
        {"Ohio food bank", "100%", 68}, {"Food hub", "50%", 57}, {"Federal C", "0%", 24},
        {"Lead B", "0%", 10},           {"Lead D", "0%", 10},    {"Lead A", "0%", 3},
    };

    const RankedResults ranked = rank_results(rows, "food", "OH", OrgProfile{}, TODAY);
    ASSERT_EQ(ranked.rows.size(), expected.size()) << ranked.rows.dump();
    ASSERT_EQ(ranked.wins.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Json& row = ranked.rows[i];
        EXPECT_EQ(row_text(row, "Title"), expected[i].title) << i;
        EXPECT_EQ(row_text(row, "Fit"), expected[i].fit) << expected[i].title;
        EXPECT_EQ(row_text(row, "Win"), std::to_string(expected[i].win) + "%") << expected[i].title;
        EXPECT_EQ(ranked.wins[i], expected[i].win) << expected[i].title;
    }

    // Without a state, "food" is the only keyword: both food rows fit fully
    // and the federal one leads.
    const RankedResults anywhere = rank_results(rows, "food", " ", OrgProfile{}, TODAY);
    ASSERT_EQ(anywhere.rows.size(), expected.size());
    EXPECT_EQ(row_text(anywhere.rows[0], "Title"), "Food hub");
    EXPECT_EQ(row_text(anywhere.rows[0], "Fit"), "100%");
    EXPECT_EQ(anywhere.wins[0], 82);
    EXPECT_EQ(row_text(anywhere.rows[1], "Title"), "Ohio food bank");
}

// The agent's ranking: fit only, for the planned keywords and the program;
// no win estimate; equal fits keep the sources' order.
TEST(RankByFit, HighestFitFirstWithoutAWinEstimate) {
    GrantRows rows = {
        make_row("GrantWatch", "Youth music", "", "", "", "", ""),
        make_row("Grants.gov", "Pantry shelving", "", "", "", "", ""),
        make_row("GrantWatch", "Food pantry van", "", "", "", "", ""),
        make_row("ProPublica", "Arts camp", "", "", "", "", ""),
    };
    rank_by_fit(rows, "food", "pantry");
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(row_text(r, "Title") + " " + row_text(r, "Fit"));
    EXPECT_EQ(order, (std::vector<std::string>{"Food pantry van 100%", "Pantry shelving 50%", "Youth music 0%",
                                               "Arts camp 0%"}));
    EXPECT_FALSE(rows[0].contains("Win"));
}
