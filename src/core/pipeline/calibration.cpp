/*
 * Compares stored win estimates with what became of the applications. make_estimate writes the
 * record an entry keeps; calibrate later reads it back from decided entries, counts wins per group
 * and passes each group to shrink, which computes a beta posterior with its interval. The text
 * functions work from the finished Calibration and first ask enough(), so a short history gives a
 * plain sentence instead of figures. The keys and the date format written by make_estimate must
 * stay readable for calibrate, or old entries drop out of the record.
 */
#include "core/pipeline/calibration.h"

#include "core/pipeline/pipeline.h"
#include "core/util/dates.h"

#include <algorithm>
#include <cmath>

namespace mireldev {

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of multibyte characters pass through
// unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

// Reads the digits at the start and stops at the first other character: "85/100" gives 85, "n/a"
// and empty text give 0. Once v reaches 1000 further digits are ignored, so it cannot overflow:
// "12345" gives 1234.
int leading_number(const std::string& text) {
    int v = 0;
    bool any = false;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') break;
        if (v < 1000) v = v * 10 + (ch - '0');
        any = true;
    }
    return any ? v : 0;
}

std::string pct(double share) { return format_percent(100.0 * share); }

// "10–43%": one percent sign for the pair.
std::string range_text(const OddsRecord& r) {
    // pop_back removes one byte, which relies on format_percent ending its text with a plain "%".
    std::string low = pct(r.low);
    low.pop_back();
    return low + "\u2013" + pct(r.high);
}

// Continued fraction of the incomplete beta (modified Lentz).
double beta_fraction(double a, double b, double x) {
    constexpr double tiny = 1e-300;
    constexpr double eps = 1e-15;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    // c and d are kept away from zero throughout, since each is divided by in the next step.
    if (std::fabs(d) < tiny) d = tiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 300; ++m) {
        const double m2 = 2.0 * m;
        // Each round applies two terms of the fraction, the even one here and the odd one below,
        // and multiplies h by the correction d * c after each.
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        // A correction factor this close to 1 no longer changes the result; otherwise the value
        // reached after 300 rounds is returned.
        if (std::fabs(del - 1.0) < eps) break;
    }
    return h;
}

// Running counts for one group. Estimates are added as shares from 0 to 1, not as percentages,
// because record() hands their mean to shrink as a probability.
struct Tally {
    int decided = 0;
    int won = 0;
    double estimate_sum = 0.0;

    void add(bool win, double estimate) {
        ++decided;
        if (win) ++won;
        estimate_sum += estimate;
    }
    OddsRecord record() const { return shrink(won, decided, decided > 0 ? estimate_sum / decided : 0.0); }
};

}  // namespace

// "win", "source" and "date" are what calibrate reads back later. The source is copied in so that
// the funder kind can be told from the estimate alone, without the entry's other fields.
Json make_estimate(const Json& grant, const WinResult& win, std::chrono::year_month_day today) {
    Json factors = Json::array();
    for (const auto& f : win.factors) factors.push_back(f);
    Json e = Json::object();
    e["win"] = win.score;
    e["fit"] = leading_number(json_text(grant, "Fit"));
    e["label"] = win.label;
    e["factors"] = std::move(factors);
    e["source"] = json_text(grant, "Source");
    e["date"] = iso_date(today);
    return e;
}

// Federal is tested first, so a source that names both Grants.gov and a state agency counts as
// federal. The stem "state agenc" matches both "agency" and "agencies"; empty text falls through
// to foundation.
FunderKind funder_kind(std::string_view source) {
    const std::string s = lower(source);
    if (s.find("grants.gov") != std::string::npos || s.find("usaspending") != std::string::npos) {
        return FunderKind::federal;
    }
    if (s.find("state agenc") != std::string::npos) return FunderKind::state;
    return FunderKind::foundation;
}

std::string_view funder_kind_name(FunderKind kind) {
    switch (kind) {
        case FunderKind::federal: return "federal";
        case FunderKind::state: return "state";
        case FunderKind::foundation: break;
    }
    return "foundation/corporate";
}

// Searches from the top band down and compares only the lower bounds: 50 fails 65, passes 45 and
// gives index 2. Values under 3 end in band 0 and values over 97 in the last band, so the result
// is always a valid index.
std::size_t win_band(int estimate) {
    for (std::size_t i = WIN_BANDS.size(); i-- > 0;) {
        if (estimate >= WIN_BANDS[i].low) return i;
    }
    return 0;
}

std::string band_range_text(std::size_t band) {
    const WinBand& b = WIN_BANDS[std::min(band, WIN_BANDS.size() - 1)];
    return std::to_string(b.low) + "\u2013" + std::to_string(b.high) + "%";
}

// Expects a and b above zero. The negated comparisons also catch NaN, which gives 0. The factor in
// front is built from logarithms because the gamma values themselves overflow for large arguments.
double regularized_beta(double a, double b, double x) {
    if (!(x > 0.0)) return 0.0;
    if (!(x < 1.0)) return 1.0;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    // The fraction converges fast on the side of the mean it is evaluated on.
    if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_fraction(a, b, x) / a;
    // Uses the symmetry I_x(a, b) = 1 - I_(1-x)(b, a), hence the swapped parameters and the
    // division by b.
    return 1.0 - front * beta_fraction(b, a, 1.0 - x) / b;
}

// Bisection on regularized_beta: the CDF is below p at lo and at least p at hi, and each step
// halves the gap while keeping that true.
double beta_quantile(double a, double b, double p) {
    if (!(p > 0.0)) return 0.0;
    if (!(p < 1.0)) return 1.0;
    double lo = 0.0;
    double hi = 1.0;
    // The CDF rises monotonically; 60 halvings are below double precision.
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (regularized_beta(a, b, mid) < p) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return 0.5 * (lo + hi);
}

// The prior acts like PRIOR_WEIGHT extra outcomes that were won at the estimated rate. With 2 of 9
// won and a mean estimate of 0.30, a = 4 * 0.30 + 2 = 3.2 and b = 4 * 0.70 + 7 = 9.8, so the
// calibrated rate is 3.2 / 13, about 25%. With nothing decided the prior is centred on 0.5 and
// gives Beta(2, 2).
OddsRecord shrink(int won, int decided, double estimated) {
    OddsRecord r;
    r.decided = std::max(decided, 0);
    r.won = std::clamp(won, 0, r.decided);
    // The rules never say 0 or 100, and a prior must be proper.
    r.estimated = decided > 0 ? std::clamp(estimated, 0.01, 0.99) : 0.0;
    const double centre = decided > 0 ? r.estimated : 0.5;
    r.a = PRIOR_WEIGHT * centre + r.won;
    r.b = PRIOR_WEIGHT * (1.0 - centre) + (r.decided - r.won);
    r.calibrated = r.a / (r.a + r.b);
    // A mass of 0.8 leaves 0.1 on each side, so the bounds are the 10% and 90% quantiles.
    const double tail = (1.0 - CREDIBLE_MASS) / 2.0;
    r.low = beta_quantile(r.a, r.b, tail);
    r.high = beta_quantile(r.a, r.b, 1.0 - tail);
    return r;
}

Calibration calibrate(const Json& pipeline, std::chrono::year_month_day today) {
    Calibration c;
    Tally overall;
    std::array<Tally, WIN_BANDS.size()> bands{};
    std::array<Tally, FUNDER_KINDS.size()> kinds{};
    std::array<std::array<Tally, FUNDER_KINDS.size()>, WIN_BANDS.size()> band_kinds{};
    if (pipeline.is_array()) {
        for (const auto& e : pipeline) {
            const std::string stage = entry_stage(e);
            const bool win = stage == "Awarded";
            if (!win && stage != "Declined") continue;
            // Counted before the estimate is examined, so decided can exceed with_estimate; only
            // the latter feeds enough() and the tallies.
            ++c.decided;
            const Json& est = entry_field(e, ESTIMATE_KEY);
            if (!est.is_object()) continue;
            const auto score = est.find("win");
            if (score == est.end() || !score->is_number()) continue;
            const double value = score->get<double>();
            if (!std::isfinite(value)) continue;
            // Only a readable date later than today rules an estimate out; one with a missing or
            // unreadable date is still used.
            if (const auto made = parse_date_value(entry_field(est, "date")); made && *made > today) continue;
            // Rounding comes before the band is chosen, so 27.5 becomes 28 and falls in "Fair",
            // leaving no gap between the whole-number bands.
            const int estimate = std::clamp(static_cast<int>(std::lround(value)), 3, 97);
            const double share = estimate / 100.0;
            const std::size_t band = win_band(estimate);
            // The enum value serves as array index, so the enumerators must keep counting from 0
            // and match the size of FUNDER_KINDS.
            const auto kind = static_cast<std::size_t>(funder_kind(json_text(est, "source")));
            ++c.with_estimate;
            // Each outcome goes into four tallies at once, so the bands, the kinds and the
            // combined cells each add up to with_estimate.
            overall.add(win, share);
            bands[band].add(win, share);
            kinds[kind].add(win, share);
            band_kinds[band][kind].add(win, share);
        }
    }
    c.overall = overall.record();
    for (std::size_t i = 0; i < bands.size(); ++i) {
        c.bands[i] = bands[i].record();
        for (std::size_t k = 0; k < kinds.size(); ++k) c.band_kinds[i][k] = band_kinds[i][k].record();
    }
    for (std::size_t k = 0; k < kinds.size(); ++k) c.kinds[k] = kinds[k].record();
    return c;
}

// The result points into c, so it is valid only as long as that Calibration lives and is not
// reassigned.
const OddsRecord* record_at(const Calibration& c, int estimate, FunderKind kind) {
    if (!c.enough()) return nullptr;
    const std::size_t band = win_band(estimate);
    const OddsRecord& own = c.band_kinds[band][static_cast<std::size_t>(kind)];
    if (own.decided >= MIN_CALIBRATION_DECIDED) return &own;
    // The whole band may be used with fewer than MIN_CALIBRATION_DECIDED outcomes; its interval
    // then shows how weak it is.
    return c.bands[band].decided > 0 ? &c.bands[band] : nullptr;
}

std::string record_at_level_text(const Calibration& c, int estimate, std::string_view source, std::string_view owner) {
    const std::string who(owner);
    if (!c.enough()) {
        return who + " record: not enough history yet (" + std::to_string(c.with_estimate) + " of " +
               std::to_string(MIN_CALIBRATION_DECIDED) + " decided applications with an estimate)";
    }
    const OddsRecord* r = record_at(c, estimate, funder_kind(source));
    if (!r) return who + " record at this level: no decided applications yet";
    return who + " record at this level: " + std::to_string(r->won) + " of " + std::to_string(r->decided) +
           " won (calibrated " + pct(r->calibrated) + ", likely " + range_text(*r) + ")";
}

// Works per kind: even with enough history overall, a kind with 1 to 4 outcomes shows its counts
// but no calibrated rate.
std::vector<std::string> record_by_kind_lines(const Calibration& c) {
    if (!c.enough()) {
        return {"Our record: not enough decided applications with an estimate yet (" + std::to_string(c.with_estimate) +
                " of " + std::to_string(MIN_CALIBRATION_DECIDED) + ")."};
    }
    std::vector<std::string> lines;
    for (const FunderKind kind : FUNDER_KINDS) {
        const OddsRecord& r = c.kinds[static_cast<std::size_t>(kind)];
        std::string line = "Our record with " + std::string(funder_kind_name(kind)) + " funders: ";
        if (r.decided == 0) {
            line += "none decided yet.";
        } else {
            line += std::to_string(r.won) + " of " + std::to_string(r.decided) + " won, estimated " + pct(r.estimated) +
                    " on average";
            line += r.decided >= MIN_CALIBRATION_DECIDED
                        ? " (calibrated " + pct(r.calibrated) + ", likely " + range_text(r) + ")."
                        : " (too few to judge).";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Past the first check r.decided equals with_estimate and is at least 5, so the division below is
// sound.
std::string calibration_verdict(const Calibration& c) {
    if (!c.enough()) {
        return "Not enough history yet to check the win estimates: " + std::to_string(c.with_estimate) + " of " +
               std::to_string(MIN_CALIBRATION_DECIDED) + " decided applications with an estimate.";
    }
    const OddsRecord& r = c.overall;
    const std::string tail = ": " + std::to_string(r.decided) + " decided applications were estimated at " +
                             pct(r.estimated) + " on average and " + std::to_string(r.won) + " were won (" +
                             pct(static_cast<double>(r.won) / r.decided) + ").";
    // Only a gap the record is sure of counts as running high or low.
    if (r.high < r.estimated) return "The estimates have run high" + tail;
    if (r.low > r.estimated) return "The estimates have run low" + tail;
    return "The estimates have been about right" + tail;
}

}  // namespace mireldev
