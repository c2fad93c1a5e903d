/*
 * Builds the text sent to the language model for six advisory tasks, each as a pair: a fixed
 * system text that sets role and limits, and a prompt that lays out the facts before the request.
 * The functions return strings, share no mutable state and send nothing themselves. Figures come
 * from loosely typed JSON, so they pass through a few helpers that accept numbers or numeric text,
 * replace unreadable values and print them the same way in any locale. The prompts ask for answers
 * tied to the numbers above, so the facts must stay ahead of the instructions.
 */
#include "core/ai/advisory_prompts.h"

#include "core/ai/draft_prompts.h"
#include "core/records/records.h"
#include "core/util/utf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace mireldev {

namespace {

// A finite number held by `value`: a JSON number, or a text that is a number
// and nothing else (blanks around it allowed). Parsed without the C locale's
// help, so a comma-decimal desktop locale cannot change the result.
std::optional<double> number_of(const Json& value) {
    // Infinity and NaN are refused here, so later sums and formatting start from finite values.
    if (value.is_number()) {
        const double v = value.get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    // Booleans, null, arrays and objects are not numbers here, so `true` does not count as 1.
    if (!value.is_string()) return std::nullopt;
    std::string text = trim(value.get<std::string>());
    // from_chars does not accept a leading plus sign, so it is taken off first: "+5" reads as 5.
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    if (text.empty()) return std::nullopt;
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be used up. "1,200" stops at the comma and "12 days" at the blank, so
    // both give no value, not 1 or 12. The finite test is still needed because from_chars reads
    // "inf" and "nan" as numbers.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Keeps "no usable number" apart from zero. Callers that show or hide a line depending on whether
// a value is there need this form, not number_or_zero.
std::optional<double> number_at(const Json& record, std::string_view key) {
    if (!record.is_object()) return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    return number_of(*it);
}

// A missing key, an unreadable value and a real zero all come out as 0, so use it where a line is
// printed in any case.
double number_or_zero(const Json& record, std::string_view key) { return number_at(record, key).value_or(0.0); }

// A missing amount is printed as the money form of zero.
std::string money_at(const Json& record, std::string_view key) { return format_money(number_or_zero(record, key)); }

// `value` with `decimals` digits after the point, rounded as printf does in
// the C locale (exact halves to the even neighbour); never "-0".
std::string fixed(double value, int decimals) {
    // Finite input can still overflow on the way here, for instance when a huge fraction is
    // multiplied by 100.
    if (!std::isfinite(value)) value = 0.0;
    // The widest double has 309 digits before the point; with a sign, the point and up to 89
    // decimals it fills the 400 characters.
    std::array<char, 400> buffer{};  // room for the widest double in fixed form
    const auto [ptr, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    std::string text(buffer.data(), ptr);
    // Text made up of nothing but minus, zeros and point is a negative that rounded to zero. With
    // one decimal, -0.04 gives "-0.0" and leaves here as "0.0"; "-0.5" holds a 5 and keeps its
    // sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// A whole number rounded half to even.
std::string whole(double value) { return fixed(value, 0); }

// A fraction shown as a whole percentage.
std::string percent_of_fraction(double fraction) { return whole(fraction * 100.0) + "%"; }

// A count that should be whole: anything after the point is dropped.
std::string truncated(double value) { return whole(std::trunc(value)); }

// One deadline of the dashboard context: a [title, days] pair or a
// {"title", "days"} record.
struct DeadlineItem {
    std::string title;
    // Zero stands both for a deadline due today and for a day count that could not be read.
    double days = 0.0;
};

// Accepts either shape and does not reject an item: something else entirely, or an array with
// fewer than two entries, becomes "untitled" with 0 days. ["Arts Fund", "3"] gives the title and
// 3, because numeric text counts as a number.
DeadlineItem deadline_item(const Json& item) {
    DeadlineItem out;
    if (item.is_array() && item.size() >= 2) {
        // The type is tested first because get<std::string>() throws on a value that is not a
        // string.
        if (item[0].is_string()) out.title = item[0].get<std::string>();
        out.days = number_of(item[1]).value_or(0.0);
    } else if (item.is_object()) {
        out.title = json_text(item, "title");
        out.days = number_or_zero(item, "days");
    }
    if (out.title.empty()) out.title = "untitled";
    return out;
}

// "{label} ({n}): " and at most the first NEXT_ACTION_MAX_DEADLINES items,
// each worded by `describe`.
template <typename Describe>
std::string deadline_line(std::string_view label, const Json& items, Describe describe) {
    // `items` is indexed by position, so it has to be an array; both callers pass the result of
    // json_array.
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < items.size() && i < NEXT_ACTION_MAX_DEADLINES; ++i) {
        parts.push_back(describe(deadline_item(items[i])));
    }
    // The number in brackets counts all the items, including those past the limit, so the model
    // can see that the list was cut short.
    return std::string(label) + " (" + std::to_string(items.size()) + "): " + join(parts, "; ");
}

}  // namespace

// Takes numbers and numeric text alike; anything else, such as null or "n/a", becomes "$0".
std::string _fmt_money(const Json& value) {
    const auto number = number_of(value);
    return number ? format_money(*number) : std::string("$0");
}

// --- Capital advisor -------------------------------------------------------

std::string capital_advisor_system() {
    // The engine numbers and names here are repeated in the prompt's engine mix and in its grants
    // section. Renumber them in all these places together, or the model gets two conflicting
    // schemes.
    return "You are a nonprofit capital-development strategist and CFO advisor to a division of The Corvell. You "
           "read a four-engine fundraising model (1: Individual & Digital, 2: Major & Planned Gifts, 3: Grants & "
           "Institutional, 4: Earned Revenue & Events) together with the live grant pipeline, and you give clear, "
           "board-ready guidance. Be specific and quantitative, but never invent numbers or facts: reason only "
           "from the figures given, and say plainly where a real input is missing. No hype. Answer in plain text, "
           "with no markdown.";
}

// Of the three records, `assumptions` supplies just the program share, `summary` the projections
// and engine shares, and `gap` the grant pipeline against its target.
std::string capital_advisor_prompt(const Json& assumptions, const Json& summary, const Json& gap) {
    std::string scenario = json_text(summary, "scenario");
    if (scenario.empty()) scenario = "Base";
    const Json shares = json_object(summary, "shares");

    std::vector<std::string> lines;
    lines.push_back("CAPITAL PLAN SNAPSHOT (scenario: " + scenario + ")");
    lines.push_back("- Base-year total raised: " + money_at(summary, "base_year_total"));
    lines.push_back("- Year-1 projected: " + money_at(summary, "year1_total"));
    lines.push_back("- Year-3 projected: " + money_at(summary, "year3_total"));
    lines.push_back("- 3-year cumulative new capital: " + money_at(summary, "cumulative"));
    // The share is stored as a fraction: 0.8 is printed as "80%". A value already in percent would
    // come out a hundred times too large.
    lines.push_back("- Funds to programs (Yr 1, " + percent_of_fraction(number_or_zero(assumptions, "program_share")) +
                    "): " + money_at(summary, "funds_to_programs_y1"));
    // The sustainer base is a head count, so its fraction is cut off, not rounded: 412.9 is
    // printed as "412".
    lines.push_back("- Recurring giving run-rate: " + money_at(summary, "recurring_y1") + " (Yr1) -> " +
                    money_at(summary, "recurring_y3") + " (Yr3); sustainer base Yr3 ~" +
                    truncated(number_or_zero(summary, "sustainer_base_y3")));

    // An empty entry becomes a blank line once the lines are joined, which separates the sections.
    lines.emplace_back();
    lines.push_back("ENGINE MIX (share of Year-1 total):");
    lines.push_back("- Engine 1 Individual & Digital: " + percent_of_fraction(number_or_zero(shares, "engine1")));
    lines.push_back("- Engine 2 Major & Planned:      " + percent_of_fraction(number_or_zero(shares, "engine2")));
    lines.push_back("- Engine 3 Grants & Institutional:" + percent_of_fraction(number_or_zero(shares, "engine3")));
    lines.push_back("- Engine 4 Earned & Events:       " + percent_of_fraction(number_or_zero(shares, "engine4")));

    lines.emplace_back();
    lines.push_back("ENGINE 3 (GRANTS) - LIVE PIPELINE vs TARGET:");
    lines.push_back("- Engine-3 base-year target: " + money_at(gap, "target"));
    lines.push_back("- Probability-weighted pipeline value: " + money_at(gap, "weighted"));
    lines.push_back("- Already awarded (confirmed): " + money_at(gap, "awarded"));
    lines.push_back("- Gap to target: " + money_at(gap, "gap"));
    // A zero average is hidden together with a missing one, unlike the awards line that follows.
    if (const auto avg = number_at(gap, "avg_grant"); avg && *avg != 0.0) {
        lines.push_back("- Avg grant size in pipeline: " + format_money(*avg));
    }
    // Zero is a real answer here (the gap is closed), so only absence hides it.
    if (const auto needed = number_at(gap, "awards_needed")) {
        // One decimal is kept, with exact halves going to the even digit, so 2.25 is printed as
        // "2.2".
        lines.push_back("- Estimated additional awards needed to close gap: " + fixed(*needed, 1));
    }
    // Held in a named copy because items() refers to the object it is called on; looping over a
    // temporary's items would read a destroyed object. The copy of the counts in
    // next_action_prompt is kept for the same reason.
    const Json breakdown = json_object(gap, "breakdown");
    if (!breakdown.empty()) {
        std::vector<std::string> stages;
        // Each stage maps to a record with a count and an amount. {"Submitted": {"count": 3,
        // "amount": 50000}} gives "Submitted 3 grant(s) = " and the amount as money.
        for (const auto& [stage, tally] : breakdown.items()) {
            stages.push_back(stage + " " + truncated(number_or_zero(tally, "count")) +
                             " grant(s) = " + money_at(tally, "amount"));
        }
        lines.push_back("- Pipeline by stage: " + join(stages, "; "));
    }

    lines.emplace_back();
    // The headings and their wording fix the layout of the answer. They refer to the average grant
    // size and to "a number above", so a figure taken out of the snapshot should be taken out here
    // too.
    lines.push_back(
        "Write a concise, board-ready capital brief with these sections, each on its own line as a heading:");
    lines.push_back(
        "EXECUTIVE SUMMARY - 3-4 sentences on the overall trajectory and health of the plan under this "
        "scenario.");
    lines.push_back(
        "GRANTS (ENGINE 3) GAP - whether the grant pipeline is on track for the Engine-3 target; quantify "
        "the gap and, from the average grant size, how many more awards are realistically needed; note "
        "any over-reliance or thin coverage.");
    lines.push_back(
        "RECOMMENDATIONS - 3 to 5 prioritized, specific actions across the four engines, each tied to a "
        "number above.");
    lines.push_back("SCENARIO NOTE - one line on what a more conservative or more aggressive scenario would mean.");
    return join_lines(lines);
}

// --- Next best actions -----------------------------------------------------

std::string next_action_system() {
    // The rule that missing inputs come first works with the prompt's "[not set]" and "Profile
    // still missing" texts, which are what tell the model that something is missing.
    return "You are a sharp development-office chief of staff for a unit of The Corvell. Look at the whole grant "
           "and fundraising picture and name the few highest-leverage things to do THIS WEEK. Be concrete and "
           "prioritized. Refer to the actual numbers given and never invent data or facts. If key inputs are "
           "missing, the first action is to fill them in. Answer in plain text, with no markdown.";
}

// Reads one context record describing the whole dashboard. Sections without data are mostly left
// out, but the pipeline and money lines are printed even when everything is zero.
std::string next_action_prompt(const Json& context) {
    std::vector<std::string> lines;
    lines.push_back("CURRENT STATE OF THE DEVELOPMENT SHOP");
    lines.emplace_back();

    const std::string org = json_text(context, "org");
    lines.push_back("Organization: " + (org.empty() ? std::string("[not set]") : org));

    std::vector<std::string> gaps;
    for (const Json& gap : json_array(context, "profile_gaps")) {
        // Entries that are not text are skipped before get<std::string>(), which would throw on
        // them; empty names are dropped so the joined list has no stray commas.
        if (gap.is_string() && !gap.get<std::string>().empty()) gaps.push_back(gap.get<std::string>());
    }
    if (!gaps.empty()) lines.push_back("Profile still missing: " + join(gaps, ", "));

    double total = 0.0;
    std::vector<std::string> stages;
    const Json counts = json_object(context, "counts");
    for (const auto& [stage, count] : counts.items()) {
        // Truncated before it is added, so the total agrees with the whole numbers shown per
        // stage. Counts of 2.9 and "3" add up to 5, not 5.9.
        const double n = std::trunc(number_of(count).value_or(0.0));
        total += n;
        // Stages with nothing in them still pass through the total but are not listed; if none is
        // left, the line says "empty".
        if (n > 0) stages.push_back(stage + " " + whole(n));
    }
    lines.push_back("Grant pipeline: " + whole(total) + " tracked (" +
                    (stages.empty() ? std::string("empty") : join(stages, ", ")) + ")");

    // The win rate is already a percentage, so 40 is printed as "40%". It must not go through
    // percent_of_fraction, which would make it "4000%".
    lines.push_back("Total requested: " + money_at(context, "total_requested") +
                    " | awarded: " + money_at(context, "total_awarded") +
                    " | win rate (decided): " + whole(number_or_zero(context, "win")) + "%");
    lines.push_back("Drafts prepared: " + truncated(number_or_zero(context, "drafts")));

    const Json overdue = json_array(context, "overdue");
    const Json soon = json_array(context, "soon");
    if (!overdue.empty()) {
        // The context counts overdue days below zero; the line says how far past.
        lines.push_back(deadline_line("OVERDUE deadlines", overdue, [](const DeadlineItem& d) {
            // The sign is dropped because the words already say "past": -5 becomes "5 days past".
            return d.title + " (" + truncated(std::fabs(d.days)) + " days past)";
        }));
    }
    if (!soon.empty()) {
        lines.push_back(deadline_line("Deadlines within 2 weeks", soon, [](const DeadlineItem& d) {
            return d.title + " (in " + truncated(d.days) + " days)";
        }));
    }
    // Printed when both lists are empty, so the model is told there are no deadlines and need not
    // read it from a missing line.
    if (overdue.empty() && soon.empty()) lines.push_back("No imminent deadlines in the pipeline.");

    const Json engine3 = json_object(context, "engine3");
    if (!engine3.empty()) {
        std::string line = "Capital plan - Engine 3 (Grants): target " + money_at(engine3, "target") +
                           ", weighted pipeline " + money_at(engine3, "weighted") + ", gap " + money_at(engine3, "gap");
        // Zero hides the phrase here, whereas the capital prompt prints it. The value is rounded
        // to a whole number with halves to even, so 2.5 is shown as "~2" and 3.5 as "~4".
        if (const auto needed = number_at(engine3, "awards_needed"); needed && *needed != 0.0) {
            line += ", ~" + whole(*needed) + " more awards to close";
        }
        // The full stop is added last because the awards phrase may or may not have been appended.
        lines.push_back(line + ".");
    }

    lines.emplace_back();
    // The two headings match the job set in the system text: a few actions for the week and the
    // risks. The examples in brackets point back to the deadlines, drafts, grants gap and profile
    // lines above.
    lines.push_back("Give a short brief with exactly these two headings on their own lines:");
    lines.push_back(
        "TOP ACTIONS THIS WEEK - a numbered list of 3 to 5 specific, prioritized moves (which deadline to "
        "file, which draft to finish, whether to run the agent to close the grants gap, what profile "
        "data to add), each tied to a number above.");
    lines.push_back(
        "WATCH-OUTS - one or two risks or things slipping (overdue items, thin pipeline, missing profile "
        "data), or say that everything looks healthy.");
    return join_lines(lines);
}

// --- Explain fit -----------------------------------------------------------

std::string explain_fit_system() {
    // Asks for candour about a weak fit, so that the answer is a judgement and not just a sales
    // pitch. The prompt's request for one risk to verify relies on the same stance.
    return "You are a grant strategist advising a local unit of The Corvell. Judge how well a specific grant fits "
           "the organization and suggest the strongest angle to win it. Be candid when the fit is weak. Never "
           "invent facts or numbers about the organization or the funder; where a specific is unknown, say so "
           "plainly. Answer in plain text.";
}

std::string explain_fit_prompt(const OrgProfile& profile, const Json& grant) {
    // Notes can be long and are cut to EXPLAIN_FIT_NOTES_CHARS; the other fields go in whole. The
    // keys are the capitalised column names of a grant row, so renaming a column would break the
    // lookups here.
    std::vector<std::string> lines{
        "Organization: " + profile.org + " in " + profile.location + ".",
        "Mission: " + profile.mission,
        "Program / need: " + profile.program,
        "",
        "Grant opportunity:",
        "Title: " + json_text(grant, "Title"),
        "Funder: " + json_text(grant, "Funder"),
        "Source: " + json_text(grant, "Source"),
        "Notes: " + utf8_left(json_text(grant, "Notes"), EXPLAIN_FIT_NOTES_CHARS),
    };
    // Left without its full stop because a fourth item may be added below; the stop is put on when
    // the line is pushed.
    std::string ask =
        "In 4-6 sentences: (1) how well this fits us and why; (2) the single strongest angle to win it; (3) one "
        "eligibility item or risk to verify";
    // The user's own record at this estimate, present only when there is enough of it.
    if (const std::string record = json_text(grant, "_record"); !record.empty()) {
        // The win estimate is shown only along with the record that backs it. A row with "Win" but
        // no "_record" gets neither this line nor question (4), so the model is not asked about
        // odds it has no facts for.
        lines.push_back("Win estimate: " + json_text(grant, "Win") + ". " + record);
        ask += "; (4) what our record at this level says about the odds";
    }
    lines.emplace_back();
    lines.push_back(ask + ".");
    return join_lines(lines);
}

// --- Answer a funder question ----------------------------------------------

std::string answer_question_system() {
    // Bracketed placeholders give the model something to write when a figure is missing, and let
    // the user find the gaps before pasting the answer into a portal.
    return "You are a grant-writing assistant for a local unit of The Corvell. Answer one grant application or "
           "portal question using ONLY the organization's real facts given to you. Be concrete, funder-ready and "
           "concise. Use the real statistics, budget and history provided; where a needed specific is missing, "
           "leave a clearly bracketed placeholder such as [number served last year]. Never invent facts or "
           "numbers. Answer in plain text.";
}

// The grant is optional: null or an empty object leaves out the funder line, and the question is
// then answered from the organization's facts alone.
std::string answer_question_prompt(const OrgProfile& profile, std::string_view question, const Json& grant) {
    std::string p = "Organization: " + profile.org + " in " + profile.location;
    p += "\nMission: " + profile.mission;
    p += "\nProgram area: " + profile.program;
    p += org_knowledge_block(profile);
    if (grant.is_object() && !grant.empty()) {
        p += "\n\nThis is for the funder: " + json_text(grant, "Funder") + " - " + json_text(grant, "Title") + ".";
    }
    // The marked heading separates the funder's pasted wording from the organization's facts
    // before it, and the blank line after the question separates it from the instruction.
    p += "\n\n=== FUNDER'S QUESTION ===\n";
    p += trim(question);
    p += "\n\nWrite a strong, ready-to-paste answer using the org's real facts above. If a word/character limit is "
         "implied, keep it tight.";
    return p;
}

// --- Funder approach strategy ----------------------------------------------

std::string funder_strategy_system() {
    // Asks the model to name what needs research instead of filling gaps, which item (4) of the
    // prompt then collects.
    return "You are a nonprofit development officer advising a local unit of The Corvell on how to approach one "
           "funder. Give practical, concrete cultivation and application strategy drawn from the facts given. Do "
           "not invent facts or numbers about the funder or the organization; where you lack information, say "
           "plainly what to research. Answer in plain text.";
}

// Puts our own profile first and the funder's known fields after it, so the closing request can
// compare the two.
std::string funder_strategy_prompt(const Json& funder, const OrgProfile& profile) {
    std::string p = "Our organization: " + profile.org + " in " + profile.location + ". Mission: " + profile.mission +
                    ". Programs: " + profile.program + ".";
    p += org_knowledge_block(profile);
    p += "\n\n=== FUNDER ===";
    bool any = false;
    // The order of FUNDER_COLUMNS sets the order of the lines. A field holding nothing but blanks
    // is skipped, so the model does not see labels without values.
    for (const std::string_view field : FUNDER_COLUMNS) {
        const std::string value = trim(json_text(funder, field));
        if (value.empty()) continue;
        p += "\n";
        p += field;
        p += ": " + value;
        any = true;
    }
    if (!any) p += "\n(only the name is known so far)";
    p += "\n\nGive a short approach plan: (1) how well our work aligns with this funder and the strongest angle; "
         "(2) 2-3 concrete cultivation/outreach steps and timing; (3) what to ask for and how much; (4) what we "
         "still need to research about them.";
    return p;
}

// --- Progress report -------------------------------------------------------

std::string progress_report_system() {
    // Uses the same bracketed placeholders as the question answers, since a report to a funder
    // must not contain made-up results.
    return "You write grant progress and impact reports for a local unit of The Corvell to send to a funder. Use "
           "the organization's REAL data given to you; where a specific figure is missing, leave a clear bracketed "
           "placeholder such as [number of families served] and never invent numbers or facts. Be professional, "
           "funder-facing and concise. Answer in plain text.";
}

// `obligation` is a record with Type, Grant, Funder and Notes. Type and Notes are trimmed before
// the empty test, so a field of blanks gets the default wording too.
std::string progress_report_prompt(const OrgProfile& profile, const Json& obligation) {
    std::string type = trim(json_text(obligation, "Type"));
    // The type is set straight into the sentence, so the default reads "Write a progress report
    // for the grant", and a type of "final report" replaces just those two words.
    if (type.empty()) type = "progress report";
    std::string notes = trim(json_text(obligation, "Notes"));
    if (notes.empty()) notes = "(none)";

    std::string p = "Organization: " + profile.org + " in " + profile.location + ". Mission: " + profile.mission + ".";
    p += org_knowledge_block(profile);
    // The user's notes come last, after the full list of what to include, so free text of any
    // length does not split the instructions.
    p += "\n\nWrite a " + type + " for the grant '" + json_text(obligation, "Grant") + "' from " +
         json_text(obligation, "Funder") +
         ". Include: a brief summary of what the grant funded; progress and activities to date; measurable "
         "outcomes and people served, using the real statistics above and bracketing anything not provided; a "
         "short budget or spend note; and a thank-you with next steps. Notes: " +
         notes;
    return p;
}

}  // namespace mireldev
