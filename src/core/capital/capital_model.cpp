/*
 * Turns a stored plan and a grant pipeline into projections, KPIs, a funding gap and the wording
 * of goals for the grant agent. A stored record or a workbook import is a Json object that
 * assumptions_over lays over a base record; numeric fields are then reached by key through
 * lever(), with _XLSX_CELLS as the shared list of keys. Pipeline entries are normalised by
 * stage_of and amount_of, and engine3_from_pipeline sums them for both revenue_model and
 * engine3_gap. dashboard joins revenue_model with donor_funnel, while the goal texts start from a
 * finished gap.
 */
#include "core/capital/capital_model.h"

#include "core/documents/xlsx_reader.h"
#include "core/storage/org_profile.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>

namespace mireldev::capital {

// Taken from _XLSX_CELLS so that the stored keys and the workbook cells cannot drift apart. The
// length 19 is written out separately, so it has to change together with the table.
const std::array<std::string_view, 19> NUMERIC_LEVERS = [] {
    std::array<std::string_view, 19> keys{};
    for (std::size_t i = 0; i < _XLSX_CELLS.size(); ++i) keys[i] = _XLSX_CELLS[i].first;
    return keys;
}();

namespace {

// A template so that one list serves both lever() overloads: a const record yields const double*,
// a mutable one double*. A key without a line here gives null, and to_json and revenue_model
// dereference the result unchecked, so a new numeric lever needs an entry both here and in
// _XLSX_CELLS.
template <class Self>
auto lever_of(Self& a, std::string_view key) -> decltype(&a.engine1_base) {
    if (key == "engine1_base") return &a.engine1_base;
    if (key == "engine2_base") return &a.engine2_base;
    if (key == "engine3_base") return &a.engine3_base;
    if (key == "engine4_base") return &a.engine4_base;
    if (key == "engine1_growth") return &a.engine1_growth;
    if (key == "engine2_growth") return &a.engine2_growth;
    if (key == "engine3_growth") return &a.engine3_growth;
    if (key == "engine4_growth") return &a.engine4_growth;
    if (key == "new_donors") return &a.new_donors;
    if (key == "avg_one_time_gift") return &a.avg_one_time_gift;
    if (key == "second_gift_rate") return &a.second_gift_rate;
    if (key == "monthly_conversion_rate") return &a.monthly_conversion_rate;
    if (key == "avg_monthly_gift") return &a.avg_monthly_gift;
    if (key == "sustainer_retention") return &a.sustainer_retention;
    if (key == "starting_sustainers") return &a.starting_sustainers;
    if (key == "sustainer_upgrade_rate") return &a.sustainer_upgrade_rate;
    if (key == "avg_upgrade_amount") return &a.avg_upgrade_amount;
    if (key == "program_share") return &a.program_share;
    if (key == "cost_to_raise") return &a.cost_to_raise;
    return nullptr;
}

// The comparison is exact, so the name must come through stage_of first: "submitted" would score
// 0, "Submitted" scores 0.4.
double probability_of(std::string_view stage) {
    for (const auto& [name, p] : STAGE_PROBABILITY) {
        if (name == stage) return p;
    }
    return 0.0;
}

// The first non-empty of entry[k1], entry[k2]; a number counts as non-empty
// unless it is 0, as text does unless it is "".
const Json* first_set(const Json& entry, std::string_view k1, std::string_view k2) {
    // The lower-case key wins only when it is set: {"amount": 0, "Amount": "5k"} yields "5k". The
    // pointer returned refers into `entry` and must not outlive it.
    for (const auto key : {k1, k2}) {
        const auto it = entry.find(key);
        if (it == entry.end() || it->is_null()) continue;
        if (it->is_string() && it->get_ref<const std::string&>().empty()) continue;
        if (it->is_number() && it->get<double>() == 0.0) continue;
        if (it->is_boolean() && !it->get<bool>()) continue;
        return &*it;
    }
    return nullptr;
}

// An entry without a stage counts as Interested and so weighs 0.05. A stage that is not text is
// taken as its JSON text: 3 becomes "3", which matches no known stage and weighs 0.
std::string stage_of(const Json& entry) {
    const Json* v = first_set(entry, "stage", "Stage");
    std::string text = "Interested";
    if (v) text = v->is_string() ? v->get<std::string>() : v->dump();
    return title_case_words(trim(text));
}

// An entry without an amount still raises its stage's count but adds no money, and engine3_gap
// leaves it out of the average grant.
double amount_of(const Json& entry) {
    const Json* v = first_set(entry, "amount", "Amount");
    return v ? _money(*v) : 0.0;
}

// The tally and the average grant both walk the pipeline through here, so they see the same
// entries. A null or any other non-array value gives no calls, which leaves the sums at 0.
template <class F>
void for_each_entry(const Json& pipeline, F&& f) {
    if (!pipeline.is_array()) return;
    for (const auto& entry : pipeline) {
        if (entry.is_object()) f(entry);
    }
}

Json breakdown_json(const std::vector<std::pair<std::string, StageTally>>& breakdown) {
    Json out = Json::object();
    for (const auto& [stage, tally] : breakdown) out[stage] = tally;
    return out;
}

}  // namespace

double* CapitalAssumptions::lever(std::string_view key) { return lever_of(*this, key); }
const double* CapitalAssumptions::lever(std::string_view key) const { return lever_of(*this, key); }

CapitalAssumptions default_assumptions() { return CapitalAssumptions{}; }

CapitalAssumptions assumptions_over(const CapitalAssumptions& base, const Json& stored) {
    CapitalAssumptions a = base;
    if (!stored.is_object()) return a;
    for (const auto& [key, value] : stored.items()) {
        // The two text fields come first because lever() knows just the numeric keys. A key that
        // no branch recognises is dropped without an error.
        if (key == "scenario") {
            if (value.is_string())
                a.scenario = value.get<std::string>();
            else if (value.is_null())
                a.scenario.clear();
        } else if (key == "engine3_source") {
            if (value.is_string())
                a.engine3_source = value.get<std::string>();
            else if (value.is_null())
                a.engine3_source.clear();
        } else if (double* lever = a.lever(key)) {
            if (value.is_number())
                *lever = value.get<double>();
            else if (value.is_null())
                *lever = 0.0;
            // Anything else only a hand edit can produce: the base value stays.
        }
    }
    return a;
}

void to_json(Json& j, const CapitalAssumptions& a) {
    j = Json::object();
    j["scenario"] = a.scenario;
    for (const auto key : NUMERIC_LEVERS) j[std::string(key)] = *a.lever(key);
    j["engine3_source"] = a.engine3_source;
}

// The whole record is replaced: a key missing from `j` gets its default, not the value `a` held
// before.
void from_json(const Json& j, CapitalAssumptions& a) { a = assumptions_over(default_assumptions(), j); }

void to_json(Json& j, const StageTally& t) {
    j = Json{{"count", t.count}, {"amount", t.amount}, {"weighted", t.weighted}};
}

void to_json(Json& j, const EngineRow& r) {
    j = Json{{"key", r.key}, {"label", r.label}, {"base", r.base}, {"y1", r.y1}, {"y2", r.y2}, {"y3", r.y3}};
}

void to_json(Json& j, const FunnelYear& y) {
    j = Json{{"new_donors", y.new_donors},           {"one_time_rev", y.one_time_rev},
             {"second_gift_rev", y.second_gift_rev}, {"new_sustainers", y.new_sustainers},
             {"sustainer_base", y.sustainer_base},   {"recurring_run_rate", y.recurring_run_rate},
             {"engine1_total", y.engine1_total}};
}

void to_json(Json& j, const CapitalDashboard& d) {
    // Shares are paired with engine keys by position, so d.shares must be filled in ENGINES order,
    // as dashboard does.
    Json shares = Json::object();
    for (std::size_t i = 0; i < ENGINES.size(); ++i) shares[std::string(ENGINES[i].key)] = d.shares[i];
    j = Json{{"scenario", d.scenario},
             {"base_year_total", d.base_year_total},
             {"year1_total", d.year1_total},
             {"year3_total", d.year3_total},
             {"cumulative", d.cumulative},
             {"recurring_y1", d.recurring_y1},
             {"recurring_y3", d.recurring_y3},
             {"sustainer_base_y3", d.sustainer_base_y3},
             {"shares", shares},
             {"funds_to_programs_y1", d.funds_to_programs_y1},
             {"cost_to_raise", d.cost_to_raise},
             {"growth_vs_base_y3", d.growth_vs_base_y3}};
}

void to_json(Json& j, const Engine3Gap& g) {
    // A null awards_needed means there is no average grant to divide by; 0 means the gap is
    // already closed.
    j = Json{{"target", g.target},       {"weighted", g.weighted},
             {"awarded", g.awarded},     {"gap", g.gap},
             {"avg_grant", g.avg_grant}, {"awards_needed", g.awards_needed ? Json(*g.awards_needed) : Json()},
             {"on_track", g.on_track},   {"breakdown", breakdown_json(g.breakdown)}};
}

double scenario_multiplier(const CapitalAssumptions& a) {
    // Spelling and case must match: "stretch" gives 1.0, not 1.5. The workbook import title-cases
    // the name before storing it for this reason.
    for (const auto& [name, m] : SCENARIOS) {
        if (name == a.scenario) return m;
    }
    return 1.0;
}

std::string title_case_words(std::string_view text) {
    std::string out(text);
    bool in_word = false;
    for (char& c : out) {
        // std::isalpha and its relatives are undefined for negative values, which a plain char may
        // hold for bytes of UTF-8 text.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            c = static_cast<char>(in_word ? std::tolower(u) : std::toupper(u));
            in_word = true;
        } else {
            // Bytes of other scripts keep their case but continue a word.
            in_word = u >= 0x80;
        }
    }
    return out;
}

// Example: "$1.5M" loses the sign, becomes "1.5m", sets the scale to 1,000,000 and is read as 1.5,
// giving 1,500,000.
double _money(std::string_view text) {
    std::string s;
    for (const char c : trim(text)) {
        if (c != '$' && c != ',') s += c;
    }
    // Trimmed a second time because removing "$" can expose a blank: "$ 500" has become " 500" by
    // now.
    s = ascii_lower(trim(s));
    // Must precede s.back(), which is undefined on an empty string.
    if (s.empty()) return 0.0;
    double scale = 1.0;
    if (s.back() == 'k') {
        scale = 1'000.0;
        s.pop_back();
    } else if (s.back() == 'm') {
        scale = 1'000'000.0;
        s.pop_back();
    }
    const auto v = parse_decimal(s);
    return v ? *v * scale : 0.0;
}

double _money(const Json& value) {
    if (value.is_number()) return value.get<double>();
    // The explicit string_view selects the text overload; a std::string converts to Json as well,
    // so passing it directly would be ambiguous.
    if (value.is_string()) return _money(std::string_view(value.get_ref<const std::string&>()));
    if (value.is_null()) return 0.0;
    return _money(std::string_view(value.dump()));
}

// Example: a Submitted entry of 100,000 and an Awarded one of 50,000 give weighted 40,000 + 50,000
// = 90,000 and awarded 50,000. A stage outside STAGE_PROBABILITY still gets its row in the
// breakdown, with its amount but no weight.
PipelineValue engine3_from_pipeline(const Json& pipeline) {
    PipelineValue out;
    for_each_entry(pipeline, [&out](const Json& entry) {
        const std::string stage = stage_of(entry);
        const double p = probability_of(stage);
        const double amount = amount_of(entry);
        auto it = std::find_if(out.breakdown.begin(), out.breakdown.end(),
                               [&stage](const auto& item) { return item.first == stage; });
        if (it == out.breakdown.end()) {
            out.breakdown.emplace_back(stage, StageTally{});
            // Fetched anew because emplace_back may reallocate the vector and invalidate earlier
            // iterators.
            it = std::prev(out.breakdown.end());
        }
        it->second.count += 1;
        it->second.amount += amount;
        it->second.weighted += amount * p;
        out.weighted += amount * p;
        // Awarded money is recognised by its probability, not by name, so another stage given 1.0
        // would count here too.
        if (p >= 1.0) out.awarded += amount;
    });
    return out;
}

double _engine3_base(const CapitalAssumptions& a, const Json& pipeline) {
    // A source other than "pipeline" uses the manual figure. With "pipeline", an empty list yields
    // 0 and does not fall back to it.
    if (a.engine3_source == "pipeline" && !pipeline.is_null()) return engine3_from_pipeline(pipeline).weighted;
    return a.engine3_base;
}

RevenueProjection revenue_model(const CapitalAssumptions& a, const Json& pipeline) {
    RevenueProjection proj;
    proj.multiplier = scenario_multiplier(a);
    for (const auto& engine : ENGINES) {
        const std::string key(engine.key);
        EngineRow row;
        row.key = key;
        row.label = std::string(engine.label);
        // Levers are found by name, so each key in ENGINES needs a "_base" and a "_growth" lever.
        // Only the base of engine3 can come from the pipeline; its growth rate applies either way.
        row.base = key == "engine3" ? _engine3_base(a, pipeline) : *a.lever(key + "_base");
        // The scenario scales the growth rate, not the revenue: Stretch turns 0.15 into 0.225, so
        // a base of 2,500,000 gives 3,062,500 in year 1.
        const double factor = 1.0 + *a.lever(key + "_growth") * proj.multiplier;
        row.y1 = row.base * factor;
        row.y2 = row.y1 * factor;
        row.y3 = row.y2 * factor;
        proj.totals.base += row.base;
        proj.totals.y1 += row.y1;
        proj.totals.y2 += row.y2;
        proj.totals.y3 += row.y3;
        proj.rows.push_back(std::move(row));
    }
    proj.totals.cumulative = proj.totals.y1 + proj.totals.y2 + proj.totals.y3;
    return proj;
}

// Builds Engine 1 revenue up from donor counts without reading engine1_base, so engine1_total need
// not equal the Engine 1 row of revenue_model.
std::array<FunnelYear, 3> donor_funnel(const CapitalAssumptions& a) {
    const double factor = 1.0 + a.engine1_growth * scenario_multiplier(a);
    // new_donors is already the year 1 figure, so growth starts in year 2: 12,000, then 13,800 and
    // 15,870 at 15 % in the Base scenario.
    const std::array<double, 3> donors{a.new_donors, a.new_donors * factor, a.new_donors * factor * factor};
    // Yearly worth of one sustainer, with the upgrade averaged over the whole base: (25 + 0.10 *
    // 6) * 12 = 307.20 with the defaults.
    const double sustainer_value = (a.avg_monthly_gift + a.sustainer_upgrade_rate * a.avg_upgrade_amount) * 12.0;
    std::array<FunnelYear, 3> years{};
    double previous_base = a.starting_sustainers;
    for (std::size_t i = 0; i < 3; ++i) {
        FunnelYear& y = years[i];
        y.new_donors = donors[i];
        y.new_sustainers = y.new_donors * a.monthly_conversion_rate;
        // Retention applies to last year's base, not to those who join this year: 3,500 * 0.71 +
        // 960 = 3,445 in year 1 with the defaults.
        y.sustainer_base = previous_base * a.sustainer_retention + y.new_sustainers;
        y.recurring_run_rate = y.sustainer_base * sustainer_value;
        y.one_time_rev = y.new_donors * a.avg_one_time_gift;
        y.second_gift_rev = y.new_donors * a.second_gift_rate * a.avg_one_time_gift;
        y.engine1_total = y.one_time_rev + y.second_gift_rev + y.recurring_run_rate;
        // Carries the base into the next year, so it has to follow the calculation that reads the
        // old value.
        previous_base = y.sustainer_base;
    }
    return years;
}

// Totals and shares come from the projection, the recurring and sustainer figures from the funnel.
// The pipeline affects only the projection.
CapitalDashboard dashboard(const CapitalAssumptions& a, const Json& pipeline) {
    const RevenueProjection proj = revenue_model(a, pipeline);
    const auto funnel = donor_funnel(a);
    CapitalDashboard d;
    d.scenario = a.scenario;
    d.base_year_total = proj.totals.base;
    d.year1_total = proj.totals.y1;
    d.year3_total = proj.totals.y3;
    d.cumulative = proj.totals.cumulative;
    d.recurring_y1 = funnel[0].recurring_run_rate;
    d.recurring_y3 = funnel[2].recurring_run_rate;
    d.sustainer_base_y3 = funnel[2].sustainer_base;
    // Dividing by 1 when the year 1 total is 0 keeps the shares finite.
    const double divisor = proj.totals.y1 != 0.0 ? proj.totals.y1 : 1.0;
    for (std::size_t i = 0; i < proj.rows.size() && i < d.shares.size(); ++i) d.shares[i] = proj.rows[i].y1 / divisor;
    d.funds_to_programs_y1 = proj.totals.y1 * a.program_share;
    d.cost_to_raise = a.cost_to_raise;
    d.growth_vs_base_y3 = proj.totals.base != 0.0 ? proj.totals.y3 / proj.totals.base - 1.0 : 0.0;
    return d;
}

Engine3Gap engine3_gap(const CapitalAssumptions& a, const Json& pipeline) {
    const PipelineValue value = engine3_from_pipeline(pipeline);
    Engine3Gap g;
    // The target is the manual figure even when engine3_source is "pipeline"; taking it from
    // _engine3_base would then compare the weighted pipeline with itself and give a gap of 0.
    g.target = a.engine3_base;
    g.weighted = value.weighted;
    g.awarded = value.awarded;
    // A surplus is cut to 0 here and shows up only in on_track.
    g.gap = std::max(0.0, g.target - g.weighted);
    double sum = 0.0;
    int count = 0;
    // The average is unweighted and takes in each stage, Declined included, but skips amounts of 0
    // or less. With a gap of 300,000 and an average of 50,000, awards_needed is 6; it is not
    // rounded, so fractions occur.
    for_each_entry(pipeline, [&](const Json& entry) {
        const double amount = amount_of(entry);
        if (amount > 0.0) {
            sum += amount;
            ++count;
        }
    });
    g.avg_grant = count > 0 ? sum / count : 0.0;
    if (g.avg_grant != 0.0) g.awards_needed = g.gap / g.avg_grant;
    g.on_track = g.weighted >= g.target;
    g.breakdown = value.breakdown;
    return g;
}

namespace {

// The addresses the reader is asked for. levers_from_sheet looks up the same ones, so the two must
// stay in step.
std::vector<std::string> workbook_cells() {
    std::vector<std::string> cells{std::string(XLSX_SCENARIO_CELL)};
    for (const auto& [key, cell] : _XLSX_CELLS) cells.emplace_back(cell);
    return cells;
}

Json levers_from_sheet(const XlsxSheet& sheet) {
    Json out = Json::object();
    if (const XlsxCell* c = sheet.at(XLSX_SCENARIO_CELL); c && c->kind == XlsxCell::Kind::Text) {
        const std::string name = title_case_words(trim(c->text));
        // A name outside SCENARIO_ORDER is left out, so the scenario of the record underneath
        // survives the merge.
        for (const auto scenario : SCENARIO_ORDER) {
            if (scenario == name) out["scenario"] = name;
        }
    }
    for (const auto& [key, address] : _XLSX_CELLS) {
        const XlsxCell* c = sheet.at(address);
        if (c && c->kind == XlsxCell::Kind::Number) out[std::string(key)] = c->number;
    }
    // Checked after both passes: a recognised scenario or a single number is enough for the import
    // to succeed.
    if (out.empty()) throw DocumentReadError(std::string(XLSX_NOTHING_FOUND));
    return out;
}

}  // namespace

Json import_from_xlsx_bytes(std::string_view bytes) {
    return levers_from_sheet(read_xlsx_sheet(bytes, "Assumptions", workbook_cells()));
}

Json import_from_xlsx(const std::filesystem::path& path) {
    return levers_from_sheet(read_xlsx_sheet_file(path, "Assumptions", workbook_cells()));
}

Engine3Gap stored_engine3_gap(const Json& document) {
    const Json empty = Json::array();
    // value() throws on a Json that is not an object, hence the check before it. The null given in
    // its place, or for a missing `capital`, leaves the defaults unchanged.
    const CapitalAssumptions a =
        assumptions_over(default_assumptions(), document.is_object() ? document.value("capital", Json()) : Json());
    if (!document.is_object()) return engine3_gap(a, empty);
    const auto it = document.find("pipeline");
    // A `pipeline` that is missing or not a list counts as empty, so the gap is then the full
    // target.
    return engine3_gap(a, it != document.end() && it->is_array() ? *it : empty);
}

Json engine3_context(const Engine3Gap& gap) {
    return Json{{"target", gap.target},
                {"weighted", gap.weighted},
                {"gap", gap.gap},
                {"awards_needed", gap.awards_needed ? Json(*gap.awards_needed) : Json()}};
}

// Callers write their own "$", so the leading sign from format_money is cut. This relies on
// exactly one character standing before the digits.
std::string whole_dollars_text(double value) { return format_money(value).substr(1); }

std::string close_gap_goal(double gap, std::string_view program) {
    const std::string what = program.empty() ? std::string("our programs") : std::string(program);
    return "Find grants and institutional funding to raise about $" + whole_dollars_text(gap) + " for " + what +
           " - our Engine 3 (Grants & Institutional) gap to target.";
}

std::string funding_needs_goal(const Engine3Gap& gap, std::string_view program, std::string_view location) {
    const std::string what = program.empty() ? std::string("our programs and services") : std::string(program);
    std::string amount;
    std::string purpose = "to grow our grant funding";
    // Without a gap the goal names no figure. `amount` brings its own leading space, so leaving it
    // empty does not double the blank.
    if (gap.gap > 0.0) {
        amount = " about $" + whole_dollars_text(gap.gap);
        purpose = "to close our Engine 3 (Grants & Institutional) gap to the capital plan";
    }
    std::string goal = "Find grant and institutional funding opportunities for " + what + " to raise" + amount + " " +
                       purpose + ". Prioritize funders whose priorities match our programs; we are a Corvell unit";
    // The text so far ends without a period so that the location can still join the last sentence.
    goal += location.empty() ? std::string(".") : " in " + std::string(location) + ".";
    return goal;
}

std::string funding_needs_question(const Engine3Gap& gap, std::string_view goal) {
    // Same test as in funding_needs_goal, so the question and the goal it quotes either both name
    // the figure or both omit it.
    if (gap.gap > 0.0) {
        return "Based on your capital plan, the grant (Engine 3) funding gap is $" + whole_dollars_text(gap.gap) +
               ".\n\nI'll point the AI agent at this goal:\n\n" + std::string(goal) +
               "\n\nRun the grant agent now to find matching funders?";
    }
    return "I'll point the AI agent at this goal:\n\n" + std::string(goal) + "\n\nRun it now?";
}

}  // namespace mireldev::capital
