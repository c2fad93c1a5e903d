#pragma once
// The pipeline: the list of pursued grants under the document key `pipeline`
// (a JSON array of PipelineEntry records whose keys are PIPELINE_COLUMNS, plus
// "checklist" and "tasks" once details were saved). Pure functions; none of
// them throws on any content: a non-array pipeline reads as empty, a non-object
// entry as an entry with every field empty.
#include "core/util/json.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mireldev {

// The value under `key`, or null when absent or `entry` is not an object.
const Json& entry_field(const Json& entry, std::string_view key);

// The entry's stage; "Interested" when it is missing or not text.
std::string entry_stage(const Json& entry);

// A new entry from a search result (GrantRow) with all seven column fields:
// "Stage" is "Interested", "Deadline" the row's "Close Date", and "Amount"
// the given default amount text (the grant's own amount is not used). A
// Grants.gov row with an opportunity id also gets its watch record
// (core/watch/opportunity_watch.h).
Json make_pipeline_entry(const Json& grant, const std::string& default_amount);

// A blank entry: "Stage" "Interested", the six other columns empty.
Json blank_pipeline_entry();

// True when an entry has exactly this title and funder (case and blanks count).
bool in_pipeline(const Json& pipeline, std::string_view title, std::string_view funder);

// Counts and totals of a pipeline.
struct PipelineStats {
    int count = 0;
    // The five STAGES first, in order, then any other stage text in the order
    // first met. A missing stage counts as "Interested".
    std::vector<std::pair<std::string, int>> by_stage;
    double requested = 0.0;  // every entry's amount
    double awarded = 0.0;    // amounts of entries whose stage is exactly "Awarded"
    double win = 0.0;        // 100 * awarded / (awarded + declined); 0 when none decided

    // The count under `stage`, 0 when absent.
    int stage_count(std::string_view stage) const;
};

// Serialised as {"count", "by_stage": {stage: n}, "requested", "awarded", "win"}.
void to_json(Json& j, const PipelineStats& s);

// One pass over the pipeline.
PipelineStats pipeline_stats(const Json& pipeline);

// The win rate as shown: rounded half to even, then "%".
std::string format_percent(double value);

}  // namespace mireldev
