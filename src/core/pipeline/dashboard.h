#pragma once
// The figures behind the Dashboard tab: every dated pipeline entry with its
// days left, the "due" count, the profile's gaps and the context record the
// next-action prompt reads. Pure functions of the pipeline, the profile and
// `today`; none of them throws on any content.
#include "core/pipeline/pipeline.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace mireldev {

// One pipeline entry with a readable deadline: its index in the pipeline and
// the days from today to the deadline (negative when past).
struct DashboardDeadline {
    std::size_t index = 0;
    int days = 0;
};

// Every entry whose "Deadline" reads with parse_date, whatever its stage,
// sorted by date ascending; equal dates keep pipeline order.
std::vector<DashboardDeadline> dashboard_deadlines(const Json& pipeline, std::chrono::year_month_day today);

// The rows at most DEADLINE_SOON_DAYS ahead, past deadlines included.
int due_count(const std::vector<DashboardDeadline>& rows);

// The labels of the empty profile fields, in this order: "organization
// name", "mission", "program need", "location", "typical request amount"
// (an amount of 0 counts as empty). Blank text counts as empty.
std::vector<std::string> profile_gaps(const OrgProfile& profile);

// The context of the next-action prompt: "org", "profile_gaps", "counts"
// (the five STAGES, in order), "total_requested", "total_awarded", "win",
// "drafts", and "overdue" / "soon" as [title, days] pairs in the order of
// `rows` (so most overdue and soonest first). "overdue" holds days < 0,
// "soon" 0..DEADLINE_SOON_DAYS. A title that is absent or not text reads
// "untitled". `rows` must come from dashboard_deadlines of `pipeline`.
Json dashboard_context(const OrgProfile& profile, const PipelineStats& stats, const Json& pipeline,
                       const std::vector<DashboardDeadline>& rows, std::size_t drafts);

}  // namespace mireldev
