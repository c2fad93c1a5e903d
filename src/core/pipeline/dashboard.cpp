/*
 * Derives the dashboard's figures from the pipeline and the profile. dashboard_deadlines makes the
 * sorted rows once, and due_count and dashboard_context both work from them. A row holds only a
 * position and a day count, so it must be used with the same, unchanged pipeline it was made from.
 */
#include "core/pipeline/dashboard.h"

#include "core/pipeline/deadlines.h"
#include "core/pipeline/pipeline_constants.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"

#include <algorithm>

namespace mireldev {

namespace chr = std::chrono;

std::vector<DashboardDeadline> dashboard_deadlines(const Json& pipeline, chr::year_month_day today) {
    std::vector<DashboardDeadline> rows;
    if (!pipeline.is_array()) return rows;
    rows.reserve(pipeline.size());
    std::size_t i = 0;
    for (const auto& e : pipeline) {
        if (const auto date = parse_date_value(entry_field(e, "Deadline"))) {
            rows.push_back({i, days_between(today, *date)});
        }
        // Advances for undated entries too, so a row's index is the position in the pipeline and
        // not among the dated entries.
        ++i;
    }
    // Days from one fixed day order dates exactly; stable keeps pipeline order on ties.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DashboardDeadline& a, const DashboardDeadline& b) { return a.days < b.days; });
    return rows;
}

// Past deadlines have negative days and pass the test as well. Stage plays no part, so awarded and
// declined entries count here, unlike in upcoming_and_overdue.
int due_count(const std::vector<DashboardDeadline>& rows) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                          [](const DashboardDeadline& r) { return r.days <= DEADLINE_SOON_DAYS; }));
}

std::vector<std::string> profile_gaps(const OrgProfile& profile) {
    std::vector<std::string> gaps;
    // Trimming first makes a field holding only blanks count as a gap.
    const auto empty = [](const std::string& s) { return trim(s).empty(); };
    if (empty(profile.org)) gaps.emplace_back("organization name");
    if (empty(profile.mission)) gaps.emplace_back("mission");
    if (empty(profile.program)) gaps.emplace_back("program need");
    if (empty(profile.location)) gaps.emplace_back("location");
    if (profile.amount_value == 0) gaps.emplace_back("typical request amount");
    return gaps;
}

Json dashboard_context(const OrgProfile& profile, const PipelineStats& stats, const Json& pipeline,
                       const std::vector<DashboardDeadline>& rows, std::size_t drafts) {
    Json ctx = Json::object();
    ctx["org"] = profile.org;
    ctx["profile_gaps"] = profile_gaps(profile);
    Json counts = Json::object();
    for (const auto stage : STAGES) counts[std::string(stage)] = stats.stage_count(stage);
    ctx["counts"] = std::move(counts);
    ctx["total_requested"] = stats.requested;
    ctx["total_awarded"] = stats.awarded;
    ctx["win"] = stats.win;
    ctx["drafts"] = drafts;
    Json overdue = Json::array();
    Json soon = Json::array();
    for (const auto& row : rows) {
        // Stopping at the first later row is correct only for ascending rows; unsorted ones would
        // lose entries without notice.
        if (row.days > DEADLINE_SOON_DAYS) break;  // rows are in date order
        const Json& title = pipeline.is_array() && row.index < pipeline.size()
                                ? entry_field(pipeline[row.index], "Title")
                                : entry_field(Json(), "Title");
        // A deadline today has 0 days and goes to "soon". Both lists inherit the order of the
        // rows, so -10 comes before -2.
        Json pair = Json::array({title.is_string() ? title.get<std::string>() : std::string("untitled"), row.days});
        (row.days < 0 ? overdue : soon).push_back(std::move(pair));
    }
    ctx["overdue"] = std::move(overdue);
    ctx["soon"] = std::move(soon);
    return ctx;
}

}  // namespace mireldev
