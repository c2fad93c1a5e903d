#pragma once
// The agent's two questions to the model before it drafts anything: turn a
// plain-English goal into a search, and pick from the scored results the
// opportunities that really fund that goal. Both demand a bare JSON reply,
// read it tolerantly and fall back to a safe default when it is unusable, so
// a weak or chatty model still yields a plan and a ranked list. Only a
// failed model call throws (LlmError, unchanged).
#include "core/ai/providers.h"
#include "core/sources/grant_row.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

class HttpSession;

// What the search runs with: the phrase for the grant sources, and a
// two-letter state code of STATE_NAMES or "" for no state filter.
struct SearchPlan {
    std::string keywords;
    std::string state;
};

inline constexpr int PLAN_MAX_TOKENS = 300;
inline constexpr int RANK_MAX_TOKENS = 800;
// How many results the ranking prompt lists, and how much of their Notes.
inline constexpr std::size_t RANK_LISTED = 20;
inline constexpr std::size_t RANK_NOTES_CHARS = 80;
// How much of the goal searches when the plan is unusable.
inline constexpr std::size_t PLAN_GOAL_CHARS = 80;
inline constexpr std::string_view TOP_FIT_REASON = "Top fit score.";

std::string plan_system();
std::string plan_prompt(const OrgProfile& profile, std::string_view goal);
// The plan read from a model reply: `state` kept only when it names a state
// (any letter case, blanks ignored); `keywords` the reply's text or number,
// trimmed, else the goal's first PLAN_GOAL_CHARS characters.
SearchPlan read_plan(std::string_view reply, std::string_view goal);
// Logs "Planning the search...", asks the model (ceiling PLAN_MAX_TOKENS)
// through `session` and reads the reply. `service_hosts` is the document's.
SearchPlan plan_search(const LlmSettings& settings, std::string_view goal, const OrgProfile& profile,
                       HttpSession* session, const LogFn& log, const Json& service_hosts = Json());

// The larger of `n` and 3: how many picks the model is asked for.
int pick_count(int n);
// The first RANK_LISTED results, one numbered line each.
std::string rank_listing(const GrantRows& results);
std::string rank_system(int pick_n);
// `record`: the user's record with each kind of funder, one line each, after
// the goal (none when there is not enough history).
std::string rank_prompt(const OrgProfile& profile, std::string_view goal, const GrantRows& results,
                        const std::vector<std::string>& record = {});
// The picks named by a reply: copies of `results` rows with `_reason`, in
// the model's order, repeats and extras kept; indexes outside `results` and
// unreadable elements skipped. When none is accepted, the first
// pick_count(n) results with the reason TOP_FIT_REASON.
GrantRows read_picks(std::string_view reply, const GrantRows& results, int n);
// Logs "Evaluating and ranking matches...", asks the model (ceiling
// RANK_MAX_TOKENS) and reads the reply. `results` are sorted by fit.
GrantRows evaluate_matches(const LlmSettings& settings, std::string_view goal, const OrgProfile& profile,
                           const GrantRows& results, int n, HttpSession* session, const LogFn& log,
                           const Json& service_hosts = Json(), const std::vector<std::string>& record = {});

}  // namespace mireldev
