/*
 * Builds pipeline entries and reduces a pipeline to counts and amounts. New and blank entries
 * start at the first of STAGES, the same value entry_stage falls back to, so an entry without a
 * stage is counted with the new ones. The functions only read the JSON they are given and return
 * fresh values, except entry_field, which hands out a reference.
 */
#include "core/pipeline/pipeline.h"

#include "core/pipeline/pipeline_constants.h"
#include "core/util/amounts.h"
#include "core/watch/opportunity_watch.h"

#include <cmath>

namespace mireldev {

// The result refers into `entry` or to one static null shared by all calls, so it must not outlive
// `entry`; passing a temporary would leave it dangling.
const Json& entry_field(const Json& entry, std::string_view key) {
    static const Json null_value;
    if (!entry.is_object()) return null_value;
    const auto it = entry.find(key);
    return it == entry.end() ? null_value : *it;
}

// An empty string is still text and is returned as it is, so pipeline_stats counts it as a stage
// of its own.
std::string entry_stage(const Json& entry) {
    if (entry.is_object()) {
        auto it = entry.find("Stage");
        if (it != entry.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(STAGES[0]);
}

Json make_pipeline_entry(const Json& grant, const std::string& default_amount) {
    Json e = Json::object();
    e["Title"] = json_text(grant, "Title");
    e["Funder"] = json_text(grant, "Funder");
    e["Stage"] = std::string(STAGES[0]);
    e["Deadline"] = json_text(grant, "Close Date");
    e["Amount"] = default_amount;
    e["Link"] = json_text(grant, "Link");
    e["Notes"] = json_text(grant, "Notes");
    // A Grants.gov opportunity is remembered so that it can be fetched again
    // and compared later.
    if (Json watch = watch_record_from_row(grant); !watch.is_null()) e[std::string(WATCH_KEY)] = std::move(watch);
    return e;
}

Json blank_pipeline_entry() {
    Json e = Json::object();
    for (const auto col : PIPELINE_COLUMNS) e[std::string(col)] = "";
    // Replaces the empty text the loop has just stored under this column.
    e["Stage"] = std::string(STAGES[0]);
    return e;
}

bool in_pipeline(const Json& pipeline, std::string_view title, std::string_view funder) {
    if (!pipeline.is_array()) return false;
    for (const auto& e : pipeline) {
        if (json_text(e, "Title") == title && json_text(e, "Funder") == funder) return true;
    }
    return false;
}

int PipelineStats::stage_count(std::string_view stage) const {
    for (const auto& [name, n] : by_stage) {
        if (name == stage) return n;
    }
    return 0;
}

void to_json(Json& j, const PipelineStats& s) {
    Json stages = Json::object();
    for (const auto& [name, n] : s.by_stage) stages[name] = n;
    j = Json::object();
    j["count"] = s.count;
    j["by_stage"] = std::move(stages);
    j["requested"] = s.requested;
    j["awarded"] = s.awarded;
    j["win"] = s.win;
}

PipelineStats pipeline_stats(const Json& pipeline) {
    PipelineStats s;
    // Seeding with zeros keeps the five stages present and in order even when the pipeline is
    // empty or not an array.
    for (const auto st : STAGES) s.by_stage.emplace_back(std::string(st), 0);
    if (!pipeline.is_array()) return s;
    for (const auto& e : pipeline) {
        ++s.count;
        const std::string stage = entry_stage(e);
        bool found = false;
        for (auto& [name, n] : s.by_stage) {
            if (name == stage) {
                ++n;
                found = true;
                break;
            }
        }
        if (!found) s.by_stage.emplace_back(stage, 1);
        const double amount = parse_amount_value(entry_field(e, "Amount"));
        s.requested += amount;
        if (stage == "Awarded") s.awarded += amount;
    }
    const int won = s.stage_count("Awarded");
    const int lost = s.stage_count("Declined");
    // Undecided entries do not count: 3 awarded and 1 declined give 100.0 * 3 / 4 = 75, however
    // many are still open. The test avoids dividing zero by zero.
    s.win = won + lost > 0 ? 100.0 * won / (won + lost) : 0.0;
    return s;
}

std::string format_percent(double value) {
    // Converting NaN or an infinity to an integer is undefined, so those end here.
    if (!std::isfinite(value)) return "0%";
    // nearbyint rounds exact halves to the even neighbour in the default mode.
    return std::to_string(static_cast<long long>(std::nearbyint(value))) + "%";
}

}  // namespace mireldev
