#pragma once
// The texts behind the model's short advice: a board brief on the capital
// plan, the week's next best actions, a fit judgement for one grant, an answer
// to one funder question, an approach strategy for a funder and a progress
// report for an award obligation. Each is a pair of pure functions: a system
// text that fixes the model's role and rules, and a prompt that lays out the
// facts. Every system text says the model writes for a unit of the Corvell,
// never invents facts or numbers, and answers in plain text.
//
// Records from elsewhere are taken as Json, keyed by their stored field
// names; a missing field, null, or a value of the wrong type reads as empty
// text or as 0. None of these prompts depends on today's date: the dashboard
// context already carries its day counts.
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mireldev {

// How much of a grant's notes the fit prompt carries (in characters).
inline constexpr std::size_t EXPLAIN_FIT_NOTES_CHARS = 300;
// How many overdue and how many coming deadlines the next-action prompt lists.
inline constexpr std::size_t NEXT_ACTION_MAX_DEADLINES = 6;

// Money as these prompts write it: "$", whole units (halves to the even
// neighbour), comma thousands separators, "$-1,234" for a negative value.
// A number, or a text that holds only a number, is read; anything else
// (missing, null, other text, true/false) gives "$0".
std::string _fmt_money(const Json& value);

// --- Capital advisor -------------------------------------------------------
std::string capital_advisor_system();

// `assumptions`: the capital levers; reads `program_share` (a fraction).
// `summary`: the capital dashboard; reads `scenario`, `base_year_total`,
//   `year1_total`, `year3_total`, `cumulative`, `funds_to_programs_y1`,
//   `recurring_y1`, `recurring_y3`, `sustainer_base_y3` and `shares`
//   (`engine1`..`engine4`, fractions of the year-1 total).
// `gap`: the Engine-3 gap; reads `target`, `weighted`, `awarded`, `gap`,
//   `avg_grant`, `awards_needed` (absent or null when unknown) and
//   `breakdown` (stage -> {`count`, `amount`}, in its own order).
std::string capital_advisor_prompt(const Json& assumptions, const Json& summary, const Json& gap);

// --- Next best actions -----------------------------------------------------
std::string next_action_system();

// `context`: the dashboard context; reads `org` (text), `profile_gaps` (list
// of texts), `counts` (stage -> whole number, in stage order),
// `total_requested`, `total_awarded`, `win` (a percentage), `drafts` (count),
// `overdue` and `soon` (lists of [title, days] pairs, or of {"title", "days"}
// records, already sorted; overdue days are negative) and `engine3`
// ({`target`, `weighted`, `gap`, `awards_needed`}, or absent).
std::string next_action_prompt(const Json& context);

// --- Explain fit -----------------------------------------------------------
std::string explain_fit_system();

// `grant`: a GrantRow; reads "Title", "Funder", "Source" and "Notes" (cut to
// EXPLAIN_FIT_NOTES_CHARS), and with `_record` (the user's record at the
// row's "Win" level) a line and a question about it.
std::string explain_fit_prompt(const OrgProfile& profile, const Json& grant);

// --- Answer a funder question ----------------------------------------------
std::string answer_question_system();

// `grant`: the selected GrantRow ("Funder" and "Title" are read), or null /
// an empty object when no row is selected.
std::string answer_question_prompt(const OrgProfile& profile, std::string_view question, const Json& grant = Json());

// --- Funder approach strategy ----------------------------------------------
std::string funder_strategy_system();

// `funder`: a FunderRecord; its non-blank fields are listed in column order.
std::string funder_strategy_prompt(const Json& funder, const OrgProfile& profile);

// --- Progress report -------------------------------------------------------
std::string progress_report_system();

// `obligation`: an ObligationRecord; reads "Grant", "Funder", "Type" and
// "Notes".
std::string progress_report_prompt(const OrgProfile& profile, const Json& obligation);

}  // namespace mireldev
