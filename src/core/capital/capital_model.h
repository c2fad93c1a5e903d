#pragma once
// The capital campaign plan as pure computation: a three-year projection of
// four revenue engines, the Engine 1 donor funnel, the executive KPIs and the
// Engine 3 (grants) gap against the live grant pipeline. Nothing here keeps
// state, touches a file (except the workbook import) or rounds a figure:
// rounding belongs to whoever prints it.
//
// A pipeline is the document's `pipeline` list (Json). Where a pipeline is
// optional, a null Json means "left out"; an empty list is a pipeline worth 0.
// Entries that are not objects are skipped.
#include "core/util/json.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mireldev::capital {

// Scenario name to growth multiplier, in the order scenarios are offered.
inline constexpr std::array<std::pair<std::string_view, double>, 3> SCENARIOS{
    {{"Conservative", 0.5}, {"Base", 1.0}, {"Stretch", 1.5}}};
inline constexpr std::array<std::string_view, 3> SCENARIO_ORDER{"Conservative", "Base", "Stretch"};

struct EngineSpec {
    std::string_view key;
    std::string_view label;
    std::string_view short_name;  // the label's part before " - "
};
inline constexpr std::array<EngineSpec, 4> ENGINES{{
    {"engine1", "Engine 1 - Individual & Digital", "Engine 1"},
    {"engine2", "Engine 2 - Major & Planned Gifts", "Engine 2"},
    {"engine3", "Engine 3 - Grants & Institutional", "Engine 3"},
    {"engine4", "Engine 4 - Earned Revenue & Events", "Engine 4"},
}};

// Chance that a pipeline entry in a stage turns into money; other stages 0.
inline constexpr std::array<std::pair<std::string_view, double>, 5> STAGE_PROBABILITY{
    {{"Awarded", 1.0}, {"Submitted", 0.4}, {"Applying", 0.2}, {"Interested", 0.05}, {"Declined", 0.0}}};

// The assumptions sheet cell of each numeric lever.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 19> _XLSX_CELLS{{
    {"engine1_base", "C17"},           {"engine2_base", "C18"},        {"engine3_base", "C19"},
    {"engine4_base", "C20"},           {"engine1_growth", "C25"},      {"engine2_growth", "C26"},
    {"engine3_growth", "C27"},         {"engine4_growth", "C28"},      {"new_donors", "C31"},
    {"avg_one_time_gift", "C32"},      {"second_gift_rate", "C33"},    {"monthly_conversion_rate", "C34"},
    {"avg_monthly_gift", "C35"},       {"sustainer_retention", "C36"}, {"starting_sustainers", "C37"},
    {"sustainer_upgrade_rate", "C38"}, {"avg_upgrade_amount", "C39"},  {"program_share", "C42"},
    {"cost_to_raise", "C43"},
}};
inline constexpr std::string_view XLSX_SCENARIO_CELL = "C6";

// The plan's levers. Money in dollars; every rate a fraction (0.15 = 15 %).
// Stored under the document's `capital` key with all 21 keys, numbers as
// floating-point values.
struct CapitalAssumptions {
    std::string scenario = "Base";
    double engine1_base = 2'500'000.0;
    double engine2_base = 1'500'000.0;
    double engine3_base = 1'200'000.0;  // also the Engine 3 target
    double engine4_base = 1'800'000.0;
    double engine1_growth = 0.15;
    double engine2_growth = 0.10;
    double engine3_growth = 0.08;
    double engine4_growth = 0.05;
    double new_donors = 12'000.0;
    double avg_one_time_gift = 183.0;
    double second_gift_rate = 0.24;
    double monthly_conversion_rate = 0.08;
    double avg_monthly_gift = 25.0;
    double sustainer_retention = 0.71;
    double starting_sustainers = 3'500.0;
    double sustainer_upgrade_rate = 0.10;
    double avg_upgrade_amount = 6.0;
    double program_share = 0.83;
    double cost_to_raise = 0.17;
    std::string engine3_source = "manual";  // "manual" or "pipeline"

    // The numeric lever under `key` (one of the keys of _XLSX_CELLS), or null.
    double* lever(std::string_view key);
    const double* lever(std::string_view key) const;
};

// The numeric levers' keys in their stored order.
extern const std::array<std::string_view, 19> NUMERIC_LEVERS;

CapitalAssumptions default_assumptions();

// `base` with every key of `stored` (an object; anything else changes
// nothing) laid over it, stored values winning. A stored null reads as 0; a
// numeric lever stored as something other than a number keeps `base`'s value;
// `scenario` and `engine3_source` are taken when they are text.
CapitalAssumptions assumptions_over(const CapitalAssumptions& base, const Json& stored);

// All 21 keys in their fixed order; numbers as floating-point values.
void to_json(Json& j, const CapitalAssumptions& a);
// The stored record laid over the defaults (assumptions_over).
void from_json(const Json& j, CapitalAssumptions& a);

struct StageTally {
    int count = 0;
    double amount = 0.0;
    double weighted = 0.0;
};

struct PipelineValue {
    double weighted = 0.0;
    double awarded = 0.0;
    // Normalised stage name -> tally, in order of the first entry seen.
    std::vector<std::pair<std::string, StageTally>> breakdown;
};

struct EngineRow {
    std::string key;
    std::string label;
    double base = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    double y3 = 0.0;
};

struct ProjectionTotals {
    double base = 0.0;
    double y1 = 0.0;
    double y2 = 0.0;
    double y3 = 0.0;
    double cumulative = 0.0;  // y1 + y2 + y3
};

struct RevenueProjection {
    std::vector<EngineRow> rows;  // ENGINES order
    ProjectionTotals totals;
    double multiplier = 1.0;
};

struct FunnelYear {
    double new_donors = 0.0;
    double one_time_rev = 0.0;
    double second_gift_rev = 0.0;
    double new_sustainers = 0.0;
    double sustainer_base = 0.0;
    double recurring_run_rate = 0.0;
    double engine1_total = 0.0;
};

struct CapitalDashboard {
    std::string scenario = "Base";
    double base_year_total = 0.0;
    double year1_total = 0.0;
    double year3_total = 0.0;
    double cumulative = 0.0;
    double recurring_y1 = 0.0;
    double recurring_y3 = 0.0;
    double sustainer_base_y3 = 0.0;
    std::array<double, 4> shares{};  // of the year-1 total, ENGINES order
    double funds_to_programs_y1 = 0.0;
    double cost_to_raise = 0.0;
    double growth_vs_base_y3 = 0.0;
};

struct Engine3Gap {
    double target = 0.0;
    double weighted = 0.0;
    double awarded = 0.0;
    double gap = 0.0;
    double avg_grant = 0.0;
    std::optional<double> awards_needed;  // none when there is no average grant
    bool on_track = false;
    std::vector<std::pair<std::string, StageTally>> breakdown;
};

// Records as the prompts and the dashboard context read them (`shares` and
// `breakdown` as objects; an absent `awards_needed` as null).
void to_json(Json& j, const StageTally& t);
void to_json(Json& j, const EngineRow& r);
void to_json(Json& j, const FunnelYear& y);
void to_json(Json& j, const CapitalDashboard& d);
void to_json(Json& j, const Engine3Gap& g);

// The multiplier of the record's scenario; an unknown name gives 1.0.
double scenario_multiplier(const CapitalAssumptions& a);

// Dollars in a pipeline amount: a number as it is; text without "$" and ","
// with an optional "k"/"m" suffix; anything unreadable is 0. Never throws.
double _money(const Json& value);
double _money(std::string_view text);

// First letter of each run of letters upper-case, the rest lower-case
// ("on hold" -> "On Hold", "GRANTS (ENGINE 3) GAP" -> "Grants (Engine 3) Gap").
// Only ASCII letters change case.
std::string title_case_words(std::string_view text);

PipelineValue engine3_from_pipeline(const Json& pipeline);

// The Engine 3 base-year figure: the weighted pipeline when the record's
// source is "pipeline" and a pipeline was given, else `engine3_base`.
double _engine3_base(const CapitalAssumptions& a, const Json& pipeline = Json());

RevenueProjection revenue_model(const CapitalAssumptions& a, const Json& pipeline = Json());

// Years 1, 2 and 3 of the Engine 1 funnel.
std::array<FunnelYear, 3> donor_funnel(const CapitalAssumptions& a);

CapitalDashboard dashboard(const CapitalAssumptions& a, const Json& pipeline = Json());

// The weighted pipeline against the manual Engine 3 target.
Engine3Gap engine3_gap(const CapitalAssumptions& a, const Json& pipeline);

// The levers a workbook holds: its "Assumptions" sheet, or its first sheet,
// read at the cells of _XLSX_CELLS (cached formula values; a number is taken,
// anything else skipped) and a scenario from C6. The result is an object of
// only what was read, to be laid over default_assumptions(). Throws
// DocumentReadError when the file cannot be read as a workbook, or when
// nothing was recognised.
Json import_from_xlsx(const std::filesystem::path& path);
// The same over the workbook's bytes.
Json import_from_xlsx_bytes(std::string_view bytes);

// --- The roads from the capital gap to the grant agent ----------------------

// The Engine 3 gap of the stored plan: default_assumptions() with the
// document's `capital` record laid over it, against the document's `pipeline`.
// This is what the Dashboard reads (its `engine3` context item and its
// funding-needs action).
Engine3Gap stored_engine3_gap(const Json& document);

// {"target", "weighted", "gap", "awards_needed"} as the dashboard context
// carries them (`awards_needed` null when absent).
Json engine3_context(const Engine3Gap& gap);

// A whole number with comma separators, halves to the even neighbour.
std::string whole_dollars_text(double value);

// The Capital tab's goal: raise about the gap for `program` ("our programs"
// when empty).
std::string close_gap_goal(double gap, std::string_view program);

// The Dashboard's funding-needs goal, and the question asked before the
// agent runs with it.
std::string funding_needs_goal(const Engine3Gap& gap, std::string_view program, std::string_view location);
std::string funding_needs_question(const Engine3Gap& gap, std::string_view goal);

inline constexpr std::string_view XLSX_NOTHING_FOUND = "No recognizable assumptions found on the 'Assumptions' sheet.";

}  // namespace mireldev::capital
