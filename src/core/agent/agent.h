#pragma once
// The autonomous grant agent: a plain-English goal becomes a planned search,
// every source runs, the results are scored by fit and ranked by the model,
// and drafts for the best concrete opportunities are written into a folder.
// A person always reviews and submits; nothing here files anything, and
// nothing but the draft files is written (the caller records the results).
#include "core/ai/providers.h"
#include "core/http/http_session.h"
#include "core/sources/grant_row.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// The kinds of draft the agent writes; the first is the default.
inline constexpr std::array<std::string_view, 2> AGENT_DRAFT_TYPES = {"Letter of Inquiry", "Full Proposal"};
inline constexpr std::string_view AGENT_BUDGET_TYPE = "Budget Narrative";
// The most grants one run drafts.
inline constexpr int AGENT_MAX_DRAFTS = 5;
inline constexpr std::string_view AGENT_NO_RESULTS = "No results found.";

// One file the run wrote.
struct AgentDraft {
    std::string title;
    std::string funder;
    std::string type;  // the draft type written
    std::string path;  // full path, UTF-8
};
void to_json(Json& j, const AgentDraft& d);
void from_json(const Json& j, AgentDraft& d);

// What one run found and wrote.
struct AgentSummary {
    std::string query;                              // the planned keywords
    std::string state;                              // the planned state code, or ""
    std::optional<std::size_t> searched;            // results found; absent when none
    GrantRows picks;                                // ranked copies with "Fit" and `_reason`
    std::optional<std::vector<AgentDraft>> drafts;  // absent when there were no results
    std::optional<std::string> note;                // AGENT_NO_RESULTS when there were none
};
// Absent fields stay absent in the JSON form.
void to_json(Json& j, const AgentSummary& s);
void from_json(const Json& j, AgentSummary& s);

// What the user asked for.
struct AgentRequest {
    std::string goal;  // trimmed, not empty
    OrgProfile profile;
    LlmSettings settings;
    int draft_n = 2;                // 0..AGENT_MAX_DRAFTS; 0 recommends only
    std::filesystem::path out_dir;  // empty when draft_n is 0
    std::string draft_type = std::string(AGENT_DRAFT_TYPES[0]);
    bool also_budget = false;  // a Budget Narrative for each drafted grant too
    // The user's record with each kind of funder, for the ranking prompt.
    std::vector<std::string> record;
    // Approved library passages for the goal (library_prompt_block), added to
    // every draft's prompt; "" for none.
    std::string library_block;
};

using CancelToken = std::shared_ptr<std::atomic_bool>;

// The search a run uses: run_all_sources unless a caller substitutes its own.
using AgentSearchFn =
    std::function<GrantRows(std::string_view keywords, std::string_view state, const LogFn& log, HttpSession& session)>;

// How a run reaches the world.
struct AgentEnvironment {
    Json service_hosts;  // the document's `service_hosts`
    LogFn log;           // progress lines
    CancelToken cancel;  // required: set when the window closes
    // The date USAspending counts back from (default: the local date).
    std::optional<std::chrono::year_month_day> today;
    AgentSearchFn search;  // empty: run_all_sources
};

// Thrown when the cancel token is set: the run stops between steps and
// writes nothing more.
class AgentCancelled final : public std::runtime_error {
public:
    AgentCancelled() : std::runtime_error("The agent was cancelled.") {}
};

// Plans, searches, scores, ranks and drafts, with its own HTTP session
// (cancelled with the token). Throws LlmError when planning or ranking
// fails, AgentCancelled when cancelled, and whatever ends the search; a
// failed draft is logged ("Draft {i} ({type}) failed: {message}") and
// skipped. Never replaces an existing file: a taken name gets " (2)",
// " (3)" ... before its extension, and the record holds the name written.
AgentSummary run_grant_agent(const AgentRequest& request, const AgentEnvironment& env);

// False for rows that are leads to research rather than opportunities to
// apply to: Status "verify" or "research", or a Source naming state agencies,
// ProPublica, a curated list, Candid, a community foundation or United Way.
bool _is_applyable(const GrantRow& pick);
// The first `n` applyable picks in ranking order; when none is applyable,
// the first `n` picks of any kind.
GrantRows agent_grants_to_draft(const GrantRows& picks, int n);
// The first 40 characters of `title` ("grant" when empty), keeping letters,
// digits, blanks, hyphens and underscores, trimmed; "grant" when nothing is
// left.
std::string agent_name_part(std::string_view title);
// "AgentDraft_{i}[_budget]_{name part}.docx".
std::string agent_draft_file_name(int i, bool budget, std::string_view title);
// `text` in single quotes, or in double quotes when it holds a single quote
// and no double quote.
std::string quote_keywords(std::string_view text);

}  // namespace mireldev
