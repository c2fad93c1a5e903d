/*
 * Feeds hand-built pipelines of decided applications to calibrate() and checks the counts, the
 * shrunken odds and the sentences built from them. The helpers at the top write pipeline entries
 * as Json, and calibrate() turns a list of them into a Calibration that the text functions and
 * record_at() then read. A second group of tests calls shrink(), regularized_beta() and
 * beta_quantile() directly and compares them with closed forms or with a numerical integration
 * done here. Dates are measured against one fixed day, so results do not depend on when the tests
 * run.
 */
#include "core/pipeline/calibration.h"

#include "core/pipeline/pipeline.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using namespace mireldev;
namespace chr = std::chrono;

namespace {

// The default estimate date, 2026-06-01, lies before this day and 2027-01-05 lies after it. Moving
// the constant past either date changes which estimates the histories below may use.
constexpr chr::year_month_day TODAY{chr::year{2026}, chr::December, chr::day{30}};

// One pipeline entry with its estimate nested under ESTIMATE_KEY. The win value is a whole
// percentage, so 60 here is compared with 0.60 in an OddsRecord.
Json outcome(const std::string& stage, int estimate, const std::string& source = "Grants.gov",
             const std::string& date = "2026-06-01") {
    Json e{{"Title", "T"}, {"Funder", "F"}, {"Stage", stage}};
    e[std::string(ESTIMATE_KEY)] = Json{{"win", estimate},          {"fit", 40},        {"label", "Good"},
                                        {"factors", Json::array()}, {"source", source}, {"date", date}};
    return e;
}

// Has a stage but no ESTIMATE_KEY at all, so it can raise the decided count without raising
// with_estimate.
Json unestimated(const std::string& stage) { return Json{{"Title", "Old"}, {"Stage", stage}}; }

// `won` of `n` decided at `estimate`, funder source `source`.
void add_record(Json& list, int n, int won, int estimate, const std::string& source = "Grants.gov") {
    // The wins come first: n = 20 and won = 4 give four Awarded entries followed by sixteen
    // Declined.
    for (int i = 0; i < n; ++i) list.push_back(outcome(i < won ? "Awarded" : "Declined", estimate, source));
}

// The beta density integrated with Simpson's rule: the reference the core's
// incomplete beta and bisection are checked against.
struct BetaReference {
    double mean = 0.0;
    double low = 0.0;
    double high = 0.0;
};

// Walks [0, 1] once, adding up the probability and the mean, and notes where the running total
// passes each tail. The mass is the central share, so 0.9 would leave 0.05 on either side.
BetaReference integrate_beta(double a, double b, double mass) {
    const int steps = 200000;
    const double h = 1.0 / steps;
    const double log_norm = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b);
    auto density = [&](double x) {
        // At the ends the logarithms below would be infinite, and zero times infinity gives NaN.
        // Returning zero is also the right limit here, because the shapes tested are all greater
        // than one.
        if (x <= 0.0 || x >= 1.0) return 0.0;
        return std::exp(log_norm + (a - 1.0) * std::log(x) + (b - 1.0) * std::log(1.0 - x));
    };
    BetaReference ref;
    double cdf = 0.0;
    const double tail = (1.0 - mass) / 2.0;
    bool have_low = false;
    bool have_high = false;
    for (int i = 0; i < steps; ++i) {
        const double x0 = i * h;
        const double xm = x0 + h / 2.0;
        const double x1 = x0 + h;
        // Simpson's rule on one step, with weights 1, 4, 1 over six. The mean uses the same
        // weights on x times the density.
        const double piece = h / 6.0 * (density(x0) + 4.0 * density(xm) + density(x1));
        ref.mean += h / 6.0 * (x0 * density(x0) + 4.0 * xm * density(xm) + x1 * density(x1));
        const double before = cdf;
        cdf += piece;
        // Linear within one tiny step is far below the tolerance.
        if (!have_low && cdf >= tail) {
            // The share of this step's probability still missing before the tail is reached gives
            // the share of its width to add. The flag then stops later steps, which also satisfy
            // the comparison, from overwriting the first crossing.
            ref.low = x0 + h * (tail - before) / piece;
            have_low = true;
        }
        if (!have_high && cdf >= 1.0 - tail) {
            ref.high = x0 + h * (1.0 - tail - before) / piece;
            have_high = true;
        }
    }
    return ref;
}

}  // namespace

// ---- synthetic histories ----

struct HistoryCase {
    const char* name;
    // A function rather than a finished Json, so each pipeline is built when its test runs.
    std::function<Json()> pipeline;
    int decided;
    // Counts the decided entries whose estimate can be used, so it is never larger than decided in
    // these cases.
    int with_estimate;
    bool enough;
};

class CalibrationHistory : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(CalibrationHistory, CountsOutcomesAndSaysWhenThereIsTooLittle) {
    const HistoryCase& hc = GetParam();
    const Calibration c = calibrate(hc.pipeline(), TODAY);
    EXPECT_EQ(c.decided, hc.decided);
    EXPECT_EQ(c.with_estimate, hc.with_estimate);
    EXPECT_EQ(c.enough(), hc.enough);
    if (!hc.enough) {
        // Nothing calibrated anywhere: not in Search, the dashboard or the prompts.
        for (const int estimate : {10, 30, 50, 80}) {
            EXPECT_EQ(record_at(c, estimate, FunderKind::federal), nullptr);
            EXPECT_EQ(record_at_level_text(c, estimate, "Grants.gov").find("calibrated"), std::string::npos);
        }
        EXPECT_NE(record_at_level_text(c, 50, "").find("not enough history"), std::string::npos);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the verdict begins with this phrase.
        EXPECT_EQ(calibration_verdict(c).rfind("Not enough history yet", 0), 0u) << calibration_verdict(c);
        // With too little history there is one general line instead of one line for each funder
        // kind.
        ASSERT_EQ(record_by_kind_lines(c).size(), 1u);
        EXPECT_EQ(record_by_kind_lines(c)[0].find("calibrated"), std::string::npos);
    }
}

// Together the cases place the threshold at five usable estimates: four are too few, five are
// enough. The last argument names each test after its case, and GoogleTest accepts only letters,
// digits and underscores there, hence names such as not_a_list.
INSTANTIATE_TEST_SUITE_P(
    Histories, CalibrationHistory,
    ::testing::Values(HistoryCase{"none", [] { return Json::array(); }, 0, 0, false},
                      HistoryCase{"not_a_list", [] { return Json::object(); }, 0, 0, false},
                      HistoryCase{"four_decisions",
                                  [] {
                                      Json l = Json::array();
                                      add_record(l, 4, 2, 50);
                                      return l;
                                  },
                                  4, 4, false},
                      HistoryCase{"without_estimates_count_only_as_outcomes",
                                  [] {
                                      // Four usable entries, six without an estimate and one with
                                      // a broken estimate make 11 decided but 4 with an estimate.
                                      // Enough is false, which shows that the threshold looks at
                                      // usable estimates and not at all outcomes.
                                      Json l = Json::array();
                                      add_record(l, 4, 1, 50);
                                      for (int i = 0; i < 6; ++i)
                                          l.push_back(unestimated(i % 2 ? "Awarded" : "Declined"));
                                      Json broken = outcome("Declined", 50);
                                      // A win value held as text is not read as a number; the
                                      // entry still counts as decided.
                                      broken[std::string(ESTIMATE_KEY)]["win"] = "57%";
                                      l.push_back(broken);
                                      return l;
                                  },
                                  11, 4, false},
                      HistoryCase{"undecided_stages_ignored",
                                  [] {
                                      Json l = Json::array();
                                      add_record(l, 5, 1, 50);
                                      // Lower-case "awarded" is in the list because stage names
                                      // must match exactly, and the empty stage counts as
                                      // undecided.
                                      for (const char* stage : {"Interested", "Applying", "Submitted", "awarded", ""}) {
                                          for (int i = 0; i < 3; ++i) l.push_back(outcome(stage, 50));
                                      }
                                      l.push_back(Json("not an entry"));
                                      return l;
                                  },
                                  5, 5, true},
                      HistoryCase{"estimate_dated_after_today_unused",
                                  [] {
                                      Json l = Json::array();
                                      add_record(l, 4, 1, 50);
                                      // The award itself still counts, giving 5 decided, but its
                                      // estimate is dated after TODAY and leaves with_estimate at
                                      // 4.
                                      l.push_back(outcome("Awarded", 50, "Grants.gov", "2027-01-05"));
                                      return l;
                                  },
                                  5, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Calibration, EstimatesThatRanHighCalibrateLowerAndTheIntervalHoldsTheTrueRate) {
    // 20 federal asks all estimated at 60%, of which a fifth were won.
    Json l = Json::array();
    add_record(l, 20, 4, 60);
    const Calibration c = calibrate(l, TODAY);
    ASSERT_TRUE(c.enough());
    // 60 falls in the band 45 to 64, so the text asked for at 55 further down reads this same
    // record.
    const OddsRecord& good = c.bands[win_band(60)];
    EXPECT_EQ(good.decided, 20);
    EXPECT_EQ(good.won, 4);
    EXPECT_NEAR(good.estimated, 0.60, 1e-12);
    EXPECT_LT(good.calibrated, 0.60);
    EXPECT_GT(good.calibrated, 0.20);  // shrunk toward the estimate, not past the record
    EXPECT_LE(good.low, 0.20);
    EXPECT_GE(good.high, 0.20);
    EXPECT_LT(good.high, 0.60);
    // (2.4 + 4) / (4 + 20)
    EXPECT_NEAR(good.calibrated, 6.4 / 24.0, 1e-12);
    EXPECT_EQ(record_at_level_text(c, 55, "Grants.gov"),
              "Your record at this level: 4 of 20 won (calibrated 27%, likely 16\u201339%)");
    EXPECT_EQ(calibration_verdict(c),
              "The estimates have run high: 20 decided applications were estimated at 60% on "
              "average and 4 were won (20%).");
    // Another band has no outcome: nothing to say about it.
    EXPECT_EQ(record_at(c, 80, FunderKind::federal), nullptr);
    EXPECT_EQ(record_at_level_text(c, 80, "Grants.gov"), "Your record at this level: no decided applications yet");
}

TEST(Calibration, EstimatesThatRanLowOrRightAreSaidSo) {
    Json low = Json::array();
    // 17 of 20 won is 85% against an estimate of 30%, while the second list wins exactly the 50%
    // it was given.
    add_record(low, 20, 17, 30, "Community Foundation");
    EXPECT_EQ(calibration_verdict(calibrate(low, TODAY)).rfind("The estimates have run low: ", 0), 0u);
    Json right = Json::array();
    add_record(right, 10, 5, 50);
    EXPECT_EQ(calibration_verdict(calibrate(right, TODAY)).rfind("The estimates have been about right: ", 0), 0u);
}

TEST(Calibration, AKindWithFewOutcomesShrinksTowardTheEstimate) {
    Json l = Json::array();
    add_record(l, 20, 4, 60, "Grants.gov");
    add_record(l, 2, 0, 60, "Ohio State Agencies");
    const Calibration c = calibrate(l, TODAY);
    const OddsRecord& many = c.kinds[static_cast<std::size_t>(FunderKind::federal)];
    const OddsRecord& few = c.kinds[static_cast<std::size_t>(FunderKind::state)];
    ASSERT_EQ(many.decided, 20);
    ASSERT_EQ(few.decided, 2);
    // The share of the way from the raw rate back to the estimate.
    auto pull = [](const OddsRecord& r) {
        // With a prior worth four outcomes this share comes to 4 / (4 + decided): 4/24, about
        // 0.17, for the federal record and 4/6, about 0.67, for the state one. It needs at least
        // one decision and an estimate that differs from the raw rate, otherwise it divides by
        // zero.
        const double raw = static_cast<double>(r.won) / r.decided;
        return (r.calibrated - raw) / (r.estimated - raw);
    };
    EXPECT_GT(pull(few), pull(many));
    EXPECT_NEAR(few.calibrated, 2.4 / 6.0, 1e-12);  // 0 of 2 never reads as 0%
    EXPECT_GT(few.high - few.low, many.high - many.low);
    // The state lead's own band cell is too small: it speaks with the whole band.
    EXPECT_EQ(record_at(c, 60, FunderKind::state), &c.bands[win_band(60)]);
    // Addresses are compared to show which record was chosen, not just that the numbers agree. The
    // federal cell holds 20 outcomes and stands on its own; index 0 is the federal kind.
    EXPECT_EQ(record_at(c, 60, FunderKind::federal), &c.band_kinds[win_band(60)][0]);
    const auto lines = record_by_kind_lines(c);
    // Once there is enough history every kind gets a line, even one with no outcomes.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(
        lines[0].rfind("Our record with federal funders: 4 of 20 won, estimated 60% on average (calibrated 27%", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "Our record with state funders: 0 of 2 won, estimated 60% on average (too few to judge).");
    EXPECT_EQ(lines[2], "Our record with foundation/corporate funders: none decided yet.");
}

TEST(Calibration, FunderKindsAndBandsFollowTheSourceAndTheLabels) {
    // Sources that are neither federal nor state, including an empty one, count as foundation.
    const struct {
        const char* source;
        FunderKind kind;
    } kinds[] = {{"Grants.gov", FunderKind::federal},        {"USAspending (past award)", FunderKind::federal},
                 {"Ohio State Agencies", FunderKind::state}, {"ProPublica (funder research)", FunderKind::foundation},
                 {"GrantWatch", FunderKind::foundation},     {"", FunderKind::foundation}};
    for (const auto& k : kinds) EXPECT_EQ(funder_kind(k.source), k.kind) << k.source;
    // Both sides of each boundary are listed, and values outside 0 to 100 fall into the first or
    // last band.
    const struct {
        int estimate;
        std::size_t band;
    } bands[] = {{-5, 0}, {3, 0}, {27, 0}, {28, 1}, {44, 1}, {45, 2}, {64, 2}, {65, 3}, {97, 3}, {200, 3}};
    for (const auto& b : bands) EXPECT_EQ(win_band(b.estimate), b.band) << b.estimate;
    EXPECT_EQ(band_range_text(1), "28\u201344%");
}

TEST(Calibration, TheEstimateRecordKeepsWhatTheRowShowed) {
    const WinResult win{57, "Good", {"Federal source", "Deadline in 40 days"}};
    // Fit arrives as the text "50%" and must be stored as the number 50. The comparison is on the
    // dumped string, so the order of the keys matters as well.
    const Json grant{{"Source", "Grants.gov"}, {"Fit", "50%"}, {"Title", "X"}};
    EXPECT_EQ(make_estimate(grant, win, TODAY).dump(),
              R"({"win":57,"fit":50,"label":"Good","factors":["Federal source","Deadline in 40 days"],)"
              R"("source":"Grants.gov","date":"2026-12-30"})");
}

// ---- the posterior against a numerical reference ----

TEST(Calibration, PosteriorMeanAndIntervalMatchTheIntegratedDensity) {
    const struct {
        int won;
        int decided;
        double estimate;
    } cases[] = {{4, 20, 0.60}, {2, 9, 0.35}, {1, 2, 0.50}, {17, 20, 0.30}, {3, 5, 0.90}, {1, 40, 0.10}};
    for (const auto& k : cases) {
        const OddsRecord r = shrink(k.won, k.decided, k.estimate);
        // The reference takes its shapes from the record under test, so it can confirm only the
        // mean and interval. The last two checks in the loop tie the shapes themselves to the
        // prior and the counts: 4 of 20 at 0.60 gives a = 6.4 and b = 17.6.
        const BetaReference ref = integrate_beta(r.a, r.b, CREDIBLE_MASS);
        EXPECT_NEAR(r.calibrated, ref.mean, 1e-3) << k.won << "/" << k.decided;
        EXPECT_NEAR(r.low, ref.low, 1e-3) << k.won << "/" << k.decided;
        EXPECT_NEAR(r.high, ref.high, 1e-3) << k.won << "/" << k.decided;
        EXPECT_NEAR(r.a, PRIOR_WEIGHT * k.estimate + k.won, 1e-12);
        EXPECT_NEAR(r.b, PRIOR_WEIGHT * (1 - k.estimate) + k.decided - k.won, 1e-12);
    }
}

TEST(Calibration, IncompleteBetaEdgesAndKnownValues) {
    EXPECT_EQ(regularized_beta(2, 3, 0.0), 0.0);
    EXPECT_EQ(regularized_beta(2, 3, 1.0), 1.0);
    // NaN fails every comparison, so it needs its own defined result, which is zero.
    EXPECT_EQ(regularized_beta(2, 3, std::nan("")), 0.0);
    // Beta(1, 1) is uniform; I_x(2, 1) = x^2.
    EXPECT_NEAR(regularized_beta(1, 1, 0.3), 0.3, 1e-12);
    EXPECT_NEAR(regularized_beta(2, 1, 0.6), 0.36, 1e-12);
    // The inverse of x squared: 0.5 squared is 0.25. The looser tolerance leaves room for an
    // iterative search.
    EXPECT_NEAR(beta_quantile(2, 1, 0.25), 0.5, 1e-9);
    EXPECT_EQ(beta_quantile(2, 3, 0.0), 0.0);
    EXPECT_EQ(beta_quantile(2, 3, 1.0), 1.0);
}
