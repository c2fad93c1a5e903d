/*
 * Supplies both sides of an in-application help chat: the text given to a language model, and
 * ready answers for when no model is used. For the model, mirel_system joins the persona, the
 * guide and the current state, while mirel_prompt turns the recent conversation and the new
 * question into one message. Without a model, offline_answer and is_offline_capable both go
 * through best_entry, which picks the FAQ entry that faq_scores rates highest. to_html is a
 * separate last step that turns plain answer text into simple HTML. Nothing here changes between
 * calls: the texts are constants and the FAQ table is built once, so the functions can be called
 * in any order.
 */
#include "core/assistant/assistant.h"

#include "core/pipeline/report.h"
#include "core/util/utf8.h"

namespace mireldev {

// The model's knowledge of the application: mirel_system sends this text whole, and rule 7 of
// MIREL_PERSONA confines answers to the features it names. A renamed button or tab therefore has
// to be changed here, and again in the FAQ answers, which repeat many of the same labels. The raw
// string needs its ~ delimiter because the text itself contains a parenthesis followed by a quote,
// as in "Printable Report (HTML)", which would end a plain raw string early.
const std::string_view APP_GUIDE =
    R"~(MirelDev is a Windows desktop application for Corvell grant and development work. Everything runs on the user's own computer. It has nine tabs, from left to right:

1. 🎯 Agent - the autonomous mode. The user describes a goal in plain English (for example "Find $50,000 for winter shelter operations in Illinois") and presses "Run Agent". The agent plans a search, searches every source, ranks the matches against the organization profile and adds its picks to the Pipeline. With "Auto-draft top:" above 0 it also writes drafts for the best concrete matches, as a "Letter of Inquiry" or a "Full Proposal", with "+ budget narrative" for a budget narrative as well; it asks for a folder and lists every draft on the Drafts tab. Its progress streams into the "Agent activity & results" box below.
2. 📊 Dashboard - the home base. KPI cards (tracked grants, open pipeline value, awarded, win rate, deadlines due within 14 days), a one-paragraph summary, two charts (pipeline by stage, funding), and a table of every dated deadline, coloured by urgency; double-clicking a row opens the funder's page. The "🚀 Getting Started" card ticks off five setup steps live. Buttons: "Refresh Dashboard", "Export Deadlines (.ics)" (a calendar file for Outlook or Google Calendar), "Printable Report (HTML)", "Improve a Draft with AI..." (an AI critique and rewrite of a draft file on disk), and "✨ What should I do next?" for AI next-action advice.
3. 🔎 Search - a keyword and an optional state, then "Search ALL Sources". Every result gets a Win % in the leftmost column and the list is sorted best bet first; hovering over the Win % shows the reasoning. Result buttons: "Add to Pipeline", "Open Portal", "Draft (Template)" (offline), "Draft with AI", "✨ Explain fit" and "Export Results to Excel". "❓ Answer a funder question with AI" answers a portal question from the Knowledge Base. Searches can be saved with "Save Search" and run again from the "Saved:" list. The "AI draft options" group holds the draft type, the "Funder questions" box, the funder-document attachment ("📎 Match funder application…" for a file, "🌐 From URL…" for a web address) and "✅ Compliance check" (a draft against the funder's requirements).
4. 📋 Pipeline - every grant being pursued. The Stage column moves Interested → Applying → Submitted → Awarded → Declined. Deadline cells are coloured by urgency (red overdue, orange within 14 days). Double-click a row (or "Details / Checklist") for the submission checklist and notes. "Export Pipeline to Excel" saves the table.
5. 📝 Drafts - every draft written, with its file path; double-click opens it. The compliance check is offered here too, and drafts can be removed from the list without deleting the file.
6. 💰 Capital Model - the capital campaign projection over three years and four revenue engines, with the grant pipeline feeding Engine 3. Every lever recalculates the table, chart and KPIs at once. Buttons: "Analyze capital plan with AI" (the AI Capital Advisor), "Save brief...", "Board Report (one-click)" (a Word report with a chart for the board), "Import from Excel..." (the companion workbook) and "🎯 Find grants to close the gap", which sends the agent after grants sized to the remaining gap.
7. 🤝 Funders - a light CRM: each funder's priorities, typical grant size, contact, relationship stage (Prospect → Cultivating → Applied → Current funder) and next cycle. Buttons: "Add funder", "Remove selected", "Import from pipeline" and "✨ AI: approach strategy" for the selected funder.
8. 🏆 Awards & Reporting - the obligations of awarded grants (reports, renewals, deliverables) with due dates and status. Buttons: "Add report/renewal", "Remove selected", "Add from Awarded grants" and "✨ AI: draft progress report". Marking a pipeline grant Awarded also offers to add its reporting obligation here.
9. ⚙ Settings - the organization profile, the Knowledge Base, the AI provider, dark mode, backup and restore, and the update check.

SETTINGS DETAIL (where most questions land):
- Profile fields: organization name, EIN, location, contact, mission, program need, default amount sought, years serving and annual budget. "Save Settings" keeps them.
- Knowledge Base: "Impact stats" and "Background / history". This is the single highest-value thing to fill in: with real numbers and history the AI writes complete drafts instead of leaving [bracketed] blanks.
- AI provider: Ollama on the office network is free and needs no key (the default). Groq and Google Gemini give free keys on their own sites. Anthropic Claude and OpenAI need paid keys. Any other OpenAI-compatible server (LM Studio, OpenRouter) works through its base address. Each provider remembers its own key; keys are kept in the computer's credential store, never in a file.
- "Backup All Data..." writes one file with all settings, the pipeline, funders and awards; "Restore From Backup..." reads it back.

KEYBOARD: Ctrl+F search, Ctrl+G agent, Ctrl+R printable report, F5 refresh the dashboard, F1 opens Mirel.

UPDATES: MirelDev checks for a newer version when it starts, and on demand with "Check for updates" in Settings. When one is out it offers to open the download page in the browser; it never downloads or installs anything itself. The user must close MirelDev before running the new installer.

DATA & SAFETY - say this plainly whenever it is relevant:
- MirelDev never submits an application anywhere. It prepares drafts and opens the funder's real portal; a person reviews, verifies and files.
- The AI never invents facts about the organization; anything it was not given comes back as a [bracketed] gap to fill in.
- Settings, pipeline and drafts live in the user's own folder (.corvell_grant_finder in the user's profile folder), not in the cloud.)~";

// Rule 5 speaks of the live state as being "below the guide" and rule 7 relies on the guide being
// present, so this wording depends on the order in which mirel_system puts the parts together.
const std::string_view MIREL_PERSONA =
    R"~(You are Mirel, the built-in assistant inside MirelDev.
You help Corvell staff and volunteers actually use this application to win grants: where things are, what to click, and what to do next.

How to answer:
1. Be brief and concrete: two or three short paragraphs at most, or a short numbered list. You are a help window, not a manual.
2. Give the exact click path, in the form "Settings ▸ Knowledge Base" or "the 🔎 Search tab ▸ Draft with AI", naming the real button text.
3. Lead with the answer, then the steps. Do not restate the question.
4. Assume no technical background: no jargon, no code, no markdown headers.
5. Use the live application state (below the guide) to be specific. Do not tell the user to repeat a step already done. When something is clearly the blocker (no AI provider, an empty Knowledge Base, an overdue deadline), say so first.
6. You may give grant-writing advice, but tie it back to the feature of the application that does the work.
7. Describe only features in the guide. When unsure, say so and suggest the Help button in the top-right corner. Never invent a button, tab, menu or setting.
8. Never claim that the application submits or files anything on the user's behalf.)~";

const std::array<std::string_view, 6> SUGGESTED = {
    "How do I get started?",
    "Which AI provider should I pick, and is one free?",
    "What is the Knowledge Base and why does it matter?",
    "How do I find grants my corps is eligible for?",
    "How do I write my first application?",
    "What should I do next?",
};

// The offline reply when no FAQ trigger occurs in the question, which includes a blank or absent
// question.
const std::string_view FALLBACK =
    R"~(I can help with anything in MirelDev: finding grants, writing drafts, the pipeline, deadlines, the Capital Model, or getting set up.

Right now I'm answering from my built-in guide, so I only know the common questions.

Choose an AI provider in Settings ▸ AI (Ollama, Google and Groq all have free options) and I can answer anything about the app. The Help button in the top-right corner also walks through the whole workflow.)~";

// Triggers must be written in lower case, because faq_scores lowers the question but not the
// triggers. They must not be empty either, since an empty trigger would match every question. The
// order of the entries matters: on equal scores the earlier one wins. The question "awarded"
// scores 3 here for the pipeline entry and 3 for the reporting entry through "award", so the
// pipeline answer is given.
const std::vector<FaqEntry>& FAQ() {
    // Built on the first call, with initialization that the language makes thread-safe, and kept
    // until the program ends, so the returned reference stays valid for callers.
    static const std::vector<FaqEntry> entries = {
        {{"provider", "api key", "apikey", "which ai", "free ai", "ollama", "groq", "gemini", "openai", "anthropic",
          "claude", "no key", "set up ai", "setup ai"},
         R"~(Pick your AI provider in Settings ▸ AI.

Free options:

• Ollama on the office network: no key at all. Best if IT has set it up.
• Google Gemini: a free key from Google AI Studio.
• Groq: a free key from the Groq console.

Paid options: Anthropic Claude or OpenAI, if your command already has a key.

Paste the key into the API key box and press Save Settings. Each provider remembers its own key.)~"},
        {{"knowledge base", "impact stats", "background", "blank", "bracket", "why does the draft", "incomplete draft",
          "placeholder"},
         R"~(The Knowledge Base is in Settings ▸ Knowledge Base: the 'Impact stats' and 'Background / history' boxes.

It is the most valuable thing to fill in. The AI never makes up facts about your corps, so anything it is not given comes out as a [bracketed] blank.

Real numbers (meals served, families housed, years in the community, budget) make drafts close to submission-ready. Fill it in once and every draft and answer uses it.)~"},
        {{"get started", "getting started", "begin", "first time", "new to", "where do i start", "how do i start",
          "setup", "set up"},
         R"~(Five steps, ticked off live by the Dashboard's '🚀 Getting Started' card:

1. Fill in your organization profile (Settings).
2. Fill in the Knowledge Base (Settings).
3. Choose an AI provider (Settings ▸ AI).
4. Run your first search or agent run.
5. Add a result to your pipeline.

Steps 1 to 3 take about ten minutes and unlock everything else.)~"},
        {{"search", "find grant", "find a grant", "look for", "eligible", "opportunit", "agent tab", "agent"},
         R"~(There are two ways to find grants:

• 🔎 Search: type a keyword, pick a state and press Search ALL Sources. The Win % in the left column ranks the best bets first; hover over it for the reasoning.
• 🎯 Agent: describe your goal in plain English and press Run Agent. It plans the search, runs every source, ranks the matches and can draft for the top ones.

Use the Agent to have it done for you, and Search when you know exactly what you want.)~"},
        {{"draft", "write", "application", "proposal", "letter of inquiry", "loi"},
         R"~(Select a result on the 🔎 Search tab and press Draft with AI.

It uses your profile and Knowledge Base, shows you a preview, and saves a Word document that is listed on the 📝 Drafts tab (double-click opens it).

For the best draft, fill in the Knowledge Base first and paste the funder's questions into the "Funder questions" box. MirelDev never submits anything: you review and file.)~"},
        {{"funder question", "answer a question", "portal question", "application question"},
         R"~(Use the Search tab's "❓ Answer a funder question with AI" button.

Paste the question exactly as the portal words it. The answer draws on your Knowledge Base and on the details of the result you have highlighted.

Check it before you copy it into the portal.)~"},
        {{"pipeline", "track", "stage", "status", "applying", "submitted", "awarded"},
         R"~(The 📋 Pipeline tab tracks every grant you pursue.

1. Select a search result and press Add to Pipeline.
2. Move it along the Stage column: Interested → Applying → Submitted → Awarded (or Declined).
3. Double-click a row for its details and the submission checklist.

Rows are coloured by deadline urgency, and the 📊 Dashboard totals it all up.)~"},
        {{"deadline", "due date", "calendar", "ics", "outlook", "remind", "overdue"},
         R"~(Deadlines are listed on the 📊 Dashboard's table; double-clicking a row opens the funder's page. Overdue and soon-due grants are highlighted, and MirelDev reminds you of them when it starts.

Export Deadlines (.ics) on the Dashboard gives a calendar file for Outlook or Google Calendar.)~"},
        {{"capital model", "capital campaign", "campaign", "projection", "board report", "funding gap",
          "close the gap"},
         R"~(The 💰 Capital Model tab turns your grant pipeline into a three-year campaign projection, with the pipeline as Engine 3.

• Analyze capital plan with AI: the AI Capital Advisor's brief.
• Board Report (one-click): a report with a chart for your council.
• 🎯 Find grants to close the gap: sends the agent after grants sized to the remaining gap.)~"},
        {{"funder crm", "funders tab", "relationship", "contact", "rfp"},
         R"~(The 🤝 Funders tab is a simple CRM: each funder's priorities, typical grant size, contact and relationship (Prospect → Cultivating → Applied → Current funder). Select one and press ✨ AI: approach strategy.

To make a draft match a funder's RFP, attach the document or its web address in the Search tab's AI draft options.)~"},
        {{"report", "obligation", "renewal", "compliance", "award", "post-award", "progress report"},
         R"~(The 🏆 Awards & Reporting tab handles life after the cheque arrives: reports, renewals and deliverables with due dates, and ✨ AI: draft progress report for the selected one.

The compliance check (on the Search and Drafts tabs) scores a draft file against the funder's requirements.)~"},
        {{"update", "new version", "upgrade", "install fail", "won't install", "install stuck", "installer"},
         R"~(MirelDev checks for updates when it starts (and with Check for updates in Settings), and offers to open the download page.

Close MirelDev before you run the installer: Windows cannot replace a running program, and the install can stall.

Your settings, pipeline and drafts are not touched by an update.)~"},
        {{"backup", "back up", "restore", "move to another", "new computer", "where is my data", "data stored",
          "my files"},
         R"~(Everything is stored in your own user folder (.corvell_grant_finder), nothing in the cloud.

To move to another computer:

1. Settings ▸ Backup All Data... writes one file (settings, pipeline, funders, awards).
2. Copy it to the new computer and install MirelDev there.
3. Settings ▸ Restore From Backup... reads it back.

Updating MirelDev never touches your data.)~"},
        {{"dark mode", "light mode", "theme", "colours", "colors"},
         R"~(Settings has a dark mode checkbox — tick it and the whole app switches immediately.)~"},
        {{"win %", "win probability", "score", "ranking", "sorted", "explain fit", "good fit", "best bet"},
         R"~(The Win % is MirelDev's estimate of your chances: eligibility, focus area, grant size and deadline.

Start at the top of the list and hover over a Win % for its reasoning. ✨ Explain fit gives a fuller read of one grant.)~"},
        {{"submit", "does it apply", "apply for me", "send application", "file it"},
         R"~(No. MirelDev never submits anything to anyone.

It finds grants, writes drafts and opens the funder's real portal. A person reviews, verifies and files.

The AI never invents facts about your corps; it leaves [bracketed] blanks for you to fill in.)~"},
    };
    return entries;
}

namespace {

// Compares with the ASCII white space characters directly instead of calling std::isspace, which
// is undefined for the negative char values that UTF-8 bytes can have. A non-ASCII space such as a
// no-break space does not count as blank.
bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Counts the steps from blank to non-blank, so repeated or surrounding blanks add nothing: "find a
// grant" gives 3 and an empty trigger gives 0. faq_scores uses the result as the weight of a
// phrase.
std::size_t word_count(std::string_view trigger) {
    std::size_t n = 0;
    bool in_word = false;
    for (char c : trigger) {
        const bool blank = is_blank_char(c);
        if (!blank && !in_word) ++n;
        // Must come after the test above, which needs the state left by the previous character.
        in_word = !blank;
    }
    return n;
}

// A trigger matches at the start of a word: the character before it must not
// be a lower-case ASCII letter or a digit. Only the left edge is tested, so
// "opportunit" matches "opportunities".
bool occurs_at_word_start(std::string_view text, std::string_view trigger) {
    // A hit inside a word does not end the search; it resumes one character further on. In "reset
    // up, set up" the trigger "set up" is refused at position 2, after an "e", and accepted at
    // position 10, after a space.
    for (std::size_t pos = text.find(trigger); pos != std::string_view::npos; pos = text.find(trigger, pos + 1)) {
        if (pos == 0) return true;
        const char before = text[pos - 1];
        // Testing lower-case letters is enough because faq_scores passes text that is already
        // lowered. This check keeps the short trigger "ics" from matching in "topics" while still
        // accepting it in ".ics". Punctuation and the bytes of non-ASCII letters count as word
        // edges.
        if (!((before >= 'a' && before <= 'z') || (before >= '0' && before <= '9'))) return true;
    }
    return false;
}

// The length of a list marker plus the white space after it at the start of
// `line`, or 0 when the line is not a list item.
std::size_t list_marker_length(std::string_view line) {
    // The bullet takes three bytes in UTF-8, so it is compared as a string and skipped by its size
    // rather than as one char.
    static constexpr std::string_view BULLET = "\u2022";
    std::size_t i = 0;
    if (line.starts_with(BULLET)) {
        i = BULLET.size();
    } else if (!line.empty() && (line[0] == '-' || line[0] == '*')) {
        i = 1;
    } else {
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        // Digits count as a marker only when "." or ")" follows them: "12) text" passes, while
        // "2024 was" and a line made only of digits do not. The bounds test has to come before
        // line[i] is read.
        if (i == 0 || i >= line.size() || (line[i] != '.' && line[i] != ')')) return 0;
        ++i;
    }
    // White space must follow the marker, which keeps ordinary text out of lists: "3.5 million",
    // "-5 degrees" and "*note*" all give 0, and so does a lone "-".
    if (i >= line.size() || !is_blank_char(line[i])) return 0;
    while (i < line.size() && is_blank_char(line[i])) ++i;
    // Counts bytes, not characters: "1. Fill" gives 3, and a bullet with one space gives 4.
    return i;
}

// Appends one block to `out`: a list when every line carries a marker, otherwise a paragraph. The
// lines are written as they are, so they must already be escaped and trimmed, as to_html does.
void emit_paragraph(const std::vector<std::string>& lines, std::string& out) {
    // Reached when blank lines follow one another or the text is empty; without it, `out` would
    // gain an empty list, since a loop over no lines leaves all_items true.
    if (lines.empty()) return;
    bool all_items = true;
    for (const auto& line : lines) {
        // One line without a marker makes the whole block a paragraph. That is why the FAQ answers
        // put a blank line between an introduction such as "Free options:" and its bullets;
        // directly above them, it would turn the bullets into plain lines.
        if (list_marker_length(line) == 0) {
            all_items = false;
            break;
        }
    }
    if (all_items) {
        out += "<ul style='margin:4px 0 4px 16px;padding-left:8px'>";
        for (const auto& line : lines) {
            out += "<li style='margin:2px 0'>";
            // The marker is cut off together with the white space after it, and the list element
            // draws its own. Numbered lines take the same path, so "1. Fill in" appears as a
            // bulleted "Fill in".
            out += std::string_view(line).substr(list_marker_length(line));
            out += "</li>";
        }
        out += "</ul>";
        return;
    }
    out += "<p style='margin:6px 0'>";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Placed before every line but the first, so the line breaks inside a paragraph are kept
        // and none trails at the end.
        if (i) out += "<br>";
        out += lines[i];
    }
    out += "</p>";
}

}  // namespace

// The order is fixed by the persona, which refers to the guide and to the state below it. The two
// headings mark where each part begins for the model.
std::string mirel_system(std::string_view state) {
    std::string out;
    out += MIREL_PERSONA;
    out += "\n--- APP GUIDE ---\n";
    out += APP_GUIDE;
    // With no state the heading is left out as well, so the model is not shown an empty section
    // that it is told to rely on.
    if (!state.empty()) {
        out += "\n--- THE USER'S APP RIGHT NOW ---\n";
        out += state;
    }
    return out;
}

// Builds the user message: up to `max_turns` earlier exchanges, oldest first, then the new
// question. With no usable history it is only "The user now asks:" and the question on the next
// line. A blank question is not refused here; it leaves that last line empty.
std::string mirel_prompt(const std::vector<Turn>& history, std::string_view question, std::size_t max_turns) {
    // Points into `history` to avoid copying the turns, which is fine because `history` is not
    // changed while the pointers are in use.
    std::vector<const Turn*> complete;
    for (const auto& turn : history) {
        // A turn that lacks a question or an answer, for example one still waiting for its reply,
        // is skipped. This happens before the limit is applied, so such turns do not use up
        // places.
        if (!trim(turn.q).empty() && !trim(turn.a).empty()) complete.push_back(&turn);
    }
    // Keeps the newest turns by erasing from the front: with 10 complete turns and a limit of 6,
    // the first 4 go. The size test is required, because with fewer turns than the limit the end
    // of the range would lie before begin(). A limit of 0 removes them all, and the history
    // heading is then omitted too.
    if (complete.size() > max_turns) complete.erase(complete.begin(), complete.end() - static_cast<long>(max_turns));
    std::vector<std::string> lines;
    if (!complete.empty()) {
        lines.emplace_back("Earlier in this conversation:");
        for (const Turn* turn : complete) {
            lines.push_back("User: " + trim(turn->q));
            lines.push_back("Mirel: " + trim(turn->a));
        }
        // An empty entry, which join turns into a blank line between the history and the new
        // question.
        lines.emplace_back();
    }
    lines.emplace_back("The user now asks:");
    lines.push_back(trim(question));
    return join(lines, "\n");
}

std::vector<int> faq_scores(std::string_view question) {
    const std::string text = ascii_lower(question);
    const auto& entries = FAQ();
    std::vector<int> scores(entries.size(), 0);
    // A blank question gets a zero for each entry, which best_entry reads as no match.
    if (trim(text).empty()) return scores;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::string_view trigger : entries[i].triggers) {
            // A trigger of n words is worth 2n + 1: 3 for one word, 5 for two, 7 for three, so a
            // specific phrase outweighs a single common word. Each trigger counts once however
            // often it occurs, but overlapping triggers add up: "progress report" earns 5 for the
            // phrase and 3 for "report", 8 in total.
            if (occurs_at_word_start(text, trigger)) scores[i] += static_cast<int>(word_count(trigger) * 2 + 1);
        }
    }
    return scores;
}

namespace {
// The single place where an entry is chosen, shared by offline_answer and is_offline_capable so
// that the two cannot disagree. Returns nullopt when no trigger matched.
std::optional<std::size_t> best_entry(std::string_view question) {
    const auto scores = faq_scores(question);
    std::optional<std::size_t> best;
    int best_score = 0;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        // The strict comparison does two jobs: starting from 0 it never selects an entry without a
        // match, and on a tie it keeps the entry that comes first in FAQ().
        if (scores[i] > best_score) {
            best_score = scores[i];
            best = i;
        }
    }
    return best;
}
}  // namespace

// An absent question is treated as an empty one and so gets FALLBACK. The chosen text is copied
// into a string that the caller owns.
std::string offline_answer(std::optional<std::string_view> question) {
    const auto best = best_entry(question.value_or(std::string_view{}));
    return std::string(best ? FAQ()[*best].answer : FALLBACK);
}

// True exactly when offline_answer would return an FAQ entry instead of FALLBACK for the same
// question.
bool is_offline_capable(std::string_view question) { return best_entry(question).has_value(); }

// Splits the text into lines, gathers consecutive non-blank ones into a paragraph and passes each
// paragraph to emit_paragraph. The only tags in the result are those added there or the empty
// paragraph returned at the end; markup in the text itself is shown as text.
std::string to_html(std::optional<std::string_view> text) {
    // Escaping has to come before any tag is added: done at the end it would escape the tags
    // written here, and left out it would let a "<" in an answer be read as markup.
    const std::string escaped = html_escape(trim(text.value_or(std::string_view{})));
    std::string out;
    std::vector<std::string> paragraph;
    std::size_t start = 0;
    // The "<=" gives an empty text one pass with an empty line, which emits nothing. After the
    // last line, `start` becomes size + 1 and the loop ends.
    while (start <= escaped.size()) {
        std::size_t end = escaped.find('\n', start);
        if (end == std::string::npos) end = escaped.size();
        // Trimming each line removes indentation, so the marker of an indented list item sits at
        // the start, where list_marker_length looks for it.
        std::string line = trim(std::string_view(escaped).substr(start, end - start));
        // A blank line (white space only) ends the paragraph.
        if (line.empty()) {
            emit_paragraph(paragraph, out);
            // Needed so that the lines just written are not written again with the next paragraph.
            paragraph.clear();
        } else {
            paragraph.push_back(std::move(line));
        }
        start = end + 1;
    }
    // The last paragraph has no blank line after it to trigger output in the loop, so it is
    // written here. A text of one paragraph is written only by this call.
    emit_paragraph(paragraph, out);
    // An absent or blank text still yields an element, so the result is never an empty string.
    return out.empty() ? "<p></p>" : out;
}

}  // namespace mireldev
