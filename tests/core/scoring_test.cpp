/*
 * Pins how text from grant rows becomes numbers: dates and amounts are parsed, keywords are taken
 * from free text, and a row's fit and the applicant's profile combine into a win score with a
 * label and reasons. Most tests are tables of input and expected result, looped over with the
 * input or a description printed on failure. The win tests build on the rest, since a score
 * depends on the fit percentage and on a close date that has to parse. The tests share only
 * constants and small builders, so they can run in any order.
 */
#include "core/scoring/scoring.h"

#include "core/util/amounts.h"
#include "core/util/dates.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace mireldev;
namespace chr = std::chrono;

namespace {

// Win scores depend on the distance from today to the close date, so the tests pass this fixed day
// instead of reading the clock. Row dates must be built from the same day, or the deadline cases
// drift.
constexpr chr::year_month_day TODAY{chr::year(2026), chr::June, chr::day(15)};

// Wraps the date in an optional so that it compares directly with what the parser returns. It does
// not check the date: an impossible day would still give a filled optional.
std::optional<chr::year_month_day> ymd(int y, unsigned m, unsigned d) {
    return chr::year_month_day{chr::year(y), chr::month(m), chr::day(d)};
}

// M/D/YYYY, as Grants.gov writes its dates.
std::string days_from_today(int days) {
    // Going through sys_days makes the addition roll over months and years: 30 days from June 15
    // gives 7/15/2026, and -1 gives 6/14/2026.
    const chr::year_month_day d{chr::sys_days(TODAY) + chr::days(days)};
    return std::to_string(static_cast<unsigned>(d.month())) + "/" + std::to_string(static_cast<unsigned>(d.day())) +
           "/" + std::to_string(static_cast<int>(d.year()));
}

// Funder and notes stay empty, so only the title can raise the fit. Cases that need the other
// fields call make_row directly.
GrantRow row(std::string source, std::string title, std::string status = "", std::string close = "") {
    return make_row(std::move(source), std::move(title), "", std::move(status), std::move(close), "", "");
}

}  // namespace

// Padding is optional for day and month, but the year needs four digits, and outer whitespace is
// ignored. Month names match in any case, as three letters or in full, so "Sept" and "Marc" fail.
// The whole text must fit the form: a time after the date rejects it rather than being cut off.
TEST(ParseDate, AcceptedFormsOnly) {
    struct Case {
        std::string text;
        std::optional<chr::year_month_day> date;
    };
    const Case cases[] = {
        {"3/5/2026", ymd(2026, 3, 5)},
        {"03/05/2026", ymd(2026, 3, 5)},
        {"2026-03-05", ymd(2026, 3, 5)},
        {"2026-3-5", ymd(2026, 3, 5)},
        {"03-05-2026", ymd(2026, 3, 5)},
        {"Mar 5, 2026", ymd(2026, 3, 5)},
        {"  mar 5, 2026 \t", ymd(2026, 3, 5)},
        {"March 05,   2026", ymd(2026, 3, 5)},
        {"MAY\t1,\n2026", ymd(2026, 5, 1)},
        {"September 30, 2026", ymd(2026, 9, 30)},
        {"2/29/2024", ymd(2024, 2, 29)},
        {"12/31/9999", ymd(9999, 12, 31)},
        // Impossible dates, trailing text and other forms.
        {"2026-02-30", std::nullopt},
        {"2/29/2025", std::nullopt},
        {"13/01/2026", std::nullopt},
        {"00/10/2026", std::nullopt},
        {"0000-01-01", std::nullopt},
        {"03/05/2026 5:00 PM", std::nullopt},
        {"2026-03-05T00:00:00Z", std::nullopt},
        {"Sept 5, 2026", std::nullopt},
        {"Marc 5, 2026", std::nullopt},
        {"Mar 5 2026", std::nullopt},
        {"Mar 5 , 2026", std::nullopt},
        {"Mar 5,2026", std::nullopt},
        {"5 March 2026", std::nullopt},
        {"2026/03/05", std::nullopt},
        {"3/5/26", std::nullopt},
        {"123/5/2026", std::nullopt},
        {"03/05/20261", std::nullopt},
        {"3.5.2026", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"TBD", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_date(c.text), c.date) << "'" << c.text << "'";

    EXPECT_EQ(parse_date_value(Json()), std::nullopt);
    // Only JSON strings are parsed. A number gives no date even when its digits look like one.
    EXPECT_EQ(parse_date_value(Json(20260305)), std::nullopt);
    EXPECT_EQ(parse_date_value(Json("3/5/2026")), ymd(2026, 3, 5));
}

// The first run is taken whole, its commas are dropped, and the rest must read as one number:
// "12,34,5" gives 12345, while "1.2.3" gives 0. Later runs are never tried, and a suffix such as
// the M in "$1.5M" does not scale the result. Zero therefore also means that no amount could be
// read.
TEST(ParseAmount, FirstRunOfDigitsCommasAndStops) {
    struct Case {
        std::string text;
        double amount;
    };
    const Case cases[] = {
        {"$25,000", 25000},
        {"$1.5M", 1.5},
        {"Up to $50,000 per year", 50000},
        {"$1,250.50", 1250.5},
        {"n/a", 0},
        {"Approx. $25,000", 0},  // the first run is the lone full stop
        {"", 0},
        {"1.2.3", 0},
        {",,,", 0},
        {"1.", 1},
        {".5", 0.5},
        {"Range 5-10", 5},
        {"12,34,5", 12345},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(parse_amount(c.text), c.amount) << "'" << c.text << "'";

    EXPECT_DOUBLE_EQ(parse_amount_value(Json()), 0);
    EXPECT_DOUBLE_EQ(parse_amount_value(Json(25000)), 25000);
    EXPECT_DOUBLE_EQ(parse_amount_value(Json(1.5)), 1.5);
    // The minus sign is not part of a run, so the sign is lost.
    EXPECT_DOUBLE_EQ(parse_amount_value(Json(-40)), 40);  // its text form is "-40"
    EXPECT_DOUBLE_EQ(parse_amount_value(Json("$9,999")), 9999);
    EXPECT_DOUBLE_EQ(parse_amount_value(Json(true)), 0);
    // 400 nines exceed the range of a double, about 1.8e308; the result must be 0, not infinity.
    EXPECT_DOUBLE_EQ(parse_amount(std::string(400, '9')), 0);  // past the largest number
}

// Words are lower-cased and need at least three letters, so "ab" is dropped. Bytes outside ASCII
// end a run just as digits do: the accented word in the table splits into "r", which is too short,
// and "sum", which is kept.
TEST(Keywords, LetterRunsWithoutStopwords) {
    struct Case {
        std::string text;
        KeywordSet words;
    };
    const Case cases[] = {
        {"Food-pantry equipment for our community", {"food", "pantry", "equipment"}},
        {"", {}},
        {"The GRANT program supports nonprofits", {"supports"}},
        {"ab abc abcd", {"abc", "abcd"}},
        {"caf\xC3\xA9 r\xC3\xA9sum\xC3\xA9", {"caf", "sum"}},
        {"covid19 relief", {"covid", "relief"}},
        {"Youth youth YOUTH", {"youth"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keywords(c.text), c.words) << "'" << c.text << "'";
    // Adding or removing a stopword changes which words count towards every fit, so the size is
    // pinned and must be updated on purpose.
    EXPECT_EQ(STOPWORDS.size(), 33u);
}

// One of eight keywords is 12.5 and rounds to 12; three of eight is 37.5 and rounds to 38. A
// keyword may match inside a longer word, as "food" does in "Seafood", but not across two fields:
// title "food" and funder "bank" do not make "foodbank". No keywords, or a row without the fields,
// gives 0 rather than a division by zero.
TEST(FitScore, ShareOfKeywordsFoundRoundedHalfEven) {
    const KeywordSet eight = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    struct Case {
        GrantRow row;
        KeywordSet kw;
        int fit;
    };
    const Case cases[] = {
        {row("x", "Alpha"), eight, 12},
        {row("x", "alpha BRAVO charlie"), eight, 38},
        {row("x", "anything"), {}, 0},
        {make_row("x", "Seafood", "", "", "", "", ""), {"food"}, 100},
        {make_row("food", "", "", "food", "", "food", ""), {"food"}, 0},  // only Title, Funder, Notes count
        {make_row("x", "", "Pantry Network", "", "", "", "shelter"), {"pantry", "shelter", "clinic"}, 67},
        {make_row("x", "food", "bank", "", "", "", ""), {"foodbank"}, 0},
        {Json::object(), {"food"}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(fit_score(c.row, c.kw), c.fit) << c.row.dump();
}

TEST(WinProbability, PointsLabelsAndFactors) {
    OrgProfile full;
    full.org = "Corvell";
    full.mission = "Food for every family";
    full.program = "food pantry";
    full.impact_stats = "1,200 families a month";
    // Differs from the full profile only in the missing impact figures, which costs 6 points and
    // the closing factor about a strong profile.
    OrgProfile no_data = full;
    no_data.impact_stats.clear();
    OrgProfile only_org;
    only_org.org = "Corvell";
    const OrgProfile empty;

    // This source earns neither the federal nor the prospect factor, and with an open deadline the
    // row scores 24 before fit. Half the stored percentage is added: "40%" gives 44, "1%" gives
    // 24.5 and so 24, "3%" gives 25.5 and so 26. Text that is no percentage adds nothing.
    auto fit_row = [](std::string fit) {
        GrantRow r = row("ProPublica (funder research)", "Some foundation", "Research", days_from_today(30));
        r["Fit"] = std::move(fit);
        return r;
    };

    struct Case {
        std::string what;
        GrantRow grant;
        OrgProfile profile;
        // The parts can be checked by comparing cases. A federal row with an open deadline and the
        // full profile has 41 points before fit, so a fit of 50 gives 66 and a fit of 100 gives
        // 91. A deadline from today up to 7 days away scores 8 less than one 8 days away: 27
        // against 35.
        int score;
        std::string label;
        // Compared as a list, so order matters: fit, source, deadline, profile. A part with
        // nothing to say is left out, which is why some cases have only three.
        std::vector<std::string> factors;
    };
    // Keywords of `full`: food, every, family, pantry (4).
    const Case cases[] = {
        {"federal, half fit, open, full profile",
         row("Grants.gov", "Food pantry grant", "Posted", days_from_today(30)),
         full,
         66,
         "Strong",
         {"strong program fit", "concrete federal opportunity", "deadline open",
          "strong org profile + real impact data"}},
        {"best reachable",
         row("Grants.gov", "Food pantry for every family", "Posted", days_from_today(30)),
         full,
         91,
         "Strong",
         {"strong program fit", "concrete federal opportunity", "deadline open",
          "strong org profile + real impact data"}},
        {"curated lead, empty profile",
         row("United Way", "Community Impact", "Verify"),
         empty,
         10,
         "Long shot",
         {"weak keyword fit", "prospect lead to verify", "no posted deadline",
          "fill in your org profile to raise your odds"}},
        {"fit from the row",
         fit_row("40%"),
         empty,
         44,
         "Fair",
         {"moderate fit", "deadline open", "fill in your org profile to raise your odds"}},
        {"half rounds to even (down)",
         fit_row("1%"),
         only_org,
         24,
         "Long shot",
         {"weak keyword fit", "deadline open", "fill in your org profile to raise your odds"}},
        {"half rounds to even (up)",
         fit_row("3%"),
         only_org,
         26,
         "Long shot",
         {"weak keyword fit", "deadline open", "fill in your org profile to raise your odds"}},
        {"unreadable row fit",
         fit_row("high"),
         empty,
         24,
         "Long shot",
         {"weak keyword fit", "deadline open", "fill in your org profile to raise your odds"}},
        {"deadline today",
         row("Grants.gov", "x", "Posted", days_from_today(0)),
         no_data,
         27,
         "Long shot",
         {"weak keyword fit", "concrete federal opportunity", "deadline very soon"}},
        {"deadline in 7 days",
         row("USAspending (past award)", "x", "", days_from_today(7)),
         no_data,
         27,
         "Long shot",
         {"weak keyword fit", "concrete federal opportunity", "deadline very soon"}},
        {"deadline in 8 days",
         row("Grants.gov", "x", "Posted", days_from_today(8)),
         no_data,
         35,
         "Fair",
         {"weak keyword fit", "concrete federal opportunity", "deadline open"}},
        {"passed deadline on a weak lead (floor)",
         row("GrantWatch", "x", "Verify", days_from_today(-1)),
         empty,
         3,
         "Long shot",
         {"weak keyword fit", "prospect lead to verify", "deadline has passed",
          "fill in your org profile to raise your odds"}},
        {"foundation in the source, 39.5 rounds to 40",
         row("Local Community Foundation", "Food", "", "2026-12-01"),
         full,
         40,
         "Fair",
         {"moderate fit", "prospect lead to verify", "deadline open", "strong org profile + real impact data"}},
        {"state agency lead",
         row("Ohio State Agencies", "Food pantry every family", "", ""),
         no_data,
         63,
         "Good",
         {"strong program fit", "prospect lead to verify", "no posted deadline"}},
    };
    for (const auto& c : cases) {
        const WinResult w = win_probability(c.grant, c.profile, TODAY);
        EXPECT_EQ(w.score, c.score) << c.what;
        EXPECT_EQ(w.label, c.label) << c.what;
        EXPECT_EQ(w.factors, c.factors) << c.what;
    }

    const GrantRow lead = row("United Way", "x", "Verify");
    EXPECT_EQ(win_probability(lead, nullptr, TODAY).score, win_probability(lead, empty, TODAY).score);
}

// The score is stored as text with a percent sign, while label and factors go under keys that
// start with an underscore. The JSON form of the result keeps the score as a number.
TEST(WinProbability, StoredOnTheRow) {
    GrantRow r = row("Grants.gov", "Food pantry grant", "Posted", days_from_today(30));
    OrgProfile p;
    p.program = "food pantry";
    const WinResult w = win_probability(r, p, TODAY);
    store_win(r, w);
    EXPECT_EQ(r["Win"], std::to_string(w.score) + "%");
    EXPECT_EQ(r["_win_label"], w.label);
    EXPECT_EQ(r["_win_factors"], Json(w.factors));
    EXPECT_EQ(Json(w), (Json{{"score", w.score}, {"label", w.label}, {"factors", w.factors}}));
}

TEST(Dates, IsoFormAndLocalToday) {
    EXPECT_EQ(iso_date(TODAY), "2026-06-15");
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(iso_date(chr::year_month_day{chr::year(987), chr::January, chr::day(2)}), "0987-01-02");
    // The result follows the real clock, so only its validity can be checked.
    EXPECT_TRUE(local_today().ok());
}
