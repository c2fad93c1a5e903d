/*
 * Checks how grant drafts are built from templates and how template and model-written drafts are
 * saved as Word and plain text files. Template text comes from build_template_draft, which takes a
 * profile, a grant row and a date; model text is passed in as one string and split into lines,
 * some of which become headings. The Word tests build the expected list of styled paragraphs
 * themselves and compare it with the saved XML and with the reader's output. The text tests
 * compare the bytes of the file. Files go under the test's temporary home, and later saves reuse
 * the same names.
 */
#include "core/documents/draft_writers.h"

#include "core/documents/document_text.h"
#include "core/documents/docx_reader.h"
#include "docx_check.h"
#include "temp_home.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace mireldev;
using std::chrono::year_month_day;

namespace {

// The date is passed to the builder, so the expected text doesn't depend on the day the tests run.
// A single-digit day also shows the padding in March 05.
constexpr year_month_day kMarch5{std::chrono::year{2026}, std::chrono::March, std::chrono::day{5}};

// (style, text) of each body paragraph, read straight from the XML.
using Para = std::pair<std::string, std::string>;

// Reads only paragraphs directly under the body, so table cells are left out. The text of a
// paragraph's runs is joined, which hides where one run ends and the next begins.
std::vector<Para> styled_paragraphs(const std::string& docx) {
    auto parts = docxcheck::unzip(docx);
    pugi::xml_document doc;
    // Without parse_ws_pcdata, pugixml drops text nodes made only of whitespace, and a run holding
    // just spaces would read as empty.
    doc.load_string(parts["word/document.xml"].c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    std::vector<Para> out;
    for (auto p : doc.document_element().child("w:body").children("w:p")) {
        std::string text;
        for (auto t : p.select_nodes(".//w:t")) text += t.node().text().get();
        // A paragraph without a style needs no special case: pugixml returns empty nodes for
        // missing children, and their attribute value is an empty string.
        out.emplace_back(p.child("w:pPr").child("w:pStyle").attribute("w:val").value(), text);
    }
    return out;
}

// Binary mode keeps line endings as stored, which the check for carriage returns relies on. A file
// that can't be opened gives an empty string.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

// Builds the paragraphs expected above the body of both kinds of Word draft: title, funder line,
// deadline, an optional portal line, the notice and an empty separator. That makes six paragraphs
// with a link and five without. The tag is the start of the notice and tells template drafts from
// model drafts.
std::vector<Para> header(const DraftMeta& m, const std::string& tag) {
    std::vector<Para> h = {{"Title", m.draft_type.empty() ? "Grant Application Draft" : m.draft_type + " Draft"},
                           {"", "Funder: " + m.funder + "    |    Opportunity: " + m.title},
                           {"", "Application deadline: " + m.close}};
    if (!m.link.empty()) h.emplace_back("", "Portal / details: " + m.link);
    h.emplace_back("", tag +
                           " - review, complete all [bracketed] items, verify every claim, and submit through the "
                           "funder's official portal. This document was NOT submitted.");
    h.emplace_back("", "");
    return h;
}

// Drops the styles, because read_docx_paragraphs returns text alone.
std::vector<std::string> texts_of(const std::vector<Para>& paras) {
    std::vector<std::string> out;
    for (const auto& p : paras) out.push_back(p.second);
    return out;
}

// The mission ends with a full stop and the program doesn't. Templates insert both as they are,
// which is why the expected letter text reads "families With this funding".
OrgProfile profile() {
    OrgProfile p;
    p.org = "Rivertown Corps";
    p.ein = "12-3456789";
    p.location = "Rivertown, OH";
    p.contact = "Dana Lee";
    p.mission = "Serving neighbours in need.";
    p.program = "Our food pantry feeds families";
    p.amount = "$25,000";
    return p;
}

const Json kGrant = {{"Source", "Grants.gov"},
                     {"Title", "Community Food Security"},
                     {"Funder", "USDA"},
                     {"Close Date", "2026-05-01"},
                     {"Link", "https://www.grants.gov/search-results-detail/1"}};

}  // namespace

TEST(DraftWriters, HeadingRecognition) {
    struct Case {
        std::string line;
        std::optional<std::string> heading;
    };
    // Surrounding spaces and colons are stripped from an accepted heading, so "  ::Closing::  "
    // gives "Closing". A closing colon or all capitals can mark a heading, and "Timeline" passes
    // with neither, unlike "Goals & Outcomes". A colon inside the line isn't enough, and lines
    // with Markdown marks are refused. The two near-equal cases sit at 44 and 45 characters with
    // the colon counted: the first is accepted, the second isn't.
    const std::vector<Case> cases = {
        {"Statement of Need:", "Statement of Need"},
        {"GOALS AND MEASURABLE OUTCOMES", "GOALS AND MEASURABLE OUTCOMES"},
        {"Key partners:", "Key partners"},
        {"  ::Closing::  ", "Closing"},
        {"PART 2 - STRENGTHENED DRAFT", "PART 2 - STRENGTHENED DRAFT"},
        {"Part 1 - Critique:", "Part 1 - Critique"},
        {"Timeline", "Timeline"},
        {"This sentence is sixty characters long and ends in a colon :", std::nullopt},
        {"Subject: Request for support", std::nullopt},
        {"**Statement of Need**", std::nullopt},
        {"## Introduction", std::nullopt},
        {"Goals & Outcomes", std::nullopt},
        {"Forty-four characters exactly, with a colon:", "Forty-four characters exactly, with a colon"},
        {"Forty-five characters exactly, with a colon.:", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(draft_heading(c.line), c.heading);
    }
}

TEST(DraftWriters, TemplateDraftsRoundTripThroughWordAndText) {
    for (std::string_view type : {"Letter of Inquiry", "Full Proposal", "Budget Narrative", "Cover Email"}) {
        SCOPED_TRACE(std::string(type));
        const TemplateDraft draft = build_template_draft(profile(), kGrant, kMarch5, type);
        std::vector<Para> expected = header(draft.meta, "Template draft");
        // A section with an empty heading, such as the letter's date block, adds body paragraphs
        // but no heading paragraph.
        for (const auto& [heading, body] : draft.sections) {
            if (!heading.empty()) expected.emplace_back("Heading1", heading);
            std::size_t start = 0;
            // Each newline starts a new paragraph and empty pieces are kept. The body "March 05,
            // 2026\n\nUSDA\nRe: Community Food Security\n" gives five paragraphs, of which the
            // second and the last are empty. An empty body still gives one paragraph.
            for (;;) {
                const auto nl = body.find('\n', start);
                expected.emplace_back("", body.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
        }

        const auto path = testsupport::temp_home() / "draft.docx";
        // The path is the same for each draft type, so from the second round on this replaces the
        // previous file.
        save_template_docx(path, draft);
        const std::string bytes = file_bytes(path);
        docxcheck::check_structure(bytes);
        // The first comparison covers styles and text through the raw XML, the second covers text
        // through the project's own reader, so a mistake shared by writer and reader can still
        // show up.
        EXPECT_EQ(styled_paragraphs(bytes), expected);
        EXPECT_EQ(read_docx_paragraphs(bytes), texts_of(expected));

        const auto txt = testsupport::temp_home() / "draft.txt";
        save_template_txt(txt, draft);
        std::string upper(type);
        // The cast to unsigned char is needed because toupper has undefined behaviour for negative
        // values other than EOF, and char may be signed.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(read_text_from_file(txt).starts_with(upper + " DRAFT\n" + std::string(60, '=') + "\n"));
    }
}

TEST(DraftWriters, LetterOfInquiryTemplateContent) {
    // With the type left out, the builder falls back to the letter of inquiry.
    const TemplateDraft d = build_template_draft(profile(), kGrant, kMarch5);
    EXPECT_EQ(d.meta.draft_type, "Letter of Inquiry");
    EXPECT_EQ(d.meta.close, "2026-05-01");
    // Stops the test if the count is wrong, since the indexes up to 8 below would otherwise read
    // past the end.
    ASSERT_EQ(d.sections.size(), 9u);
    EXPECT_EQ(d.sections[0],
              (std::pair<std::string, std::string>{"", "March 05, 2026\n\nUSDA\nRe: Community Food Security\n"}));
    EXPECT_EQ(d.sections[1].second,
              "On behalf of Rivertown Corps (EIN/UEI: 12-3456789) in Rivertown, OH, I respectfully submit this Letter "
              "of Inquiry requesting $25,000. Serving neighbours in need. This request aligns with the goals of "
              "\"Community Food Security.\"");
    EXPECT_EQ(d.sections[3].second,
              "Our food pantry feeds families With this funding we will [specific activities], "
              "serving an estimated [# of people] over [time period].");
    EXPECT_EQ(d.sections[8], (std::pair<std::string, std::string>{
                                 "Closing",
                                 "Thank you for considering this request. Please contact Dana Lee.\n\nWith "
                                 "gratitude,\n\n[Signature]\nDana Lee\nRivertown Corps"}));

    const auto txt = testsupport::temp_home() / "loi.txt";
    save_template_txt(txt, d);
    const std::string text = file_bytes(txt);
    // Sections are separated by a blank line. The date block already ends in a newline, so two
    // blank lines come before INTRODUCTION. Headings are put in capitals and underlined to their
    // own length, 12 dashes here and 7 under CLOSING. The date block has no heading and so no
    // underline.
    EXPECT_TRUE(text.starts_with("LETTER OF INQUIRY DRAFT\n" + std::string(60, '=') +
                                 "\nFunder: USDA\nOpportunity: Community Food Security\nDeadline: 2026-05-01\n"
                                 "Portal: https://www.grants.gov/search-results-detail/1\n\n"
                                 "*** DRAFT - complete [bracketed] items and submit via the official portal. NOT "
                                 "submitted. ***\n\nMarch 05, 2026\n\nUSDA\nRe: Community Food Security\n\n\n"
                                 "INTRODUCTION\n------------\nOn behalf of"));
    EXPECT_TRUE(
        text.ends_with("\n\nCLOSING\n-------\nThank you for considering this request. Please contact Dana "
                       "Lee.\n\nWith gratitude,\n\n[Signature]\nDana Lee\nRivertown Corps"));
    // The file has bare newlines on every platform and doesn't start with a UTF-8 byte order mark.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
}

TEST(DraftWriters, TemplateFallsBackToBracketsSourceAndNA) {
    // The funder is present but empty, so the source takes its place. Only when both are lacking,
    // as in the empty grant further down, does the bracketed funder name appear.
    const Json grant = {{"Source", "Grants.gov"}, {"Funder", ""}};
    const TemplateDraft d = build_template_draft(OrgProfile{}, grant, kMarch5, "Cover Email");
    EXPECT_EQ(d.meta.funder, "Grants.gov");
    EXPECT_EQ(d.meta.title, "[Opportunity title]");
    EXPECT_EQ(d.meta.close, "N/A");
    EXPECT_EQ(d.meta.link, "");
    // A row taken from the results table has the key, but empty.
    EXPECT_EQ(build_template_draft(OrgProfile{}, Json{{"Title", "T"}, {"Close Date", ""}}, kMarch5).meta.close, "N/A");
    ASSERT_EQ(d.sections.size(), 5u);
    // Placeholders flow into the body as ordinary values: the missing title and organization name
    // show up inside the finished subject line.
    EXPECT_EQ(d.sections[0].second, "Subject: [Your organization / Corps name] - request for \"[Opportunity title]\"");
    EXPECT_EQ(d.sections[3], (std::pair<std::string, std::string>{
                                 "Our Request",
                                 "We respectfully request [requested amount] toward [Describe the "
                                 "program/project this grant funds] This fits \"[Opportunity title]\" "
                                 "because [one sentence on fit]."}));
    const TemplateDraft none = build_template_draft(OrgProfile{}, Json::object(), kMarch5, "Budget Narrative");
    EXPECT_EQ(none.meta.funder, "[Funder name]");
    EXPECT_EQ(none.sections[0].second,
              "[Your organization / Corps name] - Budget Narrative for \"[Opportunity title]\"  (March 05, 2026)");
    // Only the total comes from the profile's amount. The single cost lines keep a [$] placeholder
    // for the user to fill in.
    EXPECT_EQ(none.sections[1].second,
              "Personnel: [$]\nFringe: [$]\nEquipment: [$]\nSupplies: [$]\nTravel: [$]\n"
              "Other: [$]\nIndirect: [$]\nTOTAL: [requested amount]");
    EXPECT_EQ(draft_date_text(year_month_day{std::chrono::year{2026}, std::chrono::December, std::chrono::day{31}}),
              "December 31, 2026");
}

TEST(DraftWriters, ModelDraftWordDocumentStylesHeadingsAndKeepsEmptyLines) {
    // The values are funder, title, deadline, link and draft type. With the type empty, the
    // document title falls back to "Grant Application Draft", and with the link empty the header
    // has five paragraphs.
    const DraftMeta meta{"USDA", "Community Food Security", "N/A", "", ""};
    // The three newlines in a row stand for two empty lines, and both must survive as empty
    // paragraphs. The heading with spaces around it is trimmed, while the lines with Markdown
    // marks stay plain text with their marks.
    const std::string text =
        "Statement of Need:\nOur county's need is great.\n\n\n**Project Description**\n  GOALS AND MEASURABLE "
        "OUTCOMES  \nKey partners:\nSubject: Request for support\n## Timeline";
    const auto path = testsupport::temp_home() / "ai.docx";
    save_ai_docx(path, meta, text);
    const std::string bytes = file_bytes(path);
    docxcheck::check_structure(bytes);

    std::vector<Para> expected = header(meta, "AI-generated draft");
    const std::vector<Para> body = {{"Heading1", "Statement of Need"},
                                    {"", "Our county's need is great."},
                                    {"", ""},
                                    {"", ""},
                                    {"", "**Project Description**"},
                                    {"Heading1", "GOALS AND MEASURABLE OUTCOMES"},
                                    {"Heading1", "Key partners"},
                                    {"", "Subject: Request for support"},
                                    {"", "## Timeline"}};
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(styled_paragraphs(bytes), expected);
    EXPECT_EQ(read_docx_paragraphs(bytes), texts_of(expected));
    // No link: no portal line in the Word form.
    EXPECT_EQ(bytes.find("Portal / details"), std::string::npos);
    // The italic and bold header runs.
    const std::string xml = docxcheck::unzip(bytes)["word/document.xml"];
    // The paragraph comparison above doesn't see bold or italic, so the run properties are looked
    // up in the raw XML, right before the text they apply to.
    EXPECT_NE(xml.find("<w:i/></w:rPr><w:t xml:space=\"preserve\">Funder: USDA    |    Opportunity:"),
              std::string::npos);
    EXPECT_NE(xml.find("<w:b/></w:rPr><w:t xml:space=\"preserve\">AI-generated draft - review"), std::string::npos);
}

TEST(DraftWriters, ModelDraftTextFileKeepsTheTextAndAnEmptyPortalLine) {
    // The draft type is set here, yet the first line of the file stays the fixed "GRANT
    // APPLICATION DRAFT (AI-generated)". Only the Word form uses the type in its title.
    const DraftMeta meta{"USDA", "Community Food Security", "2026-05-01", "", "Full Proposal"};
    const auto path = testsupport::temp_home() / "ai.txt";
    // Unlike the Word form, the text form does no heading work: "PART 1 - CRITIQUE" gets no
    // underline. The text's own final newline is kept and none is added.
    save_ai_txt(path, meta, "PART 1 - CRITIQUE\n- weak need\n\u00e9t\u00e9\n");
    EXPECT_EQ(file_bytes(path), "GRANT APPLICATION DRAFT (AI-generated)\n" + std::string(60, '=') +
                                    "\nFunder: USDA\nOpportunity: Community Food Security\nDeadline: 2026-05-01\n"
                                    "Portal: \n\n*** Review, verify every claim, complete [bracketed] items, submit "
                                    "via the official portal. NOT submitted. ***\n\nPART 1 - CRITIQUE\n- weak need\n"
                                    "\u00e9t\u00e9\n");
}

TEST(DraftWriters, SaversReplaceFilesAndReportUnwritablePaths) {
    const auto dir = testsupport::temp_home();
    const DraftMeta meta{"F", "T", "N/A", "", ""};
    save_ai_txt(dir / "same.txt", meta, "first");
    save_ai_txt(dir / "same.txt", meta, "second");
    EXPECT_TRUE(file_bytes(dir / "same.txt").ends_with("second"));

    // The folder is never created, so each of the four savers has to fail when it opens its file.
    const auto missing = dir / "missing-folder" / "d.docx";
    const TemplateDraft draft = build_template_draft(OrgProfile{}, Json::object(), kMarch5);
    EXPECT_THROW(save_template_docx(missing, draft), DocumentWriteError);
    EXPECT_THROW(save_template_txt(dir / "missing-folder" / "d.txt", draft), DocumentWriteError);
    EXPECT_THROW(save_ai_docx(missing, meta, "x"), DocumentWriteError);
    EXPECT_THROW(save_ai_txt(dir / "missing-folder" / "d.txt", meta, "x"), DocumentWriteError);
    // A failed save must not create the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}
