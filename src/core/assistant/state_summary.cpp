/*
 * Turns the application's current data into short bullet lines of text for the model. Each fact is
 * a lambda that returns zero or more lines; item runs it at once, adds the bullet prefix and
 * appends the result to one shared list, so the order of the calls is the order of the text.
 * Because each fact has its own exception guard, a failure in one leaves the others in place.
 */
#include "core/assistant/state_summary.h"

#include "core/pipeline/deadlines.h"
#include "core/pipeline/pipeline.h"
#include "core/util/utf8.h"

#include <cstdio>
#include <vector>

namespace mireldev {

namespace {

using Lines = std::vector<std::string>;

// Runs one fact; a failing fact is simply left out.
template <class F>
void item(Lines& lines, F&& compute) {
    try {
        // compute() returns its whole list before the first push, so a fact that throws midway
        // adds none of its lines, and one that returns an empty list adds nothing.
        for (const std::string& line : compute()) lines.push_back("- " + line);
    } catch (...) {
    }
}

}  // namespace

std::string mirel_state(std::string_view tab, const Json& doc, const OrgProfile& profile, const LlmSettings& llm,
                        bool needs_key, std::size_t results_on_screen, std::chrono::year_month_day today) {
    Lines lines;
    item(lines, [&] { return Lines{"Tab they are looking at: " + std::string(tab)}; });
    // The profile counts as filled in only with both a name and a mission, while either impact
    // stats or background is enough for the Knowledge Base.
    item(lines, [&] {
        Lines out;
        if (!profile.org.empty() && !profile.mission.empty()) {
            out.push_back("Organization profile: filled in (" + profile.org +
                          (profile.location.empty() ? "" : ", " + profile.location) + ")");
        } else {
            out.emplace_back("Organization profile: NOT filled in yet \u2014 this is step one");
        }
        if (!profile.impact_stats.empty() || !profile.background.empty()) {
            out.emplace_back("Knowledge Base: has content, so AI drafts can be complete");
        } else {
            out.emplace_back(
                "Knowledge Base: EMPTY \u2014 AI drafts will come back with [bracketed] gaps until it is filled in");
        }
        return out;
    });
    item(lines, [&] {
        // Looked up before the key check because both lines name the provider; if this throws, the
        // missing-key line is lost too.
        const std::string name = short_name(provider_spec(llm.provider, json_object(doc, "service_hosts")));
        if (needs_key) {
            return Lines{"AI provider: " + name +
                         " chosen but NO key set \u2014 AI features are blocked until they add one"};
        }
        return Lines{"AI provider: " + name + " (" + (llm.model.empty() ? std::string("default model") : llm.model) +
                     ")"};
    });
    item(lines, [&] { return Lines{"Search results currently on screen: " + std::to_string(results_on_screen)}; });
    item(lines, [&] {
        const Json pipeline = json_array(doc, "pipeline");
        if (pipeline.empty()) return Lines{"Pipeline: empty \u2014 they have not added any grants yet"};
        const PipelineStats stats = pipeline_stats(pipeline);
        std::vector<std::string> staged;
        // Stages with no grants are skipped: counts of 2 Applying, 0 Submitted and 1 Awarded give
        // "2 Applying, 1 Awarded".
        for (const auto& [stage, n] : stats.by_stage) {
            if (n > 0) staged.push_back(std::to_string(n) + " " + stage);
        }
        char rate[32];
        // The value is printed unscaled before the "%" sign, so stats.win has to be a percentage
        // already: 37.6 becomes "38%".
        std::snprintf(rate, sizeof rate, "%.0f", stats.win);
        return Lines{"Pipeline: " + std::to_string(stats.count) + " grants (" +
                     (staged.empty() ? std::string("none staged") : join(staged, ", ")) + "); win rate " + rate + "%"};
    });
    // With nothing overdue or due soon the list stays empty and the text doesn't mention
    // deadlines.
    item(lines, [&] {
        const DeadlineScan scan = upcoming_and_overdue(json_array(doc, "pipeline"), today);
        Lines out;
        if (!scan.overdue.empty()) {
            out.push_back("DEADLINES: " + std::to_string(scan.overdue.size()) +
                          " already OVERDUE \u2014 worth mentioning first");
        }
        if (!scan.soon.empty()) out.push_back("Deadlines due soon: " + std::to_string(scan.soon.size()));
        return out;
    });
    item(lines, [&] { return Lines{"AI drafts written so far: " + std::to_string(json_array(doc, "drafts").size())}; });
    return join_lines(lines);
}

}  // namespace mireldev
