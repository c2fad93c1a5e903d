/*
 * Turns a grant row and the organisation's profile into a sectioned draft, and writes that draft,
 * or a model's free text, as a Word package or a text file. In the template path
 * build_template_draft fills a TemplateDraft, which template_docx or save_template_txt then
 * renders. In the model path the text arrives whole with its DraftMeta: ai_docx sorts its lines
 * into headings and paragraphs through draft_heading, while save_ai_txt copies it under a header.
 * The functions share only constants, so a call depends on nothing from an earlier one.
 */
#include "core/documents/draft_writers.h"

#include "core/documents/docx_writer.h"
#include "core/platform/platform.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"

namespace mireldev {

namespace {

#ifdef _WIN32
// Text is composed with "\n" throughout; this ending is put in only by with_platform_eol, just
// before a text file is written.
constexpr std::string_view kEol = "\r\n";
#else
constexpr std::string_view kEol = "\n";
#endif

// Opens the bold notice in write_header, telling the reader whether a model or the template
// produced the text.
constexpr std::string_view kAiTag = "AI-generated draft";
constexpr std::string_view kTemplateTag = "Template draft";

// Only an empty value counts as missing; one made of spaces is kept as it is.
std::string or_default(const std::string& value, std::string_view fallback) {
    return value.empty() ? std::string(fallback) : value;
}

// Removes runs of colons at the two ends and keeps inner ones: "::Budget: Year 1:" gives "Budget:
// Year 1".
std::string strip_colons(std::string_view s) {
    while (!s.empty() && s.front() == ':') s.remove_prefix(1);
    while (!s.empty() && s.back() == ':') s.remove_suffix(1);
    return std::string(s);
}

// Changes only the bytes a to z, so multi-byte UTF-8 characters pass through intact and the length
// stays the same; an accented letter keeps its case.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return out;
}

// The views point into the caller's text, which must outlive them. There is always at least one
// entry: "" gives one empty line, and "a\n" gives "a" and "".
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// "\n" (or a "\r\n" already in the text) becomes the platform's line ending.
std::string with_platform_eol(std::string_view text) {
    std::string out;
    // Leaves room for one extra byte per 16, since a line feed may grow to two bytes; text with
    // shorter lines still works, at the cost of a reallocation.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips the "\r" of a "\r\n" pair, because the "\n" that follows writes the whole ending;
        // keeping it would give "\r\r\n" on Windows. A lone "\r" is copied unchanged.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n') {
            out += kEol;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Turns the platform call's false result and error text into the exception the text savers
// promise. The Word savers don't pass through here; DocxWriter::save throws for them.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::string error;
    if (!platform::write_user_file(path, bytes, error)) {
        throw DocumentWriteError("Could not write " + utf8_path(path) + ": " + error);
    }
}

// Shared by both Word builders, so the two kinds of draft differ only in the tag. The portal line
// is left out when there is no link, and the closing empty paragraph separates the header from the
// body.
void write_header(DocxWriter& doc, const DraftMeta& meta, std::string_view tag) {
    doc.add_heading(meta.draft_type.empty() ? std::string("Grant Application Draft") : meta.draft_type + " Draft", 0);
    doc.add_paragraph({DocxRun{"Funder: " + meta.funder + "    |    Opportunity: " + meta.title, false, true}});
    doc.add_paragraph("Application deadline: " + meta.close);
    if (!meta.link.empty()) doc.add_paragraph("Portal / details: " + meta.link);
    doc.add_paragraph(
        {DocxRun{std::string(tag) + " - review, complete all [bracketed] items, verify every claim, and submit through "
                                    "the funder's official portal. This document was NOT submitted.",
                 true, false}});
    doc.add_paragraph();
}

DocxWriter template_docx(const TemplateDraft& draft) {
    DocxWriter doc;
    doc.set_title(draft.meta.title);
    write_header(doc, draft.meta, kTemplateTag);
    for (const auto& [heading, body] : draft.sections) {
        if (!heading.empty()) doc.add_heading(heading, 1);
        // Splitting first makes each line its own paragraph; passed whole, the body would be one
        // paragraph with line breaks inside. Blank lines in a body become empty paragraphs.
        for (auto line : split_lines(body)) doc.add_paragraph(line);
    }
    return doc;
}

DocxWriter ai_docx(const DraftMeta& meta, std::string_view text) {
    DocxWriter doc;
    doc.set_title(meta.title);
    write_header(doc, meta, kAiTag);
    // Works line by line on trimmed text, so indentation in the model's answer is lost, while its
    // blank lines are kept as empty paragraphs.
    for (auto raw : split_lines(text)) {
        const std::string line = trim(raw);
        if (line.empty()) {
            doc.add_paragraph();
        } else if (auto heading = draft_heading(line)) {
            doc.add_heading(*heading, 1);
        } else {
            doc.add_paragraph(line);
        }
    }
    return doc;
}

}  // namespace

std::optional<std::string> draft_heading(std::string_view raw) {
    const std::string line = trim(raw);
    if (line.empty()) return std::nullopt;
    // The key serves only for the comparison with KNOWN_HEADINGS, whose entries must therefore be
    // lower case and without colons at the ends.
    const std::string key = ascii_lower(strip_colons(line));
    bool known = false;
    for (auto h : KNOWN_HEADINGS) known = known || key == h;
    // "TIMELINE" matches by its key and needs no colon. "Our Team:" is unknown, but has 9
    // characters and ends with a colon, so it gives "Our Team". The colon counts towards the
    // length, so 44 characters pass and 45 don't. line.back() relies on the empty check above.
    if (known || (utf8_length(line) < 45 && line.back() == ':')) return strip_colons(line);
    return std::nullopt;
}

std::string draft_date_text(std::chrono::year_month_day day) {
    static constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                                 "May",       "June",     "July",     "August",
                                                                 "September", "October",  "November", "December"};
    const unsigned m = static_cast<unsigned>(day.month());
    const unsigned d = static_cast<unsigned>(day.day());
    // A std::chrono::month can hold a number outside 1 to 12; such a value prints "?" instead of
    // indexing past the table.
    std::string out(m >= 1 && m <= 12 ? kMonths[m - 1] : std::string_view("?"));
    out += ' ';
    if (d < 10) out += '0';
    out += std::to_string(d) + ", " + std::to_string(static_cast<int>(day.year()));
    return out;
}

TemplateDraft build_template_draft(const OrgProfile& profile, const Json& grant, std::chrono::year_month_day today,
                                   std::string_view draft_type) {
    const std::string date = draft_date_text(today);
    // The fallbacks are bracketed like the fixed blanks in the sections, so a profile field left
    // empty shows up in the draft as one more item to complete.
    const std::string org = or_default(profile.org, "[Your organization / Corps name]");
    const std::string ein = or_default(profile.ein, "[EIN / UEI]");
    const std::string loc = or_default(profile.location, "[City, State]");
    const std::string mission = or_default(profile.mission, "[One-sentence mission statement]");
    const std::string program = or_default(profile.program, "[Describe the program/project this grant funds]");
    const std::string amount = or_default(profile.amount, "[requested amount]");
    const std::string contact = or_default(profile.contact, "[Contact name, title, phone, email]");
    // The row's source stands in for a missing funder, and the bracketed blank is used only when
    // both are empty.
    std::string funder = json_text(grant, "Funder");
    if (funder.empty()) funder = json_text(grant, "Source");
    if (funder.empty()) funder = "[Funder name]";
    const std::string title = or_default(json_text(grant, "Title"), "[Opportunity title]");

    TemplateDraft draft;
    // The header gets the same funder and title as the sections, placeholders included, so the two
    // agree.
    draft.meta.funder = funder;
    draft.meta.title = title;
    // A row from the results table carries every column, so an empty date
    // is as good as a missing one.
    draft.meta.close = or_default(json_text(grant, "Close Date"), "N/A");
    draft.meta.link = json_text(grant, "Link");
    draft.meta.draft_type = std::string(draft_type);

    // The pairs from here to date_block are built before the type is chosen because more than one
    // draft type uses them; a change to one shows in each of those types.
    const std::pair<std::string, std::string> need{
        "Statement of Need", "Our community in " + loc +
                                 " faces significant need: [cite 1-2 local statistics with a source]. Demand has "
                                 "[increased] because [brief cause]."};
    const std::pair<std::string, std::string> project{
        "Project Description", program +
                                   " With this funding we will [specific activities], serving an estimated "
                                   "[# of people] over [time period]."};
    const std::pair<std::string, std::string> goals{
        "Goals & Measurable Outcomes",
        "By the end of the grant period we will: (1) [outcome with a number]; (2) [outcome]; (3) [outcome]. "
        "Tracked via [method]."};
    const std::pair<std::string, std::string> background{
        "Organizational Background",
        org +
            " is part of The Corvell, one of the nation's largest direct providers of social services. Locally we "
            "have [years] years of service. [Add 1-2 recent accomplishments.]"};
    const std::pair<std::string, std::string> budget{
        "Budget Summary", "Total project cost: [$ total]. Amount requested from " + funder + ": " + amount +
                              ". Other funding: [list]. Detailed budget available on request."};
    const std::pair<std::string, std::string> sustain{
        "Sustainability",
        "Beyond this grant, the program will be sustained through [donors, the Harvestbell campaign, other grants, "
        "in-kind partnerships]."};
    const std::pair<std::string, std::string> closing{
        "Closing", "Thank you for considering this request. Please contact " + contact +
                       ".\n\nWith gratitude,\n\n[Signature]\n" + contact + "\n" + org};
    // The empty heading keeps the block free of a heading. In Word it becomes five paragraphs:
    // date, blank, funder, "Re:" line and, from the final "\n", another blank.
    const std::pair<std::string, std::string> date_block{"", date + "\n\n" + funder + "\nRe: " + title + "\n"};

    auto& s = draft.sections;
    // The type is matched exactly, letter case included: "full proposal" would fall through to the
    // last branch.
    if (draft_type == "Full Proposal") {
        s = {date_block,
             {"Executive Summary", org + " (EIN/UEI: " + ein + ") in " + loc + " requests " + amount + " for " +
                                       program + " [one-paragraph overview of the need, approach, and outcomes]."},
             need,
             project,
             goals,
             {"Evaluation Plan",
              "We will measure success by [indicators], collected via [method] and reported "
              "[frequency]."},
             {"Timeline",
              "Months 1-3: [milestones]. Months 4-9: [milestones]. Months 10-12: [wrap-up and "
              "reporting]."},
             background,
             budget,
             sustain,
             closing};
    } else if (draft_type == "Budget Narrative") {
        // This line replaces the date block, so it carries the date itself. The requested amount
        // appears twice, as the TOTAL here and in the shared budget section.
        s = {{"", org + " - Budget Narrative for \"" + title + "\"  (" + date + ")"},
             {"Line-Item Budget",
              "Personnel: [$]\nFringe: [$]\nEquipment: [$]\nSupplies: [$]\nTravel: [$]\n"
              "Other: [$]\nIndirect: [$]\nTOTAL: " +
                  amount},
             {"Justification",
              "Personnel - [who and why]. Equipment - [what and why]. Supplies - [what]. Each line "
              "supports [the funded activity]. Do not invent figures; fill each [bracket] from "
              "your real budget."},
             budget,
             sustain};
    } else if (draft_type == "Cover Email") {
        // Uses none of the shared pairs: the subject line takes the place of the date block, no
        // date is printed, and the closing has its own wording.
        s = {{"", "Subject: " + org + " - request for \"" + title + "\""},
             {"", "Dear [Program Officer],"},
             {"Introduction", "I am [name], [title] at " + org + " (EIN/UEI: " + ein + ") in " + loc + ". " + mission},
             {"Our Request", "We respectfully request " + amount + " toward " + program + " This fits \"" + title +
                                 "\" because [one sentence on fit]."},
             {"Closing", "I'd welcome the chance to share our full application. Thank you.\n\n[Signature]\n" + contact +
                             "\n" + org}};
    } else {
        // Has the sections of the full proposal except the evaluation plan and timeline, with an
        // introduction in place of the executive summary.
        s = {date_block,
             {"Introduction", "On behalf of " + org + " (EIN/UEI: " + ein + ") in " + loc +
                                  ", I respectfully submit this Letter of Inquiry requesting " + amount + ". " +
                                  mission + " This request aligns with the goals of \"" + title + ".\""},
             need,
             project,
             goals,
             background,
             budget,
             sustain,
             closing};
    }
    return draft;
}

// Reads the local date at the moment of the call; use the overload with a date when the text must
// be repeatable.
TemplateDraft build_template_draft(const OrgProfile& profile, const Json& grant, std::string_view draft_type) {
    return build_template_draft(profile, grant, local_today(), draft_type);
}

// Goes through the same builder as save_template_docx, so served and saved drafts have the same
// content.
std::string template_docx_bytes(const TemplateDraft& draft) { return template_docx(draft).to_bytes(); }

std::string ai_docx_bytes(const DraftMeta& meta, std::string_view text) { return ai_docx(meta, text).to_bytes(); }

void save_template_docx(const std::filesystem::path& path, const TemplateDraft& draft) {
    template_docx(draft).save(path);
}

void save_ai_docx(const std::filesystem::path& path, const DraftMeta& meta, std::string_view text) {
    ai_docx(meta, text).save(path);
}

void save_template_txt(const std::filesystem::path& path, const TemplateDraft& draft) {
    const DraftMeta& m = draft.meta;
    std::vector<std::string> lines;
    lines.push_back(m.draft_type.empty() ? std::string("GRANT APPLICATION DRAFT")
                                         : ascii_upper(m.draft_type) + " DRAFT");
    lines.emplace_back(60, '=');
    lines.push_back("Funder: " + m.funder);
    lines.push_back("Opportunity: " + m.title);
    lines.push_back("Deadline: " + m.close);
    lines.push_back("Portal: " + m.link);
    lines.emplace_back();
    lines.emplace_back("*** DRAFT - complete [bracketed] items and submit via the official portal. NOT submitted. ***");
    lines.emplace_back();
    for (const auto& [heading, body] : draft.sections) {
        if (!heading.empty()) {
            lines.emplace_back();
            lines.push_back(ascii_upper(heading));
            // One dash per character rather than per byte, so the rule matches the heading's
            // width: "Goals & Measurable Outcomes" gets 27. Measuring the heading before
            // upper-casing is fine because ascii_upper keeps the length.
            lines.emplace_back(utf8_length(heading), '-');
        }
        lines.push_back(body);
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The line feed goes between entries, so none is added after the last body.
        if (i) text += '\n';
        text += lines[i];
    }
    // Converting the joined text, not the separate entries, also catches the line feeds inside the
    // bodies.
    write_file(path, with_platform_eol(text));
}

// The title is fixed, so meta.draft_type has no effect here, unlike in the Word form.
void save_ai_txt(const std::filesystem::path& path, const DraftMeta& meta, std::string_view text) {
    std::string out = "GRANT APPLICATION DRAFT (AI-generated)\n" + std::string(60, '=') + "\n";
    out += "Funder: " + meta.funder + "\n";
    out += "Opportunity: " + meta.title + "\n";
    out += "Deadline: " + meta.close + "\n";
    out += "Portal: " + meta.link + "\n\n";
    out +=
        "*** Review, verify every claim, complete [bracketed] items, submit via the official portal. NOT "
        "submitted. ***\n\n";
    // The model's text is added without trimming or heading detection; only its line endings
    // change, in the next step.
    out += text;
    write_file(path, with_platform_eol(out));
}

}  // namespace mireldev
