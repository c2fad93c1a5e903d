// The board report in both forms, read back: the Word package's paragraphs,
// tables and picture, the web page's text, and (where LibreOffice is
// installed) the Word file converted to PDF by a real office suite.
#include "core/documents/board_report.h"

#include "core/documents/docx_reader.h"
#include "docx_check.h"
#include "temp_home.h"
#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace mireldev;
using namespace mireldev::capital;
namespace fs = std::filesystem;

namespace {

// A 1 x 1 PNG.
const std::string kPng = std::string(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
    "c\xf8\xff\xff?\0\x05\xfe\x02\xfe\xa7\x35\x81\x84\0\0\0\0IEND\xae\x42\x60\x82",
    67);

// Builds a full report input from the default assumptions and a four-entry pipeline. The amounts
// add up to $1,370,000, so the average grant is $342,500; the weighted value is $150,000, which
// leaves $1,050,000 of the $1,200,000 target. Tests look for these figures in the report text, so
// changing an amount here changes the expected sentences too. Advice and chart are left unset for
// a test to add.
BoardReportContext default_context() {
    const CapitalAssumptions a = default_assumptions();
    const Json pipeline = Json::array({
        {{"Stage", "Awarded"}, {"Amount", "$50,000"}},
        {{"Stage", "Submitted"}, {"Amount", "100k"}},
        {{"Stage", "Interested"}, {"Amount", "1.2M"}},
        {{"Stage", "Declined"}, {"Amount", "$20,000"}},
    });
    // The same assumptions and pipeline feed the projection, the dashboard and the gap record, so
    // the tables and the status sentence describe one plan.
    const RevenueProjection proj = revenue_model(a, pipeline);
    BoardReportContext ctx;
    ctx.org = "Corvell Lakeside Division";
    ctx.date = "December 14, 2026";
    ctx.scenario = a.scenario;
    ctx.dash = dashboard(a, pipeline);
    ctx.rows = proj.rows;
    ctx.totals = proj.totals;
    ctx.gap = engine3_gap(a, pipeline);
    return ctx;
}

// Reads the saved file back through the application's own Word reader, one string per paragraph in
// document order, so a test can check both wording and sequence.
std::vector<std::string> paragraphs_of(const fs::path& path) { return read_docx_paragraphs(testsupport::slurp(path)); }

// Compares whole paragraphs, not substrings: a sentence with one extra space or word is not found.
bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Returns only the body part of the package, so counts made on it leave out the style definitions,
// which live in another part.
std::string document_xml(const fs::path& path) {
    return docxcheck::unzip(testsupport::slurp(path))["word/document.xml"];
}

// Moves on by one character after a hit, so overlapping matches count: "aa" occurs twice in "aaa".
// The markup strings searched for here cannot overlap themselves, so for them the result is the
// plain number of occurrences.
std::size_t count_of(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1)) ++n;
    return n;
}

}  // namespace

// Halves go to the even dollar: 2.5 gives $2 and 1234567.5 gives $1,234,568. Text counts only if
// the whole of it is a number, with blanks around it allowed, so " 42 " is read but "1,234" falls
// to $0 because of its comma. Null gives $0 as well, and -0.4 rounds to $0 without a minus sign.
TEST(BoardReport, MoneyFormat) {
    struct Case {
        Json in;
        const char* out;
    };
    for (const Case& c : {Case{1234567.4, "$1,234,567"}, Case{1234567.5, "$1,234,568"}, Case{2.5, "$2"},
                          Case{-1234, "$-1,234"}, Case{"1500.5", "$1,500"}, Case{" 42 ", "$42"}, Case{nullptr, "$0"},
                          Case{"words", "$0"}, Case{"1,234", "$0"}, Case{Json(), "$0"}, Case{-0.4, "$0"}}) {
        SCOPED_TRACE(c.in.dump());
        EXPECT_EQ(_m(c.in), c.out);
    }
}

// Only the dashboard is filled in, so the figures must come from it alone. They are the model's
// values rounded for print: a cumulative 25,610,496.9 becomes $25,610,497, and 9,394,066.9 over a
// base of 7,000,000 is growth of 0.342, shown as 34%. The whole ordered list is compared, so
// moving or relabelling an entry fails too.
TEST(BoardReport, KpisForTheDefaultsInOrder) {
    BoardReportContext ctx;
    ctx.dash = dashboard(default_assumptions());
    const auto kpis = _board_kpis(ctx);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Base-year total raised", "$7,000,000"},
        {"Year-1 projected capital", "$7,711,000"},
        {"Year-3 projected capital", "$9,394,067"},
        {"3-year cumulative new capital", "$25,610,497"},
        {"Recurring giving run-rate (Yr1 \u2192 Yr3)", "$1,058,304 \u2192 $1,164,308"},
        {"Active sustainer base (Yr3)", "3,790"},
        {"Funds to programs (Yr1)", "$6,400,130"},
        {"Growth vs. base year (Yr3)", "34%"},
    };
    EXPECT_EQ(kpis, expected);
}

// An upper-case line becomes a heading if it is at most 47 characters long: 47 times A passes, 48
// does not. Blanks around it are trimmed and the heading comes back in title case. "2026" has no
// letter, so it stays a paragraph although it holds no lower-case character either.
TEST(BoardReport, AdviceHeadings) {
    struct Case {
        std::string line;
        const char* heading;  // null: a paragraph
    };
    for (const Case& c : {Case{"EXECUTIVE SUMMARY", "Executive Summary"}, Case{"RECOMMENDATIONS", "Recommendations"},
                          Case{"  2026 PLAN  ", "2026 Plan"}, Case{"GRANTS (ENGINE 3) GAP", "Grants (Engine 3) Gap"},
                          Case{"2026", nullptr}, Case{std::string(48, 'A'), nullptr},
                          Case{"Executive Summary", nullptr}, Case{"", nullptr}}) {
        SCOPED_TRACE(c.line);
        const auto h = board_advice_heading(c.line);
        if (c.heading) {
            // Stops the case on an empty result, since the next line dereferences it.
            ASSERT_TRUE(h);
            EXPECT_EQ(*h, c.heading);
        } else {
            EXPECT_FALSE(h);
        }
    }
    EXPECT_TRUE(board_advice_heading(std::string(47, 'A')));
}

// Clears the organisation so that the fallback name "The Corvell" is printed, and gives advice
// with each sort of line: upper-case headings, plain text and a bare number. "12345" must stay a
// paragraph, which the later count of exactly two level-2 headings confirms.
TEST(BoardReport, WordVersionInDocumentOrder) {
    const fs::path home = testsupport::temp_home();
    BoardReportContext ctx = default_context();
    ctx.org.clear();
    ctx.advice = "EXECUTIVE SUMMARY\nThe plan is healthy.\n\n2026 PLAN\n12345\nMixed Case Line";
    const fs::path png = home / "chart.png";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the report reads it.
    std::ofstream(png, std::ios::binary) << kPng;
    ctx.chart_png = png;
    const fs::path out = home / "report.docx";
    save_board_report_docx(out, ctx);

    const std::string bytes = testsupport::slurp(out);
    docxcheck::check_structure(bytes);
    const auto paras = paragraphs_of(out);
    // Guards the fixed indexes below: a shorter document stops the test here instead of reading
    // past the end.
    ASSERT_GE(paras.size(), 5u);
    EXPECT_EQ(paras[0], "Capital Development \u2014 Board Report");
    EXPECT_EQ(paras[1], "The Corvell");
    EXPECT_EQ(paras[2], "December 14, 2026   \u2022   Scenario: Base");
    EXPECT_EQ(paras[3], "");
    EXPECT_EQ(paras[4], "Executive KPI Summary");
    EXPECT_TRUE(contains(paras,
                         "Status: GAP TO CLOSE.  Target $1,200,000; probability-weighted pipeline $150,000 "
                         "(of which $50,000 already awarded); gap $1,050,000."));
    EXPECT_TRUE(contains(paras,
                         "At the current average grant of $342,500, roughly 3 additional award(s) would close "
                         "the gap."));
    EXPECT_TRUE(contains(paras, "AI Capital Advisor \u2014 Analysis"));
    EXPECT_TRUE(contains(paras, "Executive Summary"));
    EXPECT_TRUE(contains(paras, "2026 Plan"));
    EXPECT_TRUE(contains(paras, "12345"));
    EXPECT_EQ(paras.back(),
              "Prepared with the Corvell Grant Finder & Capital Suite. Replace any sample assumptions with your "
              "Division's actuals before board use. Figures are projections, not commitments.");

    const std::string xml = document_xml(out);
    EXPECT_EQ(count_of(xml, "<w:tbl>"), 2u);
    EXPECT_EQ(count_of(xml, "w:val=\"LightGrid-Accent1\""), 2u) << "both tables in the named style";
    EXPECT_EQ(count_of(xml, "<w:drawing>"), 1u);
    // 6.2 inches in EMU.
    EXPECT_NE(xml.find("cx=\"5669280\""), std::string::npos);
    // Headings: the advice's upper-case lines at level 2, the others not.
    EXPECT_EQ(count_of(xml, "w:val=\"Heading2\""), 2u);
    EXPECT_NE(xml.find("TOTAL CAPITAL RAISED"), std::string::npos);
    EXPECT_NE(xml.find("<w:i/>"), std::string::npos);
}

// The optional parts are missing in three ways: the gap record is reset, the advice is only white
// space and the chart path names no file. Neither form may fail on that. The status line stays,
// with zeros for its amounts, while the advisor section and the picture disappear.
TEST(BoardReport, NoGapRecordNoAdviceNoChart) {
    const fs::path home = testsupport::temp_home();
    BoardReportContext ctx = default_context();
    ctx.gap.reset();
    ctx.advice = "   \n  ";
    ctx.chart_png = home / "removed.png";  // never written
    const fs::path docx = home / "r.docx";
    const fs::path html = home / "r.html";
    save_board_report_docx(docx, ctx);
    save_board_report_html(html, ctx);

    const auto paras = paragraphs_of(docx);
    EXPECT_TRUE(contains(paras,
                         "Status: GAP TO CLOSE.  Target $0; probability-weighted pipeline $0 (of which $0 "
                         "already awarded); gap $0."));
    for (const auto& p : paras) {
        EXPECT_EQ(p.find("additional award"), std::string::npos);
        EXPECT_EQ(p.find("Advisor"), std::string::npos);
    }
    EXPECT_EQ(document_xml(docx).find("<w:drawing>"), std::string::npos);

    const std::string page = testsupport::slurp(html);
    EXPECT_NE(page.find("<p><b>Status:</b> GAP TO CLOSE. Target $0; weighted pipeline $0 ($0 awarded); gap "
                        "<b>$0</b>.</p>"),
              std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("Advisor"), std::string::npos);
}

// The sentence depends on the unrounded figure: no value and exactly 0 hide it, but 0.4 shows it
// even though it prints as ~0. 3.07 prints as ~3.
TEST(BoardReport, AwardsSentenceOnlyWhenSomeAreNeeded) {
    for (const std::optional<double> needed : {std::optional<double>(), std::optional<double>(0.0),
                                               std::optional<double>(0.4), std::optional<double>(3.07)}) {
        BoardReportContext ctx = default_context();
        ctx.gap->awards_needed = needed;
        const std::string page = build_board_report_html(ctx);
        const bool shown = page.find("more award(s) close it.") != std::string::npos;
        EXPECT_EQ(shown, needed && *needed != 0.0);
        if (needed && *needed == 3.07) {
            EXPECT_NE(page.find("At avg grant $342,500, ~3 more"), std::string::npos);
        }
        if (needed && *needed == 0.4) {
            EXPECT_NE(page.find("~0 more"), std::string::npos);
        }
    }
}

// Organisation and advice carry markup characters, which must come out as entities, while the line
// break in the advice becomes a br tag. The chart is embedded as a base64 data URL, so the page
// does not need the PNG beside it.
TEST(BoardReport, WebPageEscapesAndInlinesTheChart) {
    const fs::path home = testsupport::temp_home();
    BoardReportContext ctx = default_context();
    ctx.org = "Smith & <Sons>";
    ctx.advice = "Use <b>bold</b> & \"quotes\"\nsecond line";
    const fs::path png = home / "chart.png";
    std::ofstream(png, std::ios::binary) << kPng;
    ctx.chart_png = png;
    const fs::path out = home / "report.html";
    // An existing file is replaced.
    std::ofstream(out) << "old";
    save_board_report_html(out, ctx);
    const std::string page = testsupport::slurp(out);

    // A match at position 0 means the page starts with the doctype, so nothing of the "old"
    // content is left in front of it.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<title>Capital Development - Board Report</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>Capital Development &mdash; Board Report</h1>"), std::string::npos);
    EXPECT_NE(page.find("<b>Smith &amp; &lt;Sons&gt;</b><br>December 14, 2026 &nbsp;&bull;&nbsp; Scenario: Base"),
              std::string::npos);
    EXPECT_NE(page.find("<h2>AI Capital Advisor - Analysis</h2>\n<p>Use &lt;b&gt;bold&lt;/b&gt; &amp; "
                        "&quot;quotes&quot;<br>second line</p>"),
              std::string::npos);
    EXPECT_NE(page.find("<img alt=\"projection chart\" style=\"max-width:100%;margin:16px 0\" "
                        "src=\"data:image/png;base64,iVBORw0KGgo"),
              std::string::npos);
    EXPECT_NE(page.find("<h2>Engine 3 &mdash; Grants &amp; Institutional</h2>"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"tot\"><td>TOTAL CAPITAL RAISED</td><td style=\"text-align:right\">$7,000,000"),
              std::string::npos);
    EXPECT_NE(page.find("<p class=\"note\">Prepared with the Corvell Grant Finder &amp; Capital Suite."),
              std::string::npos);
    EXPECT_EQ(page.find("src=\"http"), std::string::npos) << "no outside resources";
}

// The parent folders do not exist, and the writers are expected to report that rather than create
// them. A missing folder also fails for an administrator account, which a write-protected one
// might not.
TEST(BoardReport, UnwritableFolderIsReported) {
    const fs::path home = testsupport::temp_home();
    const BoardReportContext ctx = default_context();
    const fs::path missing = home / "no" / "such" / "folder";
    EXPECT_THROW(save_board_report_docx(missing / "r.docx", ctx), DocumentWriteError);
    EXPECT_THROW(save_board_report_html(missing / "r.html", ctx), DocumentWriteError);
}

// LibreOffice opens the Word version and its PDF holds every KPI value.
TEST(BoardReport, LibreOfficeConvertsTheWordVersionToPdf) {
    // The shell returns 0 only if both programs are found; otherwise the test is skipped, not
    // failed.
    if (std::system("command -v soffice >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "soffice or pdftotext is not installed (scripts/setup-deps installs both)";
    }
    const fs::path home = testsupport::temp_home();
    BoardReportContext ctx = default_context();
    ctx.advice = "EXECUTIVE SUMMARY\nOn course.";
    const fs::path docx = home / "board.docx";
    save_board_report_docx(docx, ctx);
    const std::string dir = home.string();
    // Runs inside the temporary folder, where soffice leaves board.pdf, and keeps its profile
    // there too, so a user's own office settings are not involved. After 180 seconds timeout ends
    // the process with a non-zero status, so a hang becomes a failure.
    const std::string convert = "cd '" + dir + "' && HOME='" + dir +
                                "' timeout 180 soffice --headless --norestore -env:UserInstallation=file://" + dir +
                                "/lo-profile --convert-to pdf board.docx >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    // soffice can exit with 0 without having written a file, so the PDF itself is checked.
    ASSERT_TRUE(fs::exists(home / "board.pdf"));
    const std::string extract = "pdftotext -layout '" + dir + "/board.pdf' '" + dir + "/board.txt'";
    ASSERT_EQ(std::system(extract.c_str()), 0);
    const std::string text = testsupport::slurp(home / "board.txt");
    // The expected values are computed from the same context, so this shows that they survive the
    // conversion, not that they are right; KpisForTheDefaultsInOrder pins the default figures.
    for (const auto& [label, value] : _board_kpis(ctx)) {
        EXPECT_NE(text.find(value), std::string::npos) << label << ": " << value;
    }
    // Narrow table cells may wrap a long label, so only its start is looked for.
    EXPECT_NE(text.find("TOTAL"), std::string::npos) << text;
    EXPECT_NE(text.find("GAP TO CLOSE"), std::string::npos) << text;
    EXPECT_NE(text.find("Executive Summary"), std::string::npos) << text;
}
