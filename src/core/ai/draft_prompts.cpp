/*
 * Assembles the system texts and prompts for three jobs: drafting grant content, reviewing a
 * draft, and checking a draft against requirements. draft_prompt does most of the work, joining
 * organization facts, the opportunity, the task and up to three optional parts in a fixed order,
 * with bracketed placeholders where the profile is empty. The instructions refer to sections by
 * marker wording and by position ("above", "below"), so texts, markers and order have to change
 * together. The functions keep no state, and sending the result is left to the caller.
 */
#include "core/ai/draft_prompts.h"

#include "core/util/utf8.h"

#include <vector>

namespace mireldev {

namespace {

// Only a truly empty value is replaced; one made of blanks is kept as it stands.
std::string or_default(const std::string& value, std::string_view fallback) {
    return value.empty() ? std::string(fallback) : value;
}

bool blank(std::string_view text) { return trim(text).empty(); }

// Matches the draft type by exact, case-sensitive text, so the literals here must stay equal to
// those in DRAFT_TYPES. "full proposal" in lower case would get the Letter of Inquiry task.
std::string task_text(std::string_view draft_type) {
    if (draft_type == "Full Proposal") {
        return "Write a Full Proposal with these headings, each on its own line, in this order: Executive Summary, "
               "Statement of Need, Project Description, Goals & Measurable Outcomes, Evaluation Plan, Timeline, "
               "Organizational Background, Budget Summary, Sustainability, Closing. Be specific and persuasive. "
               "Connect explicitly to the funder's priorities. Roughly 1000-1500 words. Plain text only.";
    }
    if (draft_type == "Budget Narrative") {
        return "Write a Budget Narrative: a line-item budget as a simple text table with categories such as "
               "Personnel, Fringe, Equipment, Supplies, Travel, Other and Indirect, whose total equals the amount "
               "requested, followed by a paragraph justifying each line. Use bracketed placeholders for any unit "
               "cost or quantity not given. Do not invent figures.";
    }
    if (draft_type == "Cover Email") {
        return "Write a short, warm cover email of 150-250 words to the funder's program officer to accompany the "
               "application. Put the subject line on the first line in the form Subject: followed by the subject. "
               "Then give a brief introduction of the organization, the specific request and amount, one sentence "
               "on why it fits this funder, and a courteous close with the contact's details. Plain text only.";
    }
    // No test for "Letter of Inquiry": it is the answer for whatever matched nothing above.
    return "Write a Letter of Inquiry with these headings, each on its own line, in this order: Introduction, "
           "Statement of Need, Project Description, Goals & Measurable Outcomes, Organizational Background, "
           "Budget Summary, Sustainability, Closing. Connect explicitly to the funder's priorities. "
           "Roughly 500-800 words. Plain text only.";
}

}  // namespace

std::string draft_system() {
    // ORGANIZATION KNOWLEDGE and FUNDER APPLICATION DOCUMENT repeat the wording of
    // MARKER_KNOWLEDGE and MARKER_FUNDER_DOCUMENT; the model finds the sections by these names.
    // Rewording a marker means rewording this text as well.
    return "You are an expert nonprofit grant writer for a local unit of The Corvell, writing honest, specific, "
           "fundable grant content. Never invent statistics, dollar amounts, dates or facts about the "
           "organization. The ORGANIZATION KNOWLEDGE section holds REAL facts supplied by the organization - its "
           "statistics, budget, years of service, impact numbers and accomplishments: use them directly and weave "
           "them into the writing, and never put a fact that was given to you in brackets. Only where a specific, "
           "verifiable fact is needed and was not given, insert a clearly bracketed placeholder such as [local "
           "food-insecurity rate and its source]. Fewer brackets, more real facts. If a FUNDER APPLICATION "
           "DOCUMENT is provided, it overrides the generic outline: mirror its required sections and headings in "
           "its order, answer every question it asks (restate the question, then answer it), and obey every "
           "stated word, character or page limit.";
}

// Collects the facts first and writes the heading afterwards, so a profile without knowledge does
// not produce a heading that promises real facts and has none below it.
std::string org_knowledge_block(const OrgProfile& profile) {
    std::vector<std::string> lines;
    if (!profile.years_serving.empty()) lines.push_back("Years serving locally: " + profile.years_serving);
    if (!profile.annual_budget.empty()) lines.push_back("Annual operating budget: " + profile.annual_budget);
    // The two free-text fields count as missing when they hold nothing but blanks, and are trimmed
    // before use; the two short fields above are tested for emptiness and copied as they are.
    if (!blank(profile.impact_stats)) {
        lines.push_back("Key statistics & impact (real - use these):\n" + trim(profile.impact_stats));
    }
    if (!blank(profile.background)) {
        lines.push_back("Background & accomplishments (real - use these):\n" + trim(profile.background));
    }
    if (lines.empty()) return {};
    // The first newline ends the line the caller wrote last, the second leaves a blank line. The
    // caller adds no separator, so a "" result leaves no gap.
    std::string out = "\n\n";
    out += MARKER_KNOWLEDGE;
    out += '\n';
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Newlines go between entries and not after the last, because draft_prompt opens its next
        // section with its own blank line.
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// The order of the sections is part of the meaning: the funder's document comes last and speaks of
// the task "above". Each optional part brings its own leading blank line, so leaving one out does
// not disturb the spacing. Details and requirements go in at full length; the funder's document is
// the one part cut here.
std::string draft_prompt(const OrgProfile& profile, const Json& grant, std::string_view details,
                         std::string_view draft_type, std::string_view requirements, std::string_view focus,
                         std::string_view funder_document) {
    const std::string focus_text = trim(focus);
    // The request falls back in two steps. A focus of " walk-in freezer " gives "walk-in freezer";
    // a blank focus with the program "Food pantry" gives "Food pantry"; with both empty,
    // or_default below puts in the bracketed placeholder.
    const std::string to_fund = !focus_text.empty() ? focus_text : profile.program;
    // The checks must run in this order, since `[]` on a const object needs a key that exists. A
    // null or numeric date counts as no deadline and is shown as N/A.
    const bool has_close = grant.is_object() && grant.contains("Close Date") && grant["Close Date"].is_string();

    std::string p = "Write grant content for this organization and opportunity.\n\n";
    p += MARKER_ORGANIZATION;
    // The brackets match the placeholder style the system text asks for, so a gap in the profile
    // reaches the model as a blank to keep and not as an empty line it might fill by itself.
    p += "\nName: " + or_default(profile.org, "[organization name]");
    p += "\nEIN/UEI: " + or_default(profile.ein, "[EIN/UEI]");
    p += "\nLocation: " + or_default(profile.location, "[city, state]");
    p += "\nMission: " + or_default(profile.mission, "[mission]");
    p += "\nProgram area: " + or_default(profile.program, "[program]");
    p += "\nTHIS REQUEST IS SPECIFICALLY TO FUND: " + or_default(to_fund, "[specific project or need to fund]");
    p += "\nAmount requested: " + or_default(profile.amount, "[amount]");
    p += "\nContact: " + or_default(profile.contact, "[contact]");
    p += org_knowledge_block(profile);

    p += "\n\n";
    p += MARKER_OPPORTUNITY;
    p += "\nTitle: " + json_text(grant, "Title");
    p += "\nFunder: " + json_text(grant, "Funder");
    p += "\nDeadline: " + (has_close ? json_text(grant, "Close Date") : std::string("N/A"));
    p += "\nDetails:\n";
    // Says outright that there is no description, so the heading is not followed by nothing.
    p += details.empty() ? std::string_view("(no extended description available)") : details;

    p += "\n\n";
    p += MARKER_TASK;
    p += '\n';
    p += task_text(draft_type);

    // Blanks alone do not open this part, but real requirements are added exactly as typed,
    // untrimmed.
    if (!blank(requirements)) {
        p += "\n\nThe funder requires the following - address each one explicitly and clearly:\n";
        p += requirements;
    }

    // Tests the focus itself and not `to_fund`: a request that fell back to the program area gets
    // no focus section, because its text would tell the model to turn away from the organization's
    // general programs.
    if (!focus_text.empty()) {
        p += "\n\n";
        p += MARKER_FOCUS;
        p += "\nThis application must ask for funding specifically for \"" + focus_text +
             "\". Every section - above all the Statement of Need, Project Description, Goals & Outcomes and "
             "Budget - must center on \"" +
             focus_text +
             "\", not on the organization's programs in general. Explain why this funder and this opportunity "
             "should pay for it. If the opportunity's stated purpose does not cover \"" +
             focus_text + "\", open the draft with one honest sentence flagging the weak fit instead of forcing it.";
    }

    // Trimmed before the cut below, so that leading blanks do not use up the character allowance.
    const std::string document = trim(funder_document);
    if (!document.empty()) {
        p += "\n\n";
        p += MARKER_FUNDER_DOCUMENT;
        p += "\nThe text below is the funder's own application form, RFP or guidelines, and it overrides the "
             "generic outline in the task above. Use its exact required sections and headings, in its order. "
             "Restate every question or prompt it asks and answer it directly from the organization's real data. "
             "Respect every word, character or page limit and every formatting instruction it gives. Speak to its "
             "stated evaluation or review criteria. Ignore boilerplate such as submission portals and cover sheets "
             "unless it asks for narrative content. Do not invent any fact to fill a field; bracket whatever is "
             "missing.\n---\n";
        // Text beyond PROMPT_FUNDER_DOCUMENT_CHARS is dropped from the end. The "---" lines show
        // the model where the funder's words start and stop.
        p += utf8_left(document, PROMPT_FUNDER_DOCUMENT_CHARS);
        p += "\n---";
    }
    return p;
}

// Repeats the placeholder rule because a rewrite is where a bracket could most easily turn into an
// invented figure; review_prompt states it once more for the second part.
std::string review_system() {
    return "You are a senior grant reviewer and editor who strengthens nonprofit proposals without inventing facts. "
           "You preserve every bracketed placeholder and never replace one with a fabricated figure.";
}

std::string review_prompt(std::string_view draft) {
    std::string p =
        "Review the grant draft below. Return TWO sections:\n\n"
        "PART 1 - CRITIQUE: a concise bulleted list of the biggest weaknesses.\n\n"
        "PART 2 - STRENGTHENED DRAFT: a full improved rewrite that keeps all bracketed placeholders intact.\n\n";
    p += MARKER_DRAFT;
    p += '\n';
    // A draft longer than PROMPT_DRAFT_CHARS loses its end, so the critique and the rewrite cover
    // just the part that was sent.
    p += utf8_left(draft, PROMPT_DRAFT_CHARS);
    return p;
}

// DRAFT and REQUIREMENTS point to the two marked sections of compliance_check_prompt. The Yes /
// Partial / Missing scale and the limit of three fixes are repeated at the end of that prompt and
// should agree with it.
std::string compliance_check_system() {
    return "You are a meticulous grant reviewer. Check the DRAFT against the funder's stated REQUIREMENTS and, for "
           "each requirement, report whether the draft addresses it as Yes / Partial / Missing with a one-line "
           "note. Then give an overall readiness score out of 100 and the top 3 fixes to make before submitting. "
           "Do not rewrite the draft, and answer in plain text.";
}

std::string compliance_check_prompt(std::string_view draft, std::string_view requirements) {
    std::string req = trim(requirements);
    // Without this the marker would stand above an empty section. The substitute tells the model
    // to work from usual expectations, so a check still gives a result when no requirements were
    // entered.
    if (req.empty()) {
        req =
            "(No explicit requirements were provided - infer the funder's likely requirements for this type of "
            "application and check against standard grant-proposal expectations.)";
    }
    std::string p(MARKER_REQUIREMENTS);
    p += '\n';
    // The requirements and the draft are cut separately, so a long draft cannot crowd the
    // requirements out.
    p += utf8_left(req, PROMPT_REQUIREMENTS_CHARS);
    p += "\n\n";
    p += MARKER_DRAFT;
    p += '\n';
    p += utf8_left(draft, PROMPT_DRAFT_CHARS);
    // The request is repeated after the draft, which may be long, so that the wanted output is the
    // last thing the model reads.
    p += "\n\nProduce: a REQUIREMENTS CHECKLIST (each item: Yes/Partial/Missing + note), an OVERALL READINESS score "
         "/100, and TOP FIXES (max 3).";
    return p;
}

}  // namespace mireldev
