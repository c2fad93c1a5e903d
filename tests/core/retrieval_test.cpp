/*
 * Checks how funder text is fetched from Grants.gov or from a plain address and turned into
 * readable text. Two loopback servers play the opportunity API and the attachment host: a test
 * registers their replies, calls a fetch function, then compares the returned text, the log lines
 * and the requests the servers received. A route has to be registered before the call that needs
 * it. Log lines and request counts build up within a test, so the loops clear the log or note the
 * count first. The id and HTML helpers are called directly, without a server.
 */
#include "core/ai/retrieval.h"

#include "core/documents/document_text.h"
#include "core/documents/docx_writer.h"
#include "core/util/utf8.h"
#include "loopback_server.h"
#include "pdf_maker.h"

#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::LoopbackServer;
using testsupport::Reply;

namespace {

constexpr const char* kFetchPath = "/v1/api/fetchOpportunity";
const std::string kDownload = "/grantsws/rest/opportunity/att/download/";
const std::string kFixture361403 = "grantsgov/v1-fetchOpportunity-361403-with-pdf-attachment-redacted.json";
const std::string kFixture357305 = "grantsgov/TRIMMED-v1-fetchOpportunity-357305.json";

struct Log {
    std::vector<std::string> lines;
    // The returned function points at this Log, which must therefore outlive it. Each line arrives
    // as a view and is stored as a string, because the viewed characters may be gone after the
    // call.
    LogFn fn() {
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
};

Reply reply(std::string body, std::string type = "application/json", int status = 200) {
    Reply r;
    r.body = std::move(body);
    r.content_type = std::move(type);
    r.status = status;
    return r;
}

// `count` characters of plain words, no leading or trailing blank.
std::string words(std::size_t count, const std::string& seed = "funder") {
    std::string out;
    while (out.size() < count) out += seed + " guidelines require outcomes ";
    out.resize(count);
    // Replacing the blank instead of trimming it keeps the length exact: words(7) is cut to
    // "funder " and becomes "funderx". The count must be at least 1, since back() needs a
    // non-empty string.
    if (out.back() == ' ') out.back() = 'x';
    return out;
}

// A PDF whose extracted text, trimmed, is exactly `count` characters: lines of
// 99 characters and their line feeds (the last line up to 100), on one page.
std::string pdf_with_chars(std::size_t count) {
    std::string text = words(count, "pdf");
    std::vector<std::string> lines;
    // Each step covers 100 characters but writes 99, because the line feed is the hundredth. For
    // 1234 that makes 12 lines of 99 with their line feeds, 1200 in all, and a last line of 34.
    // For 6000 it makes 59 such lines and a last one of 100, which has no line feed to count.
    for (std::size_t at = 0; at < count; at += 100) {
        std::string line = text.substr(at, count - at <= 100 ? count - at : 99);
        // A blank at either end of a line would not survive extraction.
        if (line.front() == ' ') line.front() = 'x';
        if (line.back() == ' ') line.back() = 'x';
        lines.push_back(line);
    }
    return testsupport::make_pdf({lines});
}

std::string docx_with_text(const std::string& text) {
    DocxWriter w;
    w.add_paragraph(text);
    return w.to_bytes();
}

// A successful reply with a single folder and no synopsis, so that the attachment list is the only
// thing a test varies.
Json opportunity_with_attachments(const Json& attachments) {
    return {{"errorcode", 0},
            {"data",
             {{"id", 1},
              {"opportunityTitle", "T"},
              {"synopsisAttachmentFolders",
               Json::array({{{"folderType", "Full Announcement"}, {"synopsisAttachments", attachments}}})}}}};
}

// The id is Json rather than a number so that cases can pass 11, "13", "12a" or null.
Json att(const Json& id, const std::string& name) { return {{"id", id}, {"fileName", name}}; }

// GoogleTest builds a new fixture object for each test, so servers, session and log start fresh.
// The order of the members matters: hosts reads the addresses of api and files while it is being
// initialised, so both have to be declared above it.
class Retrieval : public ::testing::Test {
protected:
    LoopbackServer api;
    LoopbackServer files;  // the attachment host, a separate setting
    // The attachment address ends in a slash and kDownload begins with one, so the two must be
    // joined with a single slash for the routes in the tests to match.
    Json hosts = {{"grants_gov_api", api.base_url()}, {"grants_gov_attachments", files.base_url() + "/"}};
    std::unique_ptr<HttpSession> session = new_session();
    Log log;

    // Counts requests, not successes: an attachment answered with 404 is included.
    std::size_t downloads() const {
        std::size_t n = 0;
        for (const auto& r : files.requests()) n += r.path.starts_with(kDownload) ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST(RetrievalIds, OpportunityIdComesFromTheNotes) {
    struct Case {
        Json grant;
        std::string id;
    };
    // The id runs from "id=" to the next semicolon or the end of the notes, and blanks around it
    // are dropped. It need not be a number or stand first. Null or absent notes, and a row that is
    // not an object, give an empty id rather than an exception.
    const std::vector<Case> cases = {
        {{{"Notes", "id=361403; Opp #HHS-2026-ACL-AOD-DFLA-0025"}}, "361403"},
        {{{"Notes", "id=ABC; Opp #1"}}, "ABC"},
        {{{"Notes", "id= 77 "}}, "77"},
        {{{"Notes", "Closes soon; id=9"}}, "9"},
        {{{"Notes", "no opportunity id here"}}, ""},
        {{{"Notes", nullptr}}, ""},
        {{{"Title", "no notes"}}, ""},
        {Json::array(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grant.dump());
        EXPECT_EQ(_grants_opp_id(c.grant), c.id);
    }
}

TEST_F(Retrieval, DetailsFromTheRecordedOpportunityWithHtmlBecomeOneLine) {
    api.route_fixture("POST", kFetchPath, kFixture357305);
    const std::string text =
        fetch_opportunity_details(*session, {{"Notes", "id=357305; Opp #PAR-25-274"}}, log.fn(), hosts);
    // The pieces are separated by single blanks here, while the plain-text opportunity in the next
    // test keeps line feeds between them.
    EXPECT_EQ(text,
              "Feasibility Clinical Trials of Mind and Body Interventions The goal of this notice of funding "
              "opportunity (NOFO) is to support feasibility trials of complementary and integrative health "
              "approaches. Eligibility: Other Eligible Applicants include the following: Nonprofits having a "
              "501(c)(3) status with the IRS, other than institutions of higher education; State governments.");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Fetched full opportunity details from Grants.gov."});
    const auto req = api.last_request();
    EXPECT_EQ(req.method, "POST");
    // The id goes out as a JSON string, not a number. Parsing the body first keeps the check
    // independent of spacing.
    EXPECT_EQ(Json::parse(req.body), Json({{"opportunityId", "357305"}}));
    EXPECT_EQ(req.header("Content-Type"), "application/json");
}

TEST_F(Retrieval, DetailsFromThePlainTextOpportunityKeepTheirLines) {
    api.route_fixture("POST", kFetchPath, kFixture361403);
    const std::string text = fetch_opportunity_details(*session, {{"Notes", "id=361403; Opp #X"}}, log.fn(), hosts);
    EXPECT_TRUE(
        text.starts_with("Expanding Financial Literacy and Empowerment: Increasing Awareness and Use of ABLE "
                         "Accounts for Americans with Disabilities\nThis grant is funded under"));
    EXPECT_NE(text.find("\nEligibility: SEC. 162. of the DD Act"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\nAward ceiling: 1200000"));
}

TEST_F(Retrieval, DetailsLeaveOutEmptyPiecesWriteNumbersPlainlyAndCut) {
    struct Case {
        Json synopsis;
        std::string expected;
    };
    const std::string long_desc = words(7000);
    // Empty strings and nulls leave neither a label nor a blank line behind, and a null synopsis
    // leaves the title alone. In the long case "Title" and its line feed take 6 of the 6000
    // characters, so 5994 of the 7000 in the description remain.
    const std::vector<Case> cases = {
        {{{"synopsisDesc", "Desc."}, {"applicantEligibilityDesc", ""}, {"awardCeiling", nullptr}}, "Title\nDesc."},
        {{{"synopsisDesc", ""}, {"awardCeiling", 150000}}, "Title\nAward ceiling: 150000"},
        {{{"awardCeiling", 250000.0}}, "Title\nAward ceiling: 250000"},
        {{{"synopsisDesc", long_desc}}, utf8_left("Title\n" + long_desc, 6000)},
        {nullptr, "Title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.synopsis.dump().substr(0, 80));
        api.route("POST", kFetchPath,
                  reply(Json({{"data", {{"opportunityTitle", "Title"}, {"synopsis", c.synopsis}}}}).dump()));
        EXPECT_EQ(fetch_opportunity_details(*session, {{"Notes", "id=1"}}, log.fn(), hosts), c.expected);
    }
}

TEST_F(Retrieval, DetailsFailuresLogOneLineAndGiveNothing) {
    const std::string line = "Could not fetch full details; drafting from summary only.";
    // A bad status, a body that is not JSON and one nested too deeply must all look the same to
    // the caller: an empty string and one fixed log line.
    const std::vector<std::pair<const char*, Reply>> cases = {
        {"status 500", reply("{}", "application/json", 500)},
        {"status 404", reply("not found", "text/plain", 404)},
        {"not JSON", reply("<html>maintenance</html>", "text/html")},
        // Copying `data` out of a reply this deep used to overflow the stack.
        {"nested 100,000 deep", reply(R"({"data": {"opportunityTitle": "T", "x": )" + std::string(100000, '[') +
                                      std::string(100000, ']') + "}}")},
    };
    for (const auto& [name, r] : cases) {
        SCOPED_TRACE(name);
        log.lines.clear();
        api.route("POST", kFetchPath, r);
        EXPECT_EQ(fetch_opportunity_details(*session, {{"Notes", "id=1"}}, log.fn(), hosts), "");
        EXPECT_EQ(log.lines, std::vector<std::string>{line});
    }
    log.lines.clear();
    // Only the API address is given, which is enough because the details come from that host
    // alone. Here the connection itself fails, whereas the cases above all receive a reply.
    const Json refused = {{"grants_gov_api", "http://127.0.0.1:" + std::to_string(testsupport::refused_port())}};
    EXPECT_EQ(fetch_opportunity_details(*session, {{"Notes", "id=1"}}, log.fn(), refused), "");
    EXPECT_EQ(log.lines, std::vector<std::string>{line});

    // Without an id: no request, no line.
    log.lines.clear();
    // The server has already counted the requests made by the loop, so the check compares with the
    // count so far and not with zero.
    const auto before = api.request_count();
    EXPECT_EQ(fetch_opportunity_details(*session, {{"Notes", "Opp #1"}}, log.fn(), hosts), "");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(api.request_count(), before);
}

TEST_F(Retrieval, FunderRfpDownloadsTheRecordedOpportunitysPdfFromTheAttachmentHost) {
    api.route_fixture("POST", kFetchPath, kFixture361403);
    const std::string pdf = pdf_with_chars(1234);
    files.route("GET", kDownload + "353418", reply(pdf, "application/pdf"));
    const std::string text = fetch_funder_rfp(*session, {{"Notes", "id=361403; Opp #X"}}, log.fn(), hosts);
    // The expected text comes from the same PDF reader, so this line checks the heading and the
    // trimming rather than extraction. The 1,234 in the log line confirms the length separately.
    EXPECT_EQ(text, "### hhs-2026-acl-aod-dfla-0025.pdf\n" + trim(read_text_from_bytes(pdf, ".pdf")));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Found 1 funder document(s) on Grants.gov; fetching the RFP...",
                                        "Fetched funder document: hhs-2026-acl-aod-dfla-0025.pdf (1,234 chars)."}));
    EXPECT_EQ(downloads(), 1u);
}

TEST_F(Retrieval, FunderRfpStopsOnceTheBudgetIsReached) {
    // A .pdf of 6,000 characters, a .xlsx, a .docx of 5,000 and a .txt.
    api.route("POST", kFetchPath,
              reply(opportunity_with_attachments(
                        Json::array({att(11, "a.pdf"), att(12, "b.xlsx"), att("13", " c.DOCX "), att(14, "d.txt")}))
                        .dump()));
    const std::string pdf = pdf_with_chars(6000);
    const std::string pdf_text = trim(read_text_from_bytes(pdf, ".pdf"));
    ASSERT_EQ(utf8_length(pdf_text), 6000u);
    const std::string docx_text = words(5000, "docx");
    files.route("GET", kDownload + "11", reply(pdf, "application/pdf"));
    files.route("GET", kDownload + "13", reply(docx_with_text(docx_text), "application/octet-stream"));
    // This document is available and long enough to be used, so its absence from the request list
    // shows that the budget ended the loop, not a failed download.
    files.route("GET", kDownload + "14", reply(words(500), "text/plain"));

    const std::string text = fetch_funder_rfp(*session, {{"Notes", "id=99"}}, log.fn(), hosts);
    // The first heading and text take 10 + 6000 characters, the gap 2 and the second heading 11,
    // which leaves room for 2977 of the 5000 docx characters. The cut is made on the joined text,
    // so headings use up budget too.
    EXPECT_EQ(text, utf8_left("### a.pdf\n" + pdf_text + "\n\n### c.DOCX\n" + docx_text, 9000));
    EXPECT_EQ(utf8_length(text), 9000u);
    // The .xlsx is not among the 3, while d.txt is counted although it is never requested. The
    // string id "13" is accepted, and " c.DOCX " is trimmed and recognised in capitals. The docx
    // is logged with 5,000 characters, its length before the cut.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Found 3 funder document(s) on Grants.gov; fetching the RFP...",
                                                   "Fetched funder document: a.pdf (6,000 chars).",
                                                   "Fetched funder document: c.DOCX (5,000 chars)."}));
    std::vector<std::string> paths;
    for (const auto& r : files.requests()) paths.push_back(r.path);
    EXPECT_EQ(paths, (std::vector<std::string>{kDownload + "11", kDownload + "13"}));
}

TEST_F(Retrieval, FunderRfpSkipsFailedShortAndUnfitAttachments) {
    // Three entries are dropped without a request: a name with no extension, an id containing a
    // letter and a null id. Of the three that are requested, one answers 404 and one holds 150
    // characters, too few to be used.
    api.route("POST", kFetchPath,
              reply(opportunity_with_attachments(
                        Json::array({att(1, "Guidelines"), att("12a", "form.pdf"), att(nullptr, "x.pdf"),
                                     att(2, "missing.pdf"), att(3, "short.txt"), att(4, "good.txt")}))
                        .dump()));
    files.route("GET", kDownload + "2", reply("gone", "text/plain", 404));
    files.route("GET", kDownload + "3", reply(words(150), "text/plain"));
    const std::string good = words(300, "good");
    files.route("GET", kDownload + "4", reply("  " + good + "\n\n", "text/plain"));

    const std::string text = fetch_funder_rfp(*session, {{"Notes", "id=5"}}, log.fn(), hosts);
    EXPECT_EQ(text, "### good.txt\n" + good);
    // The failed and the short attachment get no line of their own and do not stop the loop.
    // good.txt is logged as 300 characters because the blanks and line feeds around it are trimmed
    // before counting.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Found 3 funder document(s) on Grants.gov; fetching the RFP...",
                                                   "Fetched funder document: good.txt (300 chars)."}));
    EXPECT_EQ(downloads(), 3u);
}

TEST_F(Retrieval, FunderRfpWithAttachmentsThatGiveNoTextDoesNotFallBackToTheLink) {
    api.route("POST", kFetchPath, reply(opportunity_with_attachments(Json::array({att(7, "scan.pdf")})).dump()));
    files.route("GET", kDownload + "7", reply(testsupport::make_pdf({{}}), "application/pdf"));
    // This link would give 500 readable characters if it were tried. The single request counted
    // below therefore shows that an attachment of a usable kind rules the link out, even when no
    // text can be read from it.
    files.route("GET", "/rfp.pdf", reply(pdf_with_chars(500), "application/pdf"));
    const Json grant = {{"Notes", "id=5"}, {"Link", files.base_url() + "/rfp.pdf"}};
    EXPECT_EQ(fetch_funder_rfp(*session, grant, log.fn(), hosts), "");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Found 1 funder document(s) on Grants.gov; fetching the RFP..."});
    EXPECT_EQ(files.request_count(), 1u);
}

TEST_F(Retrieval, FunderRfpFallsBackToADocumentLink) {
    const std::string pdf = pdf_with_chars(2500);
    // The content type does not tell the kind, so it has to come from the address, where the
    // extension is in capitals and followed by a query string.
    files.route("GET", "/files/RFP.PDF", reply(pdf, "application/octet-stream"));
    // The page holds plenty of text, so its empty result comes from the link not being a document,
    // not from finding too little to read.
    files.route("GET", "/funder/page", reply("<html><body>" + words(3000) + "</body></html>", "text/html"));
    const std::string pdf_text = trim(read_text_from_bytes(pdf, ".pdf"));
    const std::string pdf_link = files.base_url() + "/files/RFP.PDF?download=1";

    struct Case {
        const char* name;
        Json grant;
        Reply opportunity;
        std::string expected;
    };
    // A failed opportunity request and a list without a usable attachment both lead on to the
    // link. Rows without Notes have no id to look up, so their Reply is left at its default. Text
    // from a link comes back bare, without the "###" heading that attachments get.
    const std::vector<Case> cases = {
        {"non-Grants.gov row with a document link", {{"Source", "State"}, {"Link", pdf_link}}, {}, pdf_text},
        {"opportunity request fails",
         {{"Notes", "id=5"}, {"Link", pdf_link}},
         reply("{}", "application/json", 503),
         pdf_text},
        {"opportunity reply not JSON",
         {{"Notes", "id=5"}, {"Link", pdf_link}},
         reply("<html/>", "text/html"),
         pdf_text},
        {"opportunity reply nested 100,000 deep",
         {{"Notes", "id=5"}, {"Link", pdf_link}},
         reply(R"({"data": )" + std::string(100000, '[') + std::string(100000, ']') + "}"),
         pdf_text},
        {"no attachment of a text kind",
         {{"Notes", "id=5"}, {"Link", pdf_link}},
         reply(opportunity_with_attachments(Json::array({att(1, "budget.xlsx")})).dump()),
         pdf_text},
        {"ordinary web page link", {{"Source", "State"}, {"Link", files.base_url() + "/funder/page"}}, {}, ""},
        {"no link at all", {{"Source", "State"}}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api.route("POST", kFetchPath, c.opportunity);
        log.lines.clear();
        const auto before = files.request_count();
        EXPECT_EQ(fetch_funder_rfp(*session, c.grant, log.fn(), hosts), c.expected);
        if (c.expected.empty()) {
            EXPECT_TRUE(log.lines.empty());
            EXPECT_EQ(files.request_count(), before);  // the page is never fetched
        } else {
            // Exactly one line is expected, so a failed opportunity request is not reported when
            // the link supplies the text.
            EXPECT_EQ(log.lines, std::vector<std::string>{"Fetched the funder's RFP from the web (2,500 chars)."});
            EXPECT_EQ(files.last_request().path, "/files/RFP.PDF");
            EXPECT_EQ(files.last_request().param("download"), "1");
        }
    }
}

TEST_F(Retrieval, RfpFromUrlDecidesTheKindFromTypeAddressOrContent) {
    // Served as text/plain in the first case, this page must still be recognised as HTML from its
    // content, although a comment comes before the tag and the tag is in capitals.
    const std::string page =
        "<!-- generated -->\n<HTML><head><title>Call</title><script>var secret = 1;</script>"
        "<style>p { color: red }</style></head><body><header>Site banner</header><nav>Menu"
        "</nav><main><h1>Guidelines</h1><p>  " +
        words(400) +
        "  </p><p>Deadline: May 1</p>"
        "</main><footer>Copyright</footer></body></HTML>";
    // The title, heading and paragraphs each keep a line, while script, style, header, nav and
    // footer disappear. That makes 4 + 10 + 400 + 15 characters and 3 line feeds, the 432 in the
    // log lines below.
    const std::string page_text = "Call\nGuidelines\n" + words(400) + "\nDeadline: May 1";
    const std::string long_text = words(12345, "long");
    const std::string docx_text = words(800, "word");
    const std::string pdf = pdf_with_chars(700);
    struct Case {
        const char* name;
        std::string path;
        Reply r;
        std::string expected;
        std::string line;
    };
    // The logged length is taken after trimming but before the cut, so 12,345 is reported while
    // 9000 characters come back. It counts characters, not bytes: the Latin-1 byte E9 becomes two
    // bytes in UTF-8 but adds one, giving 250 + 4 + 1 = 255. A short page and a damaged PDF share
    // one message, whereas a bad status is named.
    const std::vector<Case> cases = {
        {"text/plain page starting with an HTML element in capitals", "/guidelines", reply(page, "text/plain"),
         page_text, "Fetched the funder's RFP from the web (432 chars)."},
        {"html by content type", "/g", reply(page, "text/html; charset=utf-8"), page_text,
         "Fetched the funder's RFP from the web (432 chars)."},
        {"pdf by content type", "/download", reply(pdf, "application/pdf"), trim(read_text_from_bytes(pdf, ".pdf")),
         "Fetched the funder's RFP from the web (700 chars)."},
        {"docx by content type", "/get",
         reply(docx_with_text(docx_text), "application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
         docx_text, "Fetched the funder's RFP from the web (800 chars)."},
        {"docx by address", "/form.docx", reply(docx_with_text(docx_text), "application/octet-stream"), docx_text,
         "Fetched the funder's RFP from the web (800 chars)."},
        {"plain text cut to the budget", "/rfp.txt", reply("\n" + long_text + "\n", "text/plain"),
         utf8_left(long_text, 9000), "Fetched the funder's RFP from the web (12,345 chars)."},
        {"latin-1 text", "/latin", reply(std::string(250, 'a') + " caf\xE9", "text/plain; charset=ISO-8859-1"),
         std::string(250, 'a') + " caf\xC3\xA9", "Fetched the funder's RFP from the web (255 chars)."},
        {"150-character page", "/short", reply(words(150), "text/plain"), "",
         "Fetched the URL but found no readable RFP text there."},
        {"damaged pdf", "/broken.pdf", reply("%PDF-1.4 nothing else", "application/pdf"), "",
         "Fetched the URL but found no readable RFP text there."},
        {"status 404", "/gone", reply("not here", "text/plain", 404), "", "Could not fetch that RFP URL: HTTP 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.route("GET", c.path, c.r);
        log.lines.clear();
        EXPECT_EQ(fetch_rfp_from_url(*session, "  " + files.base_url() + c.path + "  ", log.fn()), c.expected);
        EXPECT_EQ(log.lines, std::vector<std::string>{c.line});
    }
}

TEST_F(Retrieval, RfpFromUrlAddressForms) {
    EXPECT_EQ(fetch_rfp_from_url(*session, "   ", log.fn()), "");
    EXPECT_TRUE(log.lines.empty());

    // Without a scheme the address is tried over https, which this plain
    // HTTP server cannot answer.
    const std::string hostport = "127.0.0.1:" + std::to_string(files.port());
    files.route("GET", "/rfp", reply(words(300), "text/plain"));
    EXPECT_EQ(fetch_rfp_from_url(*session, hostport + "/rfp", log.fn()), "");
    // Stops the test if there is no line, since the next check indexes the first one. Only the
    // start of the message is compared, as the rest depends on how the TLS attempt fails.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.lines[0].starts_with("Could not fetch that RFP URL: ")) << log.lines[0];
    EXPECT_EQ(files.request_count(), 0u);

    log.lines.clear();
    // The scheme has to be recognised in capitals. The https attempt above left the request count
    // at 0, so the 1 below belongs to this call.
    EXPECT_EQ(fetch_rfp_from_url(*session, "HTTP://" + hostport + "/rfp", log.fn()), words(300));
    EXPECT_EQ(files.request_count(), 1u);

    log.lines.clear();
    EXPECT_EQ(fetch_rfp_from_url(*session, "http://127.0.0.1:" + std::to_string(testsupport::refused_port()), log.fn()),
              "");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Could not fetch that RFP URL: connection refused"});
}

TEST(HtmlToText, DropsPageChromeAndSurvivesHostileNesting) {
    // Each stretch of text between tags gets its own trimmed line, even around an inline tag, so
    // the paragraph gives three lines. The empty list item gives none.
    EXPECT_EQ(_html_to_text("<p>a <b>bold</b> move</p><header>x</header><ul><li> one </li><li></li></ul>"),
              "a\nbold\nmove\none");
    EXPECT_EQ(_html_to_text("no tags &amp; entities"), "no tags & entities");

    // Loose real-world markup (unclosed list items and paragraphs, inline
    // SVG) is still parsed: the script is dropped and entities decoded.
    std::string loose = "<script>var x;</script><svg>";
    for (int i = 0; i < 3000; ++i) loose += "<path d='M0'/>";
    loose += "</svg><ul>";
    // Neither tag is closed, but HTML ends an open list item when the next one begins, so these
    // 3000 items are siblings and the tree stays shallow.
    for (int i = 0; i < 3000; ++i) loose += "<li><p>item &amp; ";
    loose += "</ul>";
    const std::string text = _html_to_text(loose);
    EXPECT_EQ(text.find("var x"), std::string::npos);
    EXPECT_TRUE(text.starts_with("item &\nitem &\n"));

    // Pathological nesting is not handed to the parser (it would take hours);
    // the text between its tags is taken instead.
    for (const char* open : {"<div>", "<span class='x'>", "<div/>", "<b>"}) {
        SCOPED_TRACE(open);
        std::string deep = "<html><script>var hidden;</script>";
        for (int i = 0; i < 50000; ++i) deep += open;
        deep += "bottom &amp; end";
        // The result shows which way the text was taken: the script's content is kept and &amp;
        // stays undecoded, where the parser would drop the one and decode the other.
        EXPECT_EQ(_html_to_text(deep), "var hidden;\nbottom &amp; end");
    }
}
