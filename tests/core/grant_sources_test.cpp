/*
 * Runs the grant sources against a loopback HTTP server and compares the requests they send, the
 * rows they build and the log lines they write. A test usually sets up a Rig, routes a recorded or
 * handmade reply, calls a source with the Rig's session, log and hosts, then inspects the result.
 * Routes must be in place before the call, since an unrouted path answers 404. Later tests cover
 * failures common to the network sources, the leads that need no network, de-duplication, and the
 * combined run.
 */
#include "core/constants.h"
#include "core/sources/source_tables.h"
#include "core/sources/sources.h"
#include "loopback_server.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::LoopbackServer;
using testsupport::Reply;

namespace {

// A fixed date passed in place of the clock keeps the USAspending search period, and so its exact
// request body, the same on each run.
constexpr std::chrono::year_month_day TODAY{std::chrono::year(2026), std::chrono::June, std::chrono::day(15)};

// A loopback server standing in for every outside service, a session with
// short time-outs, and the log lines the sources wrote.
struct Rig {
    // The order of the members matters: the constructor needs a running server for its base URL,
    // and members are destroyed in reverse, so the session goes before the server it talks to.
    LoopbackServer server;
    Json hosts;
    std::unique_ptr<HttpSession> session = new_session();
    std::vector<std::string> lines;
    // The text is copied into a string because a string_view may not outlive the call. The lambda
    // holds this Rig's address, so a Rig is handed around by reference; a moved one would go on
    // logging into the old object.
    LogFn log = [this](std::string_view line) { lines.emplace_back(line); };

    Rig() {
        const std::string base = server.base_url();
        // Hosts that receive requests point at the loopback server, while those used only to build
        // links or text get names under .test, a reserved domain. The expected links can thus be
        // written out in full, although the server's port varies. GrantWatch uses one host for
        // both, so its expected link is built from base_url.
        hosts = {{"grants_gov_api", base},
                 {"grants_gov_site", "https://site.grants.test"},
                 {"usaspending_api", base},
                 {"usaspending_site", "https://site.usaspending.test"},
                 {"grantwatch", base},
                 {"propublica_api", base},
                 {"propublica_site", "https://site.propublica.test"},
                 {"web_search", "https://search.test"},
                 {"org_site", "https://org.test"}};
        // The second value is the wait for data. The failure cases are built around it: a reply
        // delayed by 3000 ms overruns this 1000 ms, whereas bytes sent 300 ms apart do not.
        session->set_timeouts(std::chrono::milliseconds(2000), std::chrono::milliseconds(1000));
    }

    // Takes a Json value, so it can serve only well-formed bodies; broken text goes through
    // body_reply instead.
    void route_json(const std::string& method, const std::string& path, const Json& body, int status = 200) {
        Reply r;
        r.status = status;
        r.body = body.dump();
        server.route(method, path, r);
    }
};

// The body is sent as given, whether or not it is valid JSON, and is labelled as JSON unless the
// caller passes another type. Listing pages therefore pass text/html.
Reply body_reply(std::string body, int status = 200, std::string type = "application/json") {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(type);
    return r;
}

Json fixture_json(const std::string& name) { return Json::parse(testsupport::fixture_text(name)); }

// Reads one field down the rows in their order, so a single comparison checks count, order and
// values together. A row without the key adds an empty string, which the de-duplication test
// relies on for its empty object.
std::vector<std::string> column(const GrantRows& rows, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(row_text(r, key));
    return out;
}

// These must equal the paths the sources add to their hosts. A mismatch would show up as an HTTP
// 404 line, since nothing would be routed there.
const char* const GRANTS_PATH = "/v1/api/search2";
const char* const USASPENDING_PATH = "/api/v2/search/spending_by_award/";
const char* const GRANTWATCH_PATH = "/grant-search";
const char* const PROPUBLICA_PATH = "/nonprofits/api/v2/search.json";

// The one request made to `path`; an empty record (and a failure) when
// there is none.
testsupport::RecordedRequest request_to(const std::vector<testsupport::RecordedRequest>& reqs,
                                        const std::string& path) {
    // Returns the first match only, so callers check the number of requests beforehand.
    // ADD_FAILURE does not stop the test, and the empty record then has an empty body, which
    // Json::parse rejects with an exception.
    const auto it = std::find_if(reqs.begin(), reqs.end(), [&](const auto& r) { return r.path == path; });
    if (it != reqs.end()) return *it;
    ADD_FAILURE() << "no request to " << path;
    return {};
}

// A listing page of our own: the headings the source reads (h3, h4) among
// others, with nested markup, repeats, short labels and padding.
const char* const LISTING_PAGE = R"(<!DOCTYPE html>
<html><head><title>Grant search</title>
<script>var x = "<h3>Not a heading inside a script</h3>";</script></head>
<body>
<nav><h3>Menu</h3><h4>Log in now</h4></nav>
<div class="results">
  <div class="grant"><h3><a href="/g/1"><span>Community Food Pantry</span> Equipment Grant</a></h3><p>Deadline 08/01/2026</div>
  <div class="grant"><h4>
      Youth Mentoring &amp; After-School Fund   </h4></div>
  <div class="grant"><h3>Community Food Pantry Equipment Grant</h3></div>
  <div class="grant"><h2>Level two heading is not read</h2><h5>Level five heading is not read</h5></div>
  <div class="grant"><h3>&nbsp;Senior Meals <em>on</em> Wheels Support&nbsp;</h3></div>
  <div class="grant"><h4>0123456789</h4><h4>0123456789A</h4></div>
  <section><div><div><h4><b><i>Rural Health Clinic Capacity Awards</i></b></h4></div></div></section>
</div>
</body></html>)";

}  // namespace

// ---- Grants.gov ---------------------------------------------------------

TEST(GrantsGov, PostsSearchAndBuildsRowsFromRecordedReply) {
    Rig rig;
    rig.server.route_fixture("POST", GRANTS_PATH, "grantsgov/v1-search2-food-security-posted-rows5.json");
    const GrantRows rows = src_grants_gov(*rig.session, "food pantry California", rig.log, rig.hosts);

    const auto req = rig.server.last_request();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, GRANTS_PATH);
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    // Compared as raw text, so the order of keys counts as well as their values. "rows" before
    // "oppStatuses" is not alphabetical, which means the body has to keep its keys in the order
    // they were added.
    EXPECT_EQ(req.body, R"({"keyword":"food pantry California","rows":15,"oppStatuses":"forecasted|posted"})");

    ASSERT_EQ(rows.size(), 5u);
    // make_row takes its values by position: source, title, funder, status, close date, link,
    // notes. The link joins the site host, not the API host, with the hit's id, and the same id is
    // repeated in the notes.
    EXPECT_EQ(rows[0], make_row("Grants.gov",
                                "Expanding Financial Literacy and Empowerment: Increasing Awareness and Use of ABLE "
                                "Accounts for Americans with Disabilities",
                                "Administration for Community Living", "Posted", "08/03/2026",
                                "https://site.grants.test/search-results-detail/361403",
                                "id=361403; Opp #HHS-2026-ACL-AOD-DFLA-0025"));
    EXPECT_EQ(rows[3]["Close Date"], "");  // the service's empty date is kept
    // The HTML entity stays as the service sent it. GrantWatch titles differ here, because they
    // come out of parsed HTML with entities decoded.
    EXPECT_EQ(rows[2]["Title"], "Freedom 250 Great American State Fair Initiative &ndash; Abu Dhabi");
    EXPECT_EQ(rig.lines, std::vector<std::string>{"Grants.gov: 5 federal opportunity(ies)."});
}

TEST(GrantsGov, TakesOnlyTheFirstFifteenHits) {
    Rig rig;
    // The older search answer is the same object as the newer one's "data".
    const Json legacy = fixture_json("grantsgov/legacy-search-forecasted-posted-25rows.json");
    // Guards the fixture: with 15 hits or fewer, the cap below would pass without being exercised.
    ASSERT_EQ(legacy["oppHits"].size(), 25u);
    rig.route_json("POST", GRANTS_PATH, Json{{"errorcode", 0}, {"msg", "Webservice Succeeds"}, {"data", legacy}});
    const GrantRows rows = src_grants_gov(*rig.session, "", rig.log, rig.hosts);
    ASSERT_EQ(rows.size(), 15u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row i must come from hit i, so the cap keeps the first 15 in the service's order and not
        // some other selection.
        EXPECT_EQ(rows[i]["Notes"], "id=" + legacy["oppHits"][i]["id"].get<std::string>() + "; Opp #" +
                                        legacy["oppHits"][i]["number"].get<std::string>());
    }
    EXPECT_EQ(rows[8]["Status"], "Forecasted");
    // The count in the line is that of the rows returned, 15, and not of the 25 hits received. The
    // empty query still sends a request here, unlike the sources covered by BlankQueryDoesNothing.
    EXPECT_EQ(rig.lines, std::vector<std::string>{"Grants.gov: 15 federal opportunity(ies)."});
}

TEST(GrantsGov, ReadsEnvelopedRecordingAndKeepsFieldsAsGiven) {
    Rig rig;
    // The recording keeps whole replies in a "pages" list, so one page already has the outer
    // envelope and can be served unchanged.
    const Json page = fixture_json("grantsgov/TRIMMED-v1-search2-energy-12hits-enveloped.json")["pages"][0];
    rig.route_json("POST", GRANTS_PATH, page);
    const GrantRows rows = src_grants_gov(*rig.session, "energy", rig.log, rig.hosts);
    ASSERT_EQ(rows.size(), 12u);
    // The trailing blank is deliberate: funder names are passed on untrimmed.
    EXPECT_EQ(rows[0]["Funder"], "Advanced Research Projects Agency Energy ");
    EXPECT_EQ(rows[3]["Close Date"], "08/19/2076");
    EXPECT_EQ(rig.lines, std::vector<std::string>{"Grants.gov: 12 federal opportunity(ies)."});
}

TEST(GrantsGov, HitFieldFallbacks) {
    struct Case {
        Json hit;
        GrantRow row;
    };
    const std::string home = "https://site.grants.test/";
    // A missing or null agency falls back to agencyCode, then to "Federal", but an empty agency
    // counts as given: "" with code HHS yields an empty funder. A missing or empty id leads to the
    // site's front page, and a numeric id such as 12345 is turned into text. Status words are
    // recased one by one, so "posted closed" becomes "Posted Closed" and "FORECASTED" becomes
    // "Forecasted".
    const Case cases[] = {
        {Json::object(), make_row("Grants.gov", "N/A", "Federal", "", "", home, "id=; Opp #N/A")},
        {{{"id", "1"}, {"agency", ""}, {"agencyCode", "HHS"}, {"title", "T"}},
         make_row("Grants.gov", "T", "", "", "", "https://site.grants.test/search-results-detail/1", "id=1; Opp #N/A")},
        {{{"id", ""}, {"agencyCode", "DOE-ID"}, {"oppStatus", "FORECASTED"}, {"number", "X-1"}},
         make_row("Grants.gov", "N/A", "DOE-ID", "Forecasted", "", home, "id=; Opp #X-1")},
        {{{"id", 12345}, {"oppStatus", "posted closed"}, {"closeDate", "12/01/2026"}, {"agency", nullptr}},
         make_row("Grants.gov", "N/A", "Federal", "Posted Closed", "12/01/2026",
                  "https://site.grants.test/search-results-detail/12345", "id=12345; Opp #N/A")},
    };
    for (const auto& c : cases) {
        // A fresh Rig for each case keeps its log and route apart from those of the case before.
        Rig rig;
        rig.route_json("POST", GRANTS_PATH, Json{{"errorcode", 0}, {"data", {{"oppHits", Json::array({c.hit})}}}});
        const GrantRows rows = src_grants_gov(*rig.session, "q", rig.log, rig.hosts);
        ASSERT_EQ(rows.size(), 1u) << c.hit.dump();
        EXPECT_EQ(rows[0], c.row) << c.hit.dump();
    }
}

TEST(GrantsGov, ErrorCodeAndEmptyReplies) {
    struct Case {
        std::string body;
        std::string line;
        std::size_t rows;
    };
    const std::string hit = R"([{"id":"1","title":"A grant"}])";
    // A null errorcode counts as success, just like 0. Any other code shown drops the hits even
    // when the reply carries some, and the line uses the service's message or "unknown" without
    // one. Missing or null data means zero hits, not an error; an oppHits of the wrong kind is a
    // different matter, covered by UnreadableBodies.
    const Case cases[] = {
        {R"({"errorcode":0,"data":{"oppHits":)" + hit + "}}", "Grants.gov: 1 federal opportunity(ies).", 1},
        {R"({"errorcode":null,"data":{"oppHits":)" + hit + "}}", "Grants.gov: 1 federal opportunity(ies).", 1},
        {R"({"errorcode":5,"data":{"oppHits":)" + hit + "}}", "Grants.gov: API error - unknown", 0},
        {testsupport::fixture_text("grantsgov/UNCONFIRMED-SHAPE-v1-search2-error-errorcode1.json"),
         "Grants.gov: API error - Webservice Failed: invalid request", 0},
        {R"({"errorcode":0,"data":null})", "Grants.gov: 0 federal opportunity(ies).", 0},
        {R"({"errorcode":0,"data":{"oppHits":null}})", "Grants.gov: 0 federal opportunity(ies).", 0},
        {R"({})", "Grants.gov: 0 federal opportunity(ies).", 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.server.route("POST", GRANTS_PATH, body_reply(c.body));
        const GrantRows rows = src_grants_gov(*rig.session, "q", rig.log, rig.hosts);
        EXPECT_EQ(rows.size(), c.rows) << c.body;
        EXPECT_EQ(rig.lines, std::vector<std::string>{c.line}) << c.body;
    }
}

// ---- USAspending ----------------------------------------------------------

TEST(Usaspending, PostsAwardSearchAndBuildsIntelRows) {
    Rig rig;
    rig.server.route_fixture("POST", USASPENDING_PATH, "usaspending/marin-spending-by-award-grants-p1.json");
    const GrantRows rows = src_usaspending(*rig.session, "food pantry", rig.log, rig.hosts, TODAY);

    const auto req = rig.server.last_request();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, USASPENDING_PATH);
    // The whole query is sent as one entry of the keywords list, not split into words. The period
    // starts 1095 days, three times 365, before TODAY. As it spans 29 February 2024, that lands on
    // 2023-06-16 and not on 2023-06-15.
    EXPECT_EQ(
        req.body,
        R"({"filters":{"award_type_codes":["02","03","04","05"],"keywords":["food pantry"],)"
        R"("time_period":[{"start_date":"2023-06-16","end_date":"2026-06-15"}]},)"
        R"("fields":["Award ID","Recipient Name","Awarding Agency","Award Amount","Start Date","End Date","Description"],)"
        R"("page":1,"limit":10,"sort":"Award Amount","order":"desc"})");

    ASSERT_EQ(rows.size(), 10u);
    // With no description to use, the title is made from the recipient. The amount is shown in
    // whole dollars with thousands separators, and the status marks the row as a past award, so it
    // can't be mistaken for an open grant.
    EXPECT_EQ(rows[0], make_row("USAspending (past award)", "Grant to COMMUNITY ACTION MARIN",
                                "Department of Health and Human Services", "Awarded (historical)", "2025-08-31",
                                "https://site.usaspending.test/award/ASST_NON_09CH011669_075",
                                "Intel: $31,949,723 to COMMUNITY ACTION MARIN - shows who funds this work"));
    EXPECT_EQ(rows[1]["Notes"], "Intel: $23,839,445 to MARIN COMMUNITY CLINIC - shows who funds this work");
    EXPECT_EQ(rig.lines, std::vector<std::string>{"USAspending: 10 past award(s) as prospecting intel."});
}

TEST(Usaspending, DescriptionTitlesEmptyResultsAndMissingFields) {
    Rig rig;
    rig.server.route_fixture("POST", USASPENDING_PATH,
                             "usaspending/tinyledger-contracts-boeing-description-enddate.json");
    GrantRows rows = src_usaspending(*rig.session, "aircraft", rig.log, rig.hosts, TODAY);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["Title"], "KC-X MODERNIZATION PROGRAM");
    EXPECT_EQ(rows[0]["Notes"], "Intel: $31,972,918,249 to THE BOEING COMPANY - shows who funds this work");

    // Routing the same path again replaces the earlier reply, so one Rig can serve three searches
    // in turn. Its log keeps growing meanwhile, which is why the check at the end expects three
    // lines.
    rig.server.route_fixture("POST", USASPENDING_PATH, "usaspending/tinyledger-empty-results.json");
    rows = src_usaspending(*rig.session, "aircraft", rig.log, rig.hosts, TODAY);
    EXPECT_TRUE(rows.empty());

    const std::string long_text(130, 'd');
    // Three thin awards: one with no fields, one with an empty description, one with a null
    // amount. An empty description counts as missing and gives "Grant to ACME", whereas Grants.gov
    // keeps an empty agency. The 130-character description is cut to 120.
    rig.route_json(
        "POST", USASPENDING_PATH,
        Json{{"results",
              Json::array({Json::object(),
                           {{"Description", ""}, {"Recipient Name", "ACME"}},
                           {{"Description", long_text}, {"Award Amount", nullptr}, {"generated_internal_id", ""}}})}});
    rows = src_usaspending(*rig.session, "aircraft", rig.log, rig.hosts, TODAY);
    ASSERT_EQ(rows.size(), 3u);
    // Without a recipient the title says "recipient", but the note leaves the name blank, hence
    // the two spaces after "to". A missing amount is shown as $0, and a missing id gives the bare
    // site link.
    EXPECT_EQ(rows[0], make_row("USAspending (past award)", "Grant to recipient", "", "Awarded (historical)", "",
                                "https://site.usaspending.test/", "Intel: $0 to  - shows who funds this work"));
    EXPECT_EQ(rows[1]["Title"], "Grant to ACME");
    EXPECT_EQ(rows[2]["Title"], std::string(120, 'd'));
    EXPECT_EQ(rig.lines, (std::vector<std::string>{"USAspending: 2 past award(s) as prospecting intel.",
                                                   "USAspending: 0 past award(s) as prospecting intel.",
                                                   "USAspending: 3 past award(s) as prospecting intel."}));
}

TEST(SourceContract, BlankQueryDoesNothing) {
    Rig rig;
    // A query of blanks counts as empty. Nothing is sent and nothing is logged, so a search by
    // state alone stays silent about these two sources.
    EXPECT_TRUE(src_usaspending(*rig.session, "   ", rig.log, rig.hosts, TODAY).empty());
    EXPECT_TRUE(src_propublica(*rig.session, "", rig.log, rig.hosts).empty());
    EXPECT_EQ(rig.server.request_count(), 0u);
    EXPECT_TRUE(rig.lines.empty());
}

// ---- GrantWatch -----------------------------------------------------------

TEST(GrantWatch, ReadsLevelThreeAndFourHeadingsOnce) {
    Rig rig;
    rig.server.route("GET", GRANTWATCH_PATH, body_reply(LISTING_PAGE, 200, "text/html"));
    const GrantRows rows = src_grantwatch(*rig.session, "food pantry California", rig.log, rig.hosts);

    const auto req = rig.server.last_request();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, GRANTWATCH_PATH);
    // param gives the decoded value, while the link checked further down holds the encoded form,
    // with + for blanks.
    EXPECT_EQ(req.param("search"), "food pantry California");

    // Titles need more than ten characters: "Log in now" and "0123456789" have exactly ten and
    // drop out, while "0123456789A" has eleven and stays. Headings of other levels and the text
    // inside the script are passed over, and the repeated pantry title appears once. Nested markup
    // is flattened, runs of blanks collapse to one, non-breaking spaces at the ends go, and &amp;
    // is decoded.
    EXPECT_EQ(column(rows, "Title"), (std::vector<std::string>{
                                         "Community Food Pantry Equipment Grant",
                                         "Youth Mentoring & After-School Fund",
                                         "Senior Meals on Wheels Support",
                                         "0123456789A",
                                         "Rural Health Clinic Capacity Awards",
                                     }));
    // Rows link to the search page itself. The first heading has its own address, /g/1, but the
    // source does not follow or report it.
    const std::string link = rig.server.base_url() + "/grant-search?search=food+pantry+California";
    EXPECT_EQ(rows[0], make_row("GrantWatch", "Community Food Pantry Equipment Grant", "", "Verify", "", link,
                                "Scraped listing - open link to confirm"));
    EXPECT_EQ(rig.lines, std::vector<std::string>{"GrantWatch: 5 listing(s)."});
}

TEST(GrantWatch, CapsRowsAndCutsLongTitlesByCharacter) {
    Rig rig;
    std::string page = "<html><body>";
    // 120 two-byte characters plus more: the cut keeps whole characters.
    std::string accented;
    for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";
    page += "<h3>" + accented + "</h3>";
    for (int i = 0; i < 30; ++i) page += "<h4>Listing number " + std::to_string(i) + "</h4>";
    page += "</body></html>";
    rig.server.route("GET", GRANTWATCH_PATH, body_reply(page, 200, "text/html"));
    const GrantRows rows = src_grantwatch(*rig.session, "q", rig.log, rig.hosts);
    // The page offers 31 headings, one accented and 30 numbered, and 15 are kept. The accented one
    // takes row 0, so row 14 holds "Listing number 13".
    ASSERT_EQ(rows.size(), MAX_PER_SOURCE);
    // Each é takes two bytes in UTF-8, so 120 characters are 240 bytes. Cutting at 120 bytes would
    // keep only 60 of them, and an odd byte limit would split one.
    EXPECT_EQ(rows[0]["Title"], accented.substr(0, 240));
    EXPECT_EQ(rows[14]["Title"], "Listing number 13");
    EXPECT_EQ(rig.lines, std::vector<std::string>{"GrantWatch: 15 listing(s)."});
}

TEST(GrantWatch, PageWithoutListingsSaysSo) {
    Rig rig;
    rig.server.route("GET", GRANTWATCH_PATH,
                     body_reply("<html><body><h3>Sign in</h3><p>Access denied</p></body></html>", 403, "text/html"));
    // The status is judged before the page is read, so the 403 is reported as such. The second
    // page arrives with status 200, but its only heading has five characters, which leads to the
    // other message.
    EXPECT_TRUE(src_grantwatch(*rig.session, "q", rig.log, rig.hosts).empty());
    rig.server.route("GET", GRANTWATCH_PATH, body_reply("<html><h3>Short</h3></html>", 200, "text/html"));
    EXPECT_TRUE(src_grantwatch(*rig.session, "q", rig.log, rig.hosts).empty());
    EXPECT_EQ(rig.lines, (std::vector<std::string>{"GrantWatch: unavailable (HTTP 403).",
                                                   "GrantWatch: no listings parsed (may block scraping)."}));
}

// ---- ProPublica -----------------------------------------------------------

TEST(ProPublica, SearchTextDropsFillerWords) {
    struct Case {
        std::string query;
        std::string text;
    };
    // Filler such as "grants", "for", "the" and "program" is removed, and the rest is put in lower
    // case with "foundation" added. "grant" and "funding" are not filler. The tutoring query ends
    // up with three words, without "mentoring". When nothing but filler is given, as in "The
    // Grants", the original words are used with their capitals.
    const Case cases[] = {
        {"grants for the food program", "food foundation"},
        {"grant funding", "grant funding foundation"},
        {"  Food Pantry  ", "food pantry foundation"},
        {"after school tutoring and mentoring support", "after school tutoring foundation"},
        {"The Grants", "The Grants foundation"},
    };
    for (const auto& c : cases) EXPECT_EQ(propublica_search_text(c.query), c.text) << c.query;
}

TEST(ProPublica, GetsSearchAndPutsGrantmakersFirst) {
    Rig rig;
    rig.server.route_fixture("GET", PROPUBLICA_PATH, "propublica/search-american-red-cross-11.json");
    const GrantRows rows = src_propublica(*rig.session, "American Red Cross", rig.log, rig.hosts);

    const auto req = rig.server.last_request();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.param("q"), "american red cross foundation");

    // Two trusts come ahead of the national organisation that the query names: grantmakers lead
    // the list whatever their names. OrderAndFieldFallbacks shows the rule on smaller data.
    EXPECT_EQ(column(rows, "Title"), (std::vector<std::string>{
                                         "Annie B Fritch Tr Uw Fbo Lehigh Chapter Of The American Red Cross",
                                         "Martha Steinbach Trust Fbo",
                                         "American National Red Cross",
                                         "881458 American Red Cross Club",
                                         "American Red Cross Overseas Association",
                                         "Haitian American Red Cross Corp",
                                         "Association Of American Red Cross Retirees",
                                         "Coalition Of American Red Cross Unions",
                                     }));
    // The organisation is both title and funder, since the row stands for a possible funder and
    // not for an open grant. For the same reason there is no close date.
    EXPECT_EQ(rows[2],
              make_row("ProPublica (funder research)", "American National Red Cross", "American National Red Cross",
                       "Research", "", "https://site.propublica.test/nonprofits/organizations/530196605",
                       "Potential funder to research - Washington, DC; view their 990 giving on ProPublica"));
    EXPECT_EQ(rig.lines, std::vector<std::string>{"ProPublica: 8 funder prospect(s) to research."});
}

TEST(ProPublica, OrderAndFieldFallbacks) {
    Rig rig;
    rig.route_json("GET", PROPUBLICA_PATH,
                   Json{{"organizations", Json::array({
                                              {{"name", "B"}, {"ntee_code", "B20"}, {"ein", 1}},
                                              {{"name", "T"}, {"ntee_code", "T20"}, {"ein", "2"}, {"state", "OH"}},
                                              {{"name", "N"}, {"ntee_code", nullptr}, {"city", "Dayton"}},
                                              {{"ntee_code", "t31"}, {"ein", ""}},
                                          })}});
    const GrantRows rows = src_propublica(*rig.session, "q", rig.log, rig.hosts);
    // An ntee_code starting with T, in either case, puts an organisation in the leading group, and
    // both groups keep the order of the reply. So B, T, N and the unnamed one with "t31" become T,
    // unnamed, B, N. A null code belongs to the second group.
    EXPECT_EQ(column(rows, "Title"), (std::vector<std::string>{"T", "(unnamed org)", "B", "N"}));
    EXPECT_EQ(rows[1]["Funder"], "");
    EXPECT_EQ(rows[1]["Link"], "https://site.propublica.test/nonprofits/");
    // With neither city nor state, the dash before the place goes too. With one of them, that one
    // stands alone without a comma, as in "OH" or "Dayton" below.
    EXPECT_EQ(rows[1]["Notes"], "Potential funder to research; view their 990 giving on ProPublica");
    EXPECT_EQ(rows[0]["Notes"], "Potential funder to research - OH; view their 990 giving on ProPublica");
    EXPECT_EQ(rows[3]["Notes"], "Potential funder to research - Dayton; view their 990 giving on ProPublica");
    EXPECT_EQ(rows[2]["Link"], "https://site.propublica.test/nonprofits/organizations/1");
}

TEST(ProPublica, NotFoundMeansNoMatchingFunders) {
    Rig rig;
    // The 404 status is passed explicitly, because this source takes it to mean that the search
    // matched nothing. The other network sources report it as unavailable.
    rig.server.route_fixture("GET", PROPUBLICA_PATH, "propublica/search-empty-404.json", 404);
    EXPECT_TRUE(src_propublica(*rig.session, "Zxqv Memorial Pancake", rig.log, rig.hosts).empty());
    EXPECT_EQ(rig.lines, std::vector<std::string>{"ProPublica: no matching funders."});
}

// ---- Failures shared by every network source --------------------------------

namespace {

// run takes the Rig when it is called, not when the entry is made, so changes a case makes to
// hosts, time-outs or routes take effect.
struct NetSource {
    std::string name;
    std::string method;
    std::string path;
    std::function<GrantRows(Rig&)> run;
};

// The order is part of the contract: UnreadableBodies pairs its expected lines with these entries
// by position, and WrongKindMidListKeepsRowsBuiltSoFar picks entries 0, 1 and 3. The name must
// equal the prefix the source writes in its log.
std::vector<NetSource> net_sources() {
    return {
        {"Grants.gov", "POST", GRANTS_PATH, [](Rig& r) { return src_grants_gov(*r.session, "q", r.log, r.hosts); }},
        {"USAspending", "POST", USASPENDING_PATH,
         [](Rig& r) { return src_usaspending(*r.session, "q", r.log, r.hosts, TODAY); }},
        {"GrantWatch", "GET", GRANTWATCH_PATH, [](Rig& r) { return src_grantwatch(*r.session, "q", r.log, r.hosts); }},
        {"ProPublica", "GET", PROPUBLICA_PATH, [](Rig& r) { return src_propublica(*r.session, "q", r.log, r.hosts); }},
    };
}

}  // namespace

TEST(SourceFailures, TransportFailuresAndErrorStatuses) {
    struct Case {
        std::string what;
        std::function<void(Rig&, const NetSource&)> arrange;
        std::string suffix;  // after "<source>: "
    };
    // arrange runs on a new Rig just before the source does, and may change routes, hosts or time
    // limits. Each case leads to one wording shared by the sources, so the expected line is only
    // the source's name plus the suffix.
    const Case cases[] = {
        {"500", [](Rig& r, const NetSource& s) { r.server.route(s.method, s.path, body_reply("{}", 500)); },
         "unavailable (HTTP 500)."},
        {"404", [](Rig&, const NetSource&) {}, "unavailable (HTTP 404)."},  // nothing routed
        {"no answer",
         [](Rig& r, const NetSource& s) {
             Reply slow = body_reply("{}");
             slow.delay = std::chrono::milliseconds(3000);
             r.server.route(s.method, s.path, slow);
         },
         "timed out."},
        {"trickle",
         [](Rig& r, const NetSource& s) {
             // A byte every 300 ms never trips the 1 s wait for data; the
             // request's total deadline ends it.
             Reply trickle = body_reply(std::string(500, ' ') + "{}");
             // The body has 502 bytes, so at this pace it would take about 150 seconds. The 1500
             // ms deadline set below is what ends the request.
             trickle.trickle = std::chrono::milliseconds(300);
             r.server.route(s.method, s.path, trickle);
             r.session->set_deadline(std::chrono::milliseconds(1500));
         },
         "timed out."},
        {"refused",
         [](Rig& r, const NetSource&) {
             const std::string dead = "http://127.0.0.1:" + std::to_string(testsupport::refused_port());
             // Redirects the hosts instead of the route, because a refused connection never
             // reaches a server. All four keys are changed, so the same case fits whichever source
             // is run.
             for (const char* name : {"grants_gov_api", "usaspending_api", "grantwatch", "propublica_api"})
                 r.hosts[name] = dead;
         },
         "unavailable (connection refused)."},
        {"50 MB",
         [](Rig& r, const NetSource& s) {
             // Serving 50 MB can take the loopback server more than the
             // rig's 1 s wait for data on a busy machine.
             r.session->set_timeouts(std::chrono::milliseconds(2000), std::chrono::milliseconds(30000));
             r.server.route(s.method, s.path, body_reply(std::string(50u * 1024u * 1024u, '[')));
         },
         "unavailable (response too large)."},
    };
    // Four sources and six cases, less the one skipped, make 23 runs. Each must return no rows and
    // write exactly one line, so a failure is neither thrown to the caller nor reported twice.
    for (const auto& source : net_sources()) {
        for (const auto& c : cases) {
            // ProPublica reads 404 as "no match" (tested on its own).
            if (source.name == "ProPublica" && c.what == "404") continue;
            Rig rig;
            c.arrange(rig, source);
            EXPECT_TRUE(source.run(rig).empty()) << source.name << " / " << c.what;
            EXPECT_EQ(rig.lines, std::vector<std::string>{source.name + ": " + c.suffix})
                << source.name << " / " << c.what;
        }
    }
}

TEST(SourceFailures, UnreadableBodies) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
    const std::string deep_json = std::string(200000, '[') + std::string(200000, ']');
    // Only the hits are nested too deeply; the envelope around them is what the Grants.gov source
    // expects. It must still refuse the reply rather than follow 200000 levels.
    const std::string deep_hits = R"({"errorcode":0,"data":{"oppHits":)" + deep_json + "}}";
    struct Case {
        std::string what;
        std::string body;
        std::vector<std::string> lines;  // per source: Grants.gov, USAspending, GrantWatch, ProPublica
    };
    const std::string none = "GrantWatch: no listings parsed (may block scraping).";
    // Grants.gov tells text that is not JSON apart from JSON of the wrong shape, while USAspending
    // and ProPublica use one wording for both. GrantWatch reads any body as a page, so its line is
    // the same in each case. The last body gives all three list keys at once, each with a wrong
    // kind: an object, a string and a number.
    const Case cases[] = {
        {"html",
         "<html><body>Service down</body></html>",
         {"Grants.gov: unexpected (non-JSON) response.", "USAspending: unexpected response.", none,
          "ProPublica: unexpected response."}},
        {"garbage",
         garbage,
         {"Grants.gov: unexpected (non-JSON) response.", "USAspending: unexpected response.", none,
          "ProPublica: unexpected response."}},
        {"deep",
         deep_hits,
         {"Grants.gov: unexpected response.", "USAspending: unexpected response.", none,
          "ProPublica: unexpected response."}},
        {"array",
         "[1,2,3]",
         {"Grants.gov: unexpected response.", "USAspending: unexpected response.", none,
          "ProPublica: unexpected response."}},
        {"wrong list kind",
         R"({"data":{"oppHits":{}},"results":"x","organizations":7})",
         {"Grants.gov: unexpected response.", "USAspending: unexpected response.", none,
          "ProPublica: unexpected response."}},
    };
    const auto sources = net_sources();
    for (const auto& c : cases) {
        // k selects both the source and its expected line, so lines has to follow the order of
        // net_sources.
        for (std::size_t k = 0; k < sources.size(); ++k) {
            Rig rig;
            rig.server.route(sources[k].method, sources[k].path, body_reply(c.body));
            EXPECT_TRUE(sources[k].run(rig).empty()) << sources[k].name << " / " << c.what;
            EXPECT_EQ(rig.lines, std::vector<std::string>{c.lines[k]}) << sources[k].name << " / " << c.what;
        }
    }
}

TEST(SourceFailures, WrongKindMidListKeepsRowsBuiltSoFar) {
    struct Case {
        std::string name;
        std::function<GrantRows(Rig&)> run;
        std::string method;
        std::string path;
        Json body;
        std::size_t rows;
        std::string line;
    };
    const Json ok_hit = {{"id", "1"}, {"title", "First grant"}};
    const Json ok_award = {{"Recipient Name", "A"}, {"Award Amount", 10}};
    const Json ok_org = {{"name", "Org"}, {"ntee_code", "T20"}};
    const auto sources = net_sources();
    // Reading stops at the first entry of a wrong kind, and the rows built before it are kept. For
    // two good hits, "oops" and another good hit, the result is two rows: the last hit is not
    // reached. The error line takes the place of the usual count. GrantWatch is left out, because
    // it reads HTML and not a JSON list.
    const Case cases[] = {
        {"Grants.gov hit not an object",
         sources[0].run,
         "POST",
         GRANTS_PATH,
         {{"data", {{"oppHits", Json::array({ok_hit, ok_hit, "oops", ok_hit})}}}},
         2,
         "Grants.gov: unexpected response."},
        {"Grants.gov title an object",
         sources[0].run,
         "POST",
         GRANTS_PATH,
         {{"data", {{"oppHits", Json::array({ok_hit, {{"title", {{"x", 1}}}}})}}}},
         1,
         "Grants.gov: unexpected response."},
        {"USAspending amount as text",
         sources[1].run,
         "POST",
         USASPENDING_PATH,
         {{"results", Json::array({ok_award, {{"Award Amount", "1,000"}}, ok_award})}},
         1,
         "USAspending: unexpected response."},
        {"USAspending result not an object",
         sources[1].run,
         "POST",
         USASPENDING_PATH,
         {{"results", Json::array({ok_award, ok_award, 5})}},
         2,
         "USAspending: unexpected response."},
        {"ProPublica name a list",
         sources[3].run,
         "GET",
         PROPUBLICA_PATH,
         {{"organizations", Json::array({ok_org, ok_org, {{"name", Json::array({1})}, {"ntee_code", "Z"}}})}},
         2,
         "ProPublica: unexpected response."},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.route_json(c.method, c.path, c.body);
        const GrantRows rows = c.run(rig);
        EXPECT_EQ(rows.size(), c.rows) << c.name;
        EXPECT_EQ(rig.lines, std::vector<std::string>{c.line}) << c.name;
    }
}

TEST(SourceFailures, StalledListingPageTimesOut) {
    Rig rig;
    // The heading is long enough to count as a listing. The empty result therefore shows that a
    // page cut off by a time-out gives no rows, not even from the part that arrived.
    Reply stall = body_reply("<html><body><h3>Partial listing heading</h3>", 200, "text/html");
    stall.stall = true;
    rig.server.route("GET", GRANTWATCH_PATH, stall);
    EXPECT_TRUE(src_grantwatch(*rig.session, "q", rig.log, rig.hosts).empty());
    EXPECT_EQ(rig.lines, std::vector<std::string>{"GrantWatch: timed out."});
}

TEST(SourceFailures, HostileNestingIsParsedQuicklyUpToItsBound) {
    auto repeat = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    std::string reopened;  // misnested formatting that a parser keeps reopening
    // Each round closes b while the i inside it is still open, so an HTML parser has to reopen
    // that i for the text that follows. The standard limits how many identical formatting elements
    // it reopens; the changing attribute makes each i different and keeps that limit from helping.
    for (int i = 0; i < 20000; ++i) reopened += "<b><i a=" + std::to_string(i) + "></b>x";
    struct Case {
        std::string what;
        std::string middle;
        std::vector<std::string> titles;
    };
    // For the nested blocks and the stray quote, the heading before the nesting is kept and the
    // one after it is lost, so reading ends at the depth bound without discarding earlier rows. In
    // HTML the quote in `<div a'>` is part of the attribute name and the tag ends at the >. A scan
    // that took it for the start of a quoted value would miss the tags behind it. The reopened
    // formatting stays within the bound, and both headings are found.
    const Case cases[] = {
        {"nested blocks", repeat("<div><section>", 100000), {"Listing before the nesting"}},
        {"reopened formatting", reopened, {"Listing before the nesting", "Listing after the nesting"}},
        {"stray quote in a tag", "<div a'>" + repeat("<div>", 100000), {"Listing before the nesting"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        const std::string page = "<html><body><h3>Listing before the nesting</h3>" + c.middle +
                                 "<h3>Listing after the nesting</h3></body></html>";
        rig.server.route("GET", GRANTWATCH_PATH, body_reply(page, 200, "text/html"));
        const GrantRows rows = src_grantwatch(*rig.session, "q", rig.log, rig.hosts);
        EXPECT_EQ(column(rows, "Title"), c.titles) << c.what;
        EXPECT_EQ(rig.lines,
                  std::vector<std::string>{"GrantWatch: " + std::to_string(c.titles.size()) + " listing(s)."})
            << c.what;
    }
}

// ---- State lead and curated leads -------------------------------------------

TEST(StateLead, PortalOrWebSearch) {
    struct Case {
        std::string query;
        std::string state;
        GrantRow row;
        std::string line;
    };
    // New York has an official portal on record; Texas and the District of Columbia do not, and
    // get a web search link whose note asks to verify it. An empty query reads "nonprofits" in the
    // title but adds nothing to the search, leaving a + at the end of the link. The unknown code
    // ZZ serves as its own name.
    const Case cases[] = {
        {"food pantry", "NY",
         make_row("New York State Agencies", "New York state & local grant programs for food pantry",
                  "State of New York", "Verify", "", "https://grantsmanagement.ny.gov/",
                  "State grants portal (official)"),
         "State agency: added New York lead."},
        {"food pantry", "TX",
         make_row("Texas State Agencies", "Texas state & local grant programs for food pantry", "State of Texas",
                  "Verify", "", "https://search.test/search?q=Texas+state+government+grants+nonprofit+food+pantry",
                  "State agency search - verify official portal"),
         "State agency: added Texas lead."},
        {"", "DC",
         make_row("District of Columbia State Agencies",
                  "District of Columbia state & local grant programs for nonprofits", "State of District of Columbia",
                  "Verify", "", "https://search.test/search?q=District+of+Columbia+state+government+grants+nonprofit+",
                  "State agency search - verify official portal"),
         "State agency: added District of Columbia lead."},
        {"arts", "ZZ",
         make_row("ZZ State Agencies", "ZZ state & local grant programs for arts", "State of ZZ", "Verify", "",
                  "https://search.test/search?q=ZZ+state+government+grants+nonprofit+arts",
                  "State agency search - verify official portal"),
         "State agency: added ZZ lead."},
    };
    // One key is enough, since this source takes no session and only builds a link.
    const Json hosts = {{"web_search", "https://search.test"}};
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        const GrantRows rows = src_state_lead(
            c.query, c.state, [&](std::string_view l) { lines.emplace_back(l); }, hosts);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.row);
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
    std::vector<std::string> lines;
    // Without a state there is no row and no log line, so a search without one does not mention
    // state agencies at all.
    EXPECT_TRUE(src_state_lead("food", "", [&](std::string_view l) { lines.emplace_back(l); }).empty());
    EXPECT_TRUE(lines.empty());
}

TEST(CuratedLeads, TablesAreComplete) {
    EXPECT_EQ(STATE_NAMES.size(), 51u);
    EXPECT_EQ(state_name("NY"), "New York");
    EXPECT_EQ(state_name("DC"), "District of Columbia");
    EXPECT_EQ(state_name("XX"), "XX");
    // One count per category, in table order. The loop runs over PROGRAM_CATEGORIES and indexes
    // this array, so a new category needs its count added here.
    const std::size_t lead_counts[] = {4, 3, 4, 4, 3, 2, 3, 2, 2, 2, 3, 2, 1, 2, 2};
    for (std::size_t i = 0; i < PROGRAM_CATEGORIES.size(); ++i) {
        EXPECT_EQ(PROGRAM_CATEGORIES[i].leads.size(), lead_counts[i]) << PROGRAM_CATEGORIES[i].name;
    }
    // "zzz" matches no category, so this walks the fallback rows. rfind with position 0 can only
    // match at the start, which makes it a test for the prefix. The loop after this one covers the
    // leads that the fallback does not return.
    for (const auto& row : curated_leads_for("zzz")) {
        EXPECT_EQ(row_text(row, "Link").rfind("https://", 0), 0u) << row.dump();
        EXPECT_EQ(row["Status"], "Verify");
        EXPECT_EQ(row["Close Date"], "");
    }
    for (const auto& category : PROGRAM_CATEGORIES) {
        for (const auto& lead : category.leads) EXPECT_EQ(lead.link.rfind("https://", 0), 0u) << lead.source;
    }
}

TEST(CuratedLeads, MatchByKeywordSubstring) {
    struct Case {
        std::string query;
        std::vector<std::string> sources;  // after the three general leads
    };
    // Three general leads always come first here, so "food pantry refrigerator" gives 3 + 4 = 7
    // rows. When several categories match, their leads follow the order also seen in the "zzz"
    // list: housing comes before seniors although the query names seniors first. With no match,
    // one lead from each of the 15 categories is returned.
    const Case cases[] = {
        {"food pantry refrigerator", {"Feeding America", "USDA (FNS)", "Walmart Foundation", "Kroger Co. Foundation"}},
        {"Capital Campaign", {"DOJ OJJDP", "21st Century Learning Centers", "HHS / ACF"}},
        {"senior housing for veterans",
         {"HUD", "Conrad N. Hilton Foundation", "Melville Charitable Trust", "VA SSVF", "Bob Woodruff Foundation",
          "Administration for Community Living", "AARP Foundation"}},
        {"zzz",
         {"Feeding America", "HUD", "DOJ Office on Violence Against Women", "SAMHSA", "SAMHSA", "VA SSVF", "DOJ OJJDP",
          "Administration for Community Living", "FEMA", "DOJ Second Chance Act", "DOL Employment & Training",
          "Dollar General Literacy Foundation", "HHS Office of Refugee Resettlement", "HRSA", "HHS / ACF"}},
    };
    for (const auto& c : cases) {
        const GrantRows rows = curated_leads_for(c.query);
        std::vector<std::string> expected = {"United Way", "Candid / Foundation Directory",
                                             "Local Community Foundation"};
        expected.insert(expected.end(), c.sources.begin(), c.sources.end());
        EXPECT_EQ(column(rows, "Source"), expected) << c.query;
    }
    const GrantRows food = curated_leads_for("food");
    // Index 3 is the first row after the three general leads. The row below it has a note of its
    // own in place of the usual wording.
    EXPECT_EQ(food[3], make_row("Feeding America", "Network partner & capacity grants", "Feeding America", "Verify", "",
                                "https://www.feedingamerica.org/find-your-local-foodbank",
                                "Curated lead - verify eligibility & current cycles"));
    EXPECT_EQ(food[4]["Notes"], "Curated lead - often administered via state agency");
}

TEST(CuratedLeads, ReturnsCopies) {
    GrantRows first = curated_leads_for("food");
    // Adds one key and overwrites another in the returned rows. If these were shared with the
    // built-in table, the second call would show both changes, and one search would leak into the
    // next.
    first[0]["Fit"] = "40%";
    first[0]["Title"] = "changed";
    const GrantRows again = curated_leads_for("food");
    EXPECT_FALSE(again[0].contains("Fit"));
    EXPECT_EQ(again[0]["Title"], "Community Impact & program grants (local chapter)");
}

// ---- De-duplication and the whole run -------------------------------------

TEST(Dedupe, KeyIsSourceAndNormalisedTitle) {
    const GrantRows rows = {
        make_row("Grants.gov", "Food Pantry Grant", "", "", "", "", "first"),
        make_row("Grants.gov", "  food pantry grant \t", "", "", "", "", "second"),
        make_row("GrantWatch", "Food Pantry Grant", "", "", "", "", "other source"),
        make_row("grants.gov", "Food Pantry Grant", "", "", "", "", "source case differs"),
        make_row("Grants.gov", "Food Pantry Grants", "", "", "", "", "different title"),
        make_row("Grants.gov", "FOOD PANTRY GRANT", "", "", "", "", "third"),
        Json::object(),
        make_row("", "", "", "", "", "", "empty twin"),
    };
    // Five of eight rows remain. Titles are compared without regard to case or outer blanks, so
    // "second" and "third" go, the latter although it is not next to its twin. The source is
    // compared exactly, so "grants.gov" stays. Missing fields count as empty, which makes the last
    // two rows equal; the earlier one is kept, and its Notes read as "".
    EXPECT_EQ(column(dedupe_rows(rows), "Notes"),
              (std::vector<std::string>{"first", "other source", "source case differs", "different title", ""}));
    EXPECT_TRUE(dedupe_rows({}).empty());
}

TEST(RunAllSources, FullAndBareQueriesInFixedOrder) {
    Rig rig;
    rig.server.route_fixture("POST", GRANTS_PATH, "grantsgov/v1-search2-food-security-posted-rows5.json");
    rig.server.route_fixture("POST", USASPENDING_PATH, "usaspending/marin-spending-by-award-grants-p1.json");
    rig.server.route("GET", GRANTWATCH_PATH, body_reply(LISTING_PAGE, 200, "text/html"));
    rig.server.route_fixture("GET", PROPUBLICA_PATH, "propublica/search-american-red-cross-11.json");

    const GrantRows rows = run_all_sources("food pantry", "CA", rig.log, rig.session.get(), rig.hosts, TODAY);

    // The sources are asked at the same time: find each request by its path.
    const auto reqs = rig.server.requests();
    // Must come before the lookups: it shows that each path was asked once, which request_to alone
    // would not reveal.
    ASSERT_EQ(reqs.size(), 4u);
    // Grants.gov and GrantWatch get the query with the state's full name added, while USAspending
    // and ProPublica get the bare query. Mixing the two up would still give rows from these fixed
    // replies, so only the requests can show it.
    EXPECT_EQ(Json::parse(request_to(reqs, GRANTS_PATH).body)["keyword"], "food pantry California");
    EXPECT_EQ(Json::parse(request_to(reqs, USASPENDING_PATH).body)["filters"]["keywords"],
              Json::array({"food pantry"}));
    EXPECT_EQ(request_to(reqs, GRANTWATCH_PATH).param("search"), "food pantry California");
    EXPECT_EQ(request_to(reqs, PROPUBLICA_PATH).param("q"), "food pantry foundation");

    // The lines follow the fixed order of the sources, though the requests overlap. Lines passed
    // on as each source finished would come in a different order from run to run. The counts are
    // those before de-duplication: ten awards here, six in the rows.
    EXPECT_EQ(rig.lines, (std::vector<std::string>{
                             "Grants.gov: 5 federal opportunity(ies).",
                             "USAspending: 10 past award(s) as prospecting intel.",
                             "GrantWatch: 5 listing(s).",
                             "ProPublica: 8 funder prospect(s) to research.",
                             "State agency: added California lead.",
                             "Curated funders: 7 lead(s) matched to the program area.",
                         }));
    // Several of the ten awards share recipient and title: the repeats go.
    std::vector<std::string> sources = column(rows, "Source");
    EXPECT_EQ(std::count(sources.begin(), sources.end(), "Grants.gov"), 5);
    EXPECT_EQ(std::count(sources.begin(), sources.end(), "USAspending (past award)"), 6);
    EXPECT_EQ(sources.front(), "Grants.gov");
    // Counts back from the end: one state row and seven curated leads make up the last eight.
    EXPECT_EQ(rows[rows.size() - 8]["Source"], "California State Agencies");
    EXPECT_EQ(rows[rows.size() - 8]["Link"], "https://www.grants.ca.gov/");
    EXPECT_EQ(sources.back(), "Kroger Co. Foundation");
    EXPECT_EQ(rows.size(), 5u + 6u + 5u + 8u + 1u + 7u);
}

TEST(RunAllSources, StateOnlySearch) {
    Rig rig;
    rig.server.route_fixture("POST", GRANTS_PATH, "grantsgov/TRIMMED-v1-search2-rows1-posted.json");
    rig.server.route("GET", GRANTWATCH_PATH, body_reply("<h3>Ohio Arts Council grants</h3>", 200, "text/html"));
    const GrantRows rows = run_all_sources("", "OH", rig.log, rig.session.get(), rig.hosts, TODAY);
    const auto reqs = rig.server.requests();
    // Only two requests, because USAspending and ProPublica skip an empty query. They leave no log
    // line either, which the list of four lines confirms.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(Json::parse(request_to(reqs, GRANTS_PATH).body)["keyword"], "Ohio");
    EXPECT_EQ(request_to(reqs, GRANTWATCH_PATH).param("search"), "Ohio");
    EXPECT_EQ(rig.lines, (std::vector<std::string>{
                             "Grants.gov: 1 federal opportunity(ies).",
                             "GrantWatch: 1 listing(s).",
                             "State agency: added Ohio lead.",
                             "Curated funders: 18 lead(s) matched to the program area.",
                         }));
    // The 18 curated leads are the three general ones plus one from each of the 15 categories: an
    // empty query is treated like one that matches nothing.
    EXPECT_EQ(rows.size(), 1u + 1u + 1u + 18u);
    EXPECT_EQ(rows[2]["Title"], "Ohio state & local grant programs for nonprofits");
}

TEST(RunAllSources, EverySourceFailingStillGivesLeads) {
    Rig rig;
    const std::string dead = "http://127.0.0.1:" + std::to_string(testsupport::refused_port());
    // A separate host table without the site entries: no network source gets as far as building a
    // link, so only the search host for the state lead is needed besides the dead ones.
    const Json hosts = {{"grants_gov_api", dead},
                        {"usaspending_api", dead},
                        {"grantwatch", dead},
                        {"propublica_api", dead},
                        {"web_search", "https://search.test"}};
    const GrantRows rows = run_all_sources("food bank", "WA", rig.log, rig.session.get(), hosts, TODAY);
    EXPECT_EQ(rig.lines, (std::vector<std::string>{
                             "Grants.gov: unavailable (connection refused).",
                             "USAspending: unavailable (connection refused).",
                             "GrantWatch: unavailable (connection refused).",
                             "ProPublica: unavailable (connection refused).",
                             "State agency: added Washington lead.",
                             "Curated funders: 7 lead(s) matched to the program area.",
                         }));
    // One state row and seven food leads remain. Neither needs the network, so a user who is
    // offline still gets something to follow up.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0]["Source"], "Washington State Agencies");
    EXPECT_EQ(rows[1]["Source"], "United Way");
}

TEST(RunAllSources, OwnSessionCarriesTheOrganisationUserAgent) {
    Rig rig;
    rig.server.route_fixture("POST", GRANTS_PATH, "grantsgov/TRIMMED-v1-search2-rows1-posted.json");
    // A null session makes run_all_sources create its own, which is the case checked here. Most
    // paths are left unrouted; the server records those requests as well, and the header is all
    // that matters.
    run_all_sources("food", "", rig.log, nullptr, rig.hosts, TODAY);
    // Without this the loop below would pass on an empty list. The organisation's site in the
    // expected header comes from the Rig's org_site entry.
    ASSERT_GE(rig.server.request_count(), 1u);
    for (const auto& req : rig.server.requests()) {
        EXPECT_EQ(req.header("User-Agent"), "Mozilla/5.0 (compatible; CorvellGrantFinder/7.0; +https://org.test)");
    }
    // full_query trims the query and adds the state's name, not its code. Either part may be
    // empty, and no stray blank is left behind; an unknown code is used as it stands.
    EXPECT_EQ(full_query("  food ", ""), "food");
    EXPECT_EQ(full_query("food pantry", "CA"), "food pantry California");
    EXPECT_EQ(full_query("", "ZZ"), "ZZ");
    EXPECT_EQ(full_query("", ""), "");
}
