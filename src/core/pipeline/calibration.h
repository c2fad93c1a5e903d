#pragma once
// How the rule-based win estimates have fared against the user's own record.
// A pipeline entry keeps the estimate it joined with under ESTIMATE_KEY; every
// entry that reached "Awarded" or "Declined" is an outcome. Outcomes are
// grouped by the band of their original estimate and by the kind of funder,
// and each group's win rate is shrunk toward the estimates with a beta prior
// worth PRIOR_WEIGHT outcomes, so that a short record reads as a weak one.
// Pure functions; none of them throws on any pipeline content.
#include "core/scoring/scoring.h"
#include "core/util/json.h"

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// The estimate an entry joined with: {"win", "fit", "label", "factors",
// "source", "date"}. Hidden from every record table by its underscore.
inline constexpr std::string_view ESTIMATE_KEY = "_estimate";

// Below this many decided entries with an estimate nothing calibrated is shown.
inline constexpr int MIN_CALIBRATION_DECIDED = 5;
// How many outcomes the rule-based estimate counts for in the prior.
inline constexpr double PRIOR_WEIGHT = 4.0;
// "Likely": the central 80% of the posterior.
inline constexpr double CREDIBLE_MASS = 0.8;

// The estimate record for a grant joining the pipeline on `today`: the
// win figures of `win`, the grant's "Fit" number and its "Source".
Json make_estimate(const Json& grant, const WinResult& win, std::chrono::year_month_day today);

enum class FunderKind { federal, state, foundation };
inline constexpr std::array<FunderKind, 3> FUNDER_KINDS{FunderKind::federal, FunderKind::state, FunderKind::foundation};
// Grants.gov and USAspending rows are federal, a state agency lead is state,
// anything else counts as a foundation or corporate funder.
FunderKind funder_kind(std::string_view source);
// "federal", "state", "foundation/corporate".
std::string_view funder_kind_name(FunderKind kind);

// Bands of the original estimate, on the win labels' thresholds.
struct WinBand {
    int low;
    int high;
    std::string_view label;
};
inline constexpr std::array<WinBand, 4> WIN_BANDS{
    {{3, 27, "Long shot"}, {28, 44, "Fair"}, {45, 64, "Good"}, {65, 97, "Strong"}}};
// The index in WIN_BANDS of an estimate (clamped to 3..97).
std::size_t win_band(int estimate);
// "3–27%" and so on.
std::string band_range_text(std::size_t band);

// One group of outcomes and its posterior Beta(a, b).
struct OddsRecord {
    int decided = 0;
    int won = 0;
    double estimated = 0.0;  // mean original estimate, 0..1 (0 when none decided)
    double a = 0.0;          // posterior parameters
    double b = 0.0;
    double calibrated = 0.0;  // posterior mean
    double low = 0.0;         // central CREDIBLE_MASS interval
    double high = 0.0;
};

// The posterior of `won` of `decided` with a prior centred on `estimated`.
OddsRecord shrink(int won, int decided, double estimated);

struct Calibration {
    int decided = 0;        // entries at "Awarded" or "Declined"
    int with_estimate = 0;  // of them, those with a usable estimate
    OddsRecord overall;
    std::array<OddsRecord, WIN_BANDS.size()> bands{};
    std::array<OddsRecord, FUNDER_KINDS.size()> kinds{};
    std::array<std::array<OddsRecord, FUNDER_KINDS.size()>, WIN_BANDS.size()> band_kinds{};

    bool enough() const { return with_estimate >= MIN_CALIBRATION_DECIDED; }
};

// One pass over the pipeline. An estimate dated after `today` is not used:
// a decision cannot follow an estimate not yet made.
Calibration calibrate(const Json& pipeline, std::chrono::year_month_day today);

// The record that speaks for an estimate: the band's outcomes with funders
// of the same kind when there are enough of them, else the whole band;
// nullptr when there is not enough history or the band has no outcome.
const OddsRecord* record_at(const Calibration& c, int estimate, FunderKind kind);

// "Your record at this level: 2 of 9 won (calibrated 24%, likely 10–43%)",
// or the sentence saying why there is nothing to show. `owner` begins it.
std::string record_at_level_text(const Calibration& c, int estimate, std::string_view source,
                                 std::string_view owner = "Your");
// One line per kind of funder for the ranking prompt, or a single line when
// there is not enough history.
std::vector<std::string> record_by_kind_lines(const Calibration& c);
// Whether the estimates have run high or low, in one sentence.
std::string calibration_verdict(const Calibration& c);

// The regularized incomplete beta I_x(a, b), and its inverse in x.
double regularized_beta(double a, double b, double x);
double beta_quantile(double a, double b, double p);

}  // namespace mireldev
