#include "core/ai/retrieval.h"
#include "core/pipeline/pipeline.h"
#include "core/util/utf8.h"
#include "core/watch/opportunity_watch.h"
#include "core/watch/saved_search_news.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

using namespace mireldev;
namespace chr = std::chrono;

namespace {

constexpr chr::year_month_day TODAY{chr::year{2026}, chr::December, chr::day{15}};

Json gg_row(const std::string& id, const std::string& number, const std::string& title,
            const std::string& status = "Posted", const std::string& close = "08/03/2026") {
    return Json{{"Source", "Grants.gov"},
                {"Title", title},
                {"Funder", "ACL"},
                {"Status", status},
                {"Close Date", close},
                {"Link", "https://www.grants.gov/x"},
                {"Notes", "id=" + id + "; Opp #" + number}};
}

Json lead(const std::string& source, const std::string& title) {
    return Json{{"Source", source}, {"Title", title}, {"Funder", ""}, {"Status", "Verify"},
                {"Close Date", ""}, {"Link", ""},     {"Notes", ""}};
}

Json fixture_data(const std::string& name) {
    return Json::parse(testsupport::fixture_text("grantsgov/" + name))["data"];
}

}  // namespace

// ---- saved searches: what is new ----

TEST(RowKeys, GrantsGovNumberElseSourceAndNormalisedTitle) {
    EXPECT_EQ(row_key(gg_row("361403", "HHS-2026-ACL-AOD-DFLA-0025", "A")), "opp:HHS-2026-ACL-AOD-DFLA-0025");
    // A retitled opportunity keeps its key.
    EXPECT_EQ(row_key(gg_row("1", "X-1", "Old title")), row_key(gg_row("1", "X-1", "New title")));
    // Without a number the title decides, letter case and blanks aside.
    EXPECT_EQ(row_key(gg_row("", "N/A", "  Food   Access ")), "Grants.gov|food access");
    EXPECT_EQ(row_key(lead("GrantWatch", "Food Access")), row_key(lead("GrantWatch", " food  access")));
    EXPECT_NE(row_key(lead("GrantWatch", "Food Access")), row_key(lead("Curated", "Food Access")));
    EXPECT_LE(row_key(lead("S", std::string(500, 'a'))).size(), 2u + 120u);
}

TEST(SavedSearchNews, FirstRunMarksNothingThenOnlyUnseenRows) {
    const Json record = {{"term", "food"}, {"state", ""}};  // as older documents hold it
    Json rows = Json::array({gg_row("1", "A-1", "One"), lead("GrantWatch", "Two")});
    const SavedSearchRun first = note_saved_search_run(record, rows, TODAY);
    EXPECT_TRUE(first.first_run);
    EXPECT_EQ(first.new_count, 0);
    EXPECT_EQ(first.is_new, (std::vector<bool>{false, false}));
    EXPECT_EQ(first.since, "");
    EXPECT_EQ(first.record["term"], "food");
    EXPECT_EQ(first.record["last_run"], "2026-12-15");
    EXPECT_EQ(first.record["seen"].size(), 2u);

    rows.push_back(gg_row("3", "C-3", "Three"));
    rows.insert(rows.begin(), lead("GrantWatch", "Four"));
    const SavedSearchRun second =
        note_saved_search_run(first.record, rows, chr::year_month_day{chr::sys_days{TODAY} + chr::days{7}});
    EXPECT_FALSE(second.first_run);
    EXPECT_EQ(second.new_count, 2);
    EXPECT_EQ(second.is_new, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(second.since, "12/15/2026");
    EXPECT_EQ(second.record["last_run"], "2026-12-22");
}

TEST(SavedSearchNews, SeenListStaysBoundedAndKeepsTheNewest) {
    Json record = {{"term", "t"}, {"state", "CA"}, {"seen", Json::array()}};
    for (int run = 0; run < 30; ++run) {
        Json rows = Json::array();
        for (int i = 0; i < 100; ++i)
            rows.push_back(lead("S", "run " + std::to_string(run) + " row " + std::to_string(i)));
        record = note_saved_search_run(record, rows, TODAY).record;
    }
    ASSERT_EQ(record["seen"].size(), SEEN_KEYS_MAX);
    EXPECT_EQ(record["seen"].back(), "S|run 29 row 99");
    EXPECT_EQ(record["seen"].front(), "S|run 10 row 0");
    // A row seen long ago and shown again moves to the newest end.
    const SavedSearchRun again = note_saved_search_run(record, Json::array({lead("S", "run 10 row 0")}), TODAY);
    EXPECT_EQ(again.new_count, 0);
    EXPECT_EQ(again.record["seen"].back(), "S|run 10 row 0");
    EXPECT_EQ(again.record["seen"].front(), "S|run 10 row 1");
}

TEST(SavedSearchNews, OddContentReadsSafely) {
    const Json record = {{"term", "t"}, {"state", ""}, {"seen", "not a list"}, {"last_run", 5}};
    const SavedSearchRun run = note_saved_search_run(record, Json::array({42, lead("S", "a")}), TODAY);
    EXPECT_TRUE(run.first_run);
    EXPECT_EQ(run.is_new.size(), 2u);
    EXPECT_EQ(run.record["seen"], Json::array({"S|a"}));
    const Json list = Json::array({{{"term", "a"}, {"state", ""}}, {{"term", "a"}, {"state", "CA"}}});
    EXPECT_EQ(find_saved_search(list, "a", "CA"), 1);
    EXPECT_EQ(find_saved_search(list, "b", ""), -1);
    EXPECT_EQ(find_saved_search(Json(), "a", ""), -1);
}

// ---- pursued opportunities: what changed ----

TEST(OpportunityWatch, GrantsGovRowsAreWatchedFromTheStart) {
    const Json e = make_pipeline_entry(gg_row("361403", "HHS-1", "Able Accounts", "Forecasted", "06/22/2026"), "$5");
    EXPECT_EQ(watched_id(e), "361403");
    EXPECT_EQ(e["grants_gov"].dump(),
              R"({"id":"361403","status":"Forecasted","close_date":"06/22/2026","title":"Able Accounts"})");
    EXPECT_TRUE(is_checked_for_changes(e));
    Json awarded = e;
    awarded["Stage"] = "Awarded";
    EXPECT_FALSE(is_checked_for_changes(awarded));

    // Other sources, a row without an id and an old entry are not watched.
    EXPECT_FALSE(make_pipeline_entry(lead("GrantWatch", "x"), "").contains("grants_gov"));
    EXPECT_FALSE(make_pipeline_entry(gg_row("", "N/A", "x"), "").contains("grants_gov"));
    const Json old_entry = {{"Title", "t"}, {"Notes", "id=5; Opp #A"}, {"Stage", "Applying"}};
    EXPECT_EQ(watched_id(old_entry), "");
    EXPECT_FALSE(is_checked_for_changes(old_entry));
}

TEST(OpportunityWatch, ReadsARecordedOpportunity) {
    const OpportunityNow now =
        read_opportunity(fixture_data("v1-fetchOpportunity-361403-with-pdf-attachment-redacted.json"));
    EXPECT_EQ(now.status, "Posted");
    EXPECT_EQ(now.close_date, "08/03/2026");
    EXPECT_EQ(now.award_ceiling, "1200000");
    EXPECT_EQ(now.title.rfind("Expanding Financial Literacy and Empowerment", 0), 0u);

    // The same opportunity while it was a forecast: its own block holds the
    // estimated dates and amounts.
    Json data = fixture_data("v1-fetchOpportunity-361403-with-pdf-attachment-redacted.json");
    data.erase("ost");
    data["docType"] = "forecast";
    const OpportunityNow forecast = read_opportunity(data);
    EXPECT_EQ(forecast.status, "Forecasted");
    EXPECT_EQ(forecast.close_date, "06/22/2026");
    EXPECT_EQ(forecast.award_ceiling, "1500000");

    // A trimmed reply says little; nothing is made up.
    const OpportunityNow sparse = read_opportunity(fixture_data("TRIMMED-v1-fetchOpportunity-357305.json"));
    EXPECT_EQ(sparse.status, "");
    EXPECT_EQ(sparse.close_date, "");
    EXPECT_EQ(sparse.award_ceiling, "");
    EXPECT_EQ(sparse.title, "Feasibility Clinical Trials of Mind and Body Interventions");
    EXPECT_EQ(read_opportunity(Json()).title, "");
}

TEST(OpportunityWatch, ComparesWhatTheRecordHolds) {
    Json entry = make_pipeline_entry(gg_row("1", "A", "Able", "Forecasted", "06/22/2026"), "$25,000");
    entry["grants_gov"]["award_ceiling"] = "1500000";
    struct Case {
        const char* name;
        OpportunityNow now;
        std::vector<std::string> expected;  // "what: old -> new"
    };
    const std::vector<Case> cases = {
        {"unchanged, other date form", {"FORECASTED", "2026-06-22", "1500000", "Able"}, {}},
        {"moved close date", {"Forecasted", "07/01/2026", "1500000", "Able"}, {"Close date: 06/22/2026 -> 07/01/2026"}},
        {"forecast posted", {"Posted", "06/22/2026", "1500000", "Able"}, {"Status: Forecasted -> Posted"}},
        {"ceiling cut and retitled",
         {"Forecasted", "06/22/2026", "1200000", "Able Accounts"},
         {"Award ceiling: $1,500,000 (your Amount $25,000 stays; noted in Notes) -> $1,200,000",
          "Title: Able -> Able Accounts"}},
        {"reply silent on everything", {"", "", "", ""}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& ch : compare_opportunity(entry, c.now))
            got.push_back(ch.what + ": " + ch.old_text + " -> " + ch.new_text);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // A close date that appears where the search had none is a change too.
    Json undated = make_pipeline_entry(gg_row("1", "A", "Able", "Forecasted", ""), "");
    const auto changes = compare_opportunity(undated, {"Forecasted", "06/22/2026", "", "Able"});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].old_text, "(none)");
}

TEST(OpportunityWatch, UnknownCeilingIsLearnedNotReported) {
    const Json entry = make_pipeline_entry(gg_row("1", "A", "Able"), "$25,000");
    const OpportunityNow now{"Posted", "08/03/2026", "1200000", "Able"};
    EXPECT_TRUE(compare_opportunity(entry, now).empty());
    const Json learned = learn_unknown_fields(entry, now);
    EXPECT_EQ(learned["grants_gov"]["award_ceiling"], "1200000");
    EXPECT_EQ(learned["Amount"], "$25,000");
    EXPECT_EQ(learn_unknown_fields(learned, now), learned);
    const Json not_watched = {{"Title", "t"}};
    EXPECT_EQ(learn_unknown_fields(not_watched, now), not_watched);
}

TEST(OpportunityWatch, ApplyingChangesTheMatchingFieldOnly) {
    Json entry = make_pipeline_entry(gg_row("1", "A", "Able", "Forecasted", "06/22/2026"), "$25,000");
    entry["grants_gov"]["award_ceiling"] = "1500000";
    const Json before = entry;
    const auto changes = compare_opportunity(entry, {"Posted", "07/01/2026", "1200000", "Able II"});
    ASSERT_EQ(changes.size(), 4u);

    apply_change(entry, changes[0], TODAY);  // close date
    EXPECT_EQ(entry["Deadline"], "07/01/2026");
    EXPECT_EQ(entry["Amount"], before["Amount"]);
    apply_change(entry, changes[1], TODAY);  // status
    EXPECT_EQ(entry["Notes"], "id=1; Opp #A; Grants.gov status Forecasted \u2192 Posted (12/15/2026)");
    apply_change(entry, changes[2], TODAY);  // ceiling: noted, the requested Amount stays
    EXPECT_EQ(entry["Amount"], "$25,000");
    EXPECT_EQ(entry["Notes"],
              "id=1; Opp #A; Grants.gov status Forecasted \u2192 Posted (12/15/2026); Grants.gov award ceiling "
              "$1,500,000 \u2192 $1,200,000 (12/15/2026)");
    apply_change(entry, changes[3], TODAY);  // title
    EXPECT_EQ(entry["Title"], "Able II");
    EXPECT_EQ(entry["Funder"], before["Funder"]);
    EXPECT_EQ(entry["Stage"], before["Stage"]);
    // Applied changes are not reported again.
    EXPECT_TRUE(compare_opportunity(entry, {"Posted", "07/01/2026", "1200000", "Able II"}).empty());
}

// Search results carry "&amp;" where the opportunity has "&": not a change.
TEST(OpportunityWatch, TitlesAreComparedWithEntitiesDecoded) {
    Json entry = make_pipeline_entry(gg_row("1", "A", "Food &amp; Farm &#8211; Rural"), "$25,000");
    EXPECT_TRUE(compare_opportunity(entry, {"Posted", "08/03/2026", "", "Food & Farm \u2013 Rural"}).empty());
    EXPECT_TRUE(compare_opportunity(entry, {"Posted", "08/03/2026", "", "Food &amp; Farm &#x2013; Rural"}).empty());
    const auto renamed = compare_opportunity(entry, {"Posted", "08/03/2026", "", "Food &amp; Farms"});
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].new_value, "Food & Farms");
    const std::pair<std::string, std::string> decoded[] = {
        {"A &amp; B", "A & B"},
        {"&lt;x&gt; &quot;q&quot; &apos;", "<x> \"q\" '"},
        {"&#233;t&#xE9;", "\u00e9t\u00e9"},
        {"&bogus; & &#0; &#xD800; &#99999999;", "&bogus; & &#0; &#xD800; &#99999999;"},
        {"&amp", "&amp"}};
    for (const auto& [in, out] : decoded) EXPECT_EQ(decode_html_entities(in), out) << in;
}

// What the tick replaces is shown: the entry's own value, and what
// Grants.gov said before when the user changed the entry since.
TEST(OpportunityWatch, OldColumnShowsWhatTheTickReplaces) {
    Json entry = make_pipeline_entry(gg_row("1", "A", "Able", "Posted", "06/22/2026"), "$25,000");
    entry["grants_gov"]["award_ceiling"] = "100000";
    entry["Deadline"] = "06/15/2026";  // the user set an earlier internal date
    entry["Title"] = "Able (our name)";
    const auto changes = compare_opportunity(entry, {"Posted", "07/01/2026", "150000", "Able II"});
    std::vector<std::string> got;
    got.reserve(changes.size());
    for (const auto& ch : changes) got.push_back(ch.what + ": " + ch.old_text + " -> " + ch.new_text);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "Close date: 06/15/2026 (Grants.gov said 06/22/2026) -> 07/01/2026",
                       "Award ceiling: $100,000 (your Amount $25,000 stays; noted in Notes) -> $150,000",
                       "Title: Able (our name) (Grants.gov said Able) -> Able II"}));
}

// The Amount is what the unit asks for: a ticked ceiling change goes into the
// Notes, and into the Amount only when that was empty or the old ceiling.
TEST(OpportunityWatch, ATickedCeilingLeavesTheRequestedAmountAlone) {
    struct Case {
        const char* name;
        Json amount;
        const char* amount_after;
    };
    const Case cases[] = {
        {"what the unit asks for", "$25,000", "$25,000"},
        {"empty", "", "$150,000"},
        {"absent", nullptr, "$150,000"},
        {"the old ceiling", "$100,000", "$150,000"},
        {"the old ceiling as a number", 100000, "$150,000"},
        {"another number", 25000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json entry = make_pipeline_entry(gg_row("1", "A", "Able"), "");
        entry["grants_gov"]["award_ceiling"] = "100000";
        if (c.amount.is_null()) {
            entry.erase("Amount");
        } else {
            entry["Amount"] = c.amount;
        }
        const auto changes = compare_opportunity(entry, {"Posted", "08/03/2026", "150000", "Able"});
        ASSERT_EQ(changes.size(), 1u);
        apply_change(entry, changes[0], TODAY);
        if (c.amount_after) {
            EXPECT_EQ(entry["Amount"], c.amount_after);
        } else {
            EXPECT_EQ(entry["Amount"], c.amount);
        }
        EXPECT_EQ(json_text(entry, "Notes"),
                  "id=1; Opp #A; Grants.gov award ceiling $100,000 \u2192 $150,000 (12/15/2026)");
        EXPECT_EQ(entry["grants_gov"]["award_ceiling"], "150000");
        EXPECT_TRUE(compare_opportunity(entry, {"Posted", "08/03/2026", "150000", "Able"}).empty());
    }
}

// A dismissed change is not listed again, and the entry keeps its fields.
TEST(OpportunityWatch, DismissedChangesStayDismissed) {
    Json entry = make_pipeline_entry(gg_row("1", "A", "Able", "Forecasted", "06/22/2026"), "$25,000");
    entry["grants_gov"]["award_ceiling"] = "100000";
    const OpportunityNow now{"Posted", "07/01/2026", "150000", "Able II"};
    const Json before = entry;
    for (const auto& change : compare_opportunity(entry, now)) dismiss_change(entry, change);
    EXPECT_TRUE(compare_opportunity(entry, now).empty());
    for (const char* key : {"Title", "Deadline", "Amount", "Notes", "Stage"}) EXPECT_EQ(entry[key], before[key]) << key;
    // A later change to the same field is listed again.
    EXPECT_EQ(compare_opportunity(entry, {"Posted", "07/15/2026", "150000", "Able II"}).size(), 1u);
}

TEST(OpportunityWatch, AbsurdCeilingsAreNotRead) {
    Json data = fixture_data("v1-fetchOpportunity-361403-with-pdf-attachment-redacted.json");
    const std::pair<Json, std::string> cases[] = {{"1000000000000000000000000000000000", ""},
                                                  {1e30, ""},
                                                  {"10000000001", ""},
                                                  {"9,999,999,999", "9999999999"},
                                                  {"150000.4", "150000"},
                                                  {0, ""}};
    for (const auto& [ceiling, read] : cases) {
        data["synopsis"]["awardCeiling"] = ceiling;
        EXPECT_EQ(read_opportunity(data).award_ceiling, read) << ceiling.dump();
    }
}

TEST(OpportunityWatch, FetchesTheOpportunityFromTheService) {
    testsupport::LoopbackServer server;
    server.route_fixture("POST", "/v1/api/fetchOpportunity",
                         "grantsgov/v1-fetchOpportunity-361403-with-pdf-attachment-redacted.json");
    auto session = new_session();
    const Json hosts = {{"grants_gov_api", server.base_url()}};
    const auto data = fetch_opportunity_data(*session, "361403", hosts);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(read_opportunity(*data).close_date, "08/03/2026");
    EXPECT_EQ(server.last_request().body, R"({"opportunityId":"361403"})");

    // Replies that say nothing about the opportunity cannot be read.
    const std::string unreadable[] = {
        "<html>busy</html>",
        testsupport::fixture_text("grantsgov/UNCONFIRMED-SHAPE-v1-search2-error-errorcode1.json"),
        R"({"errorcode":0,"msg":"Webservice Succeeds","data":null})",
        R"({"errorcode":0,"msg":"Webservice Succeeds"})",
        R"({"errorcode":"7","data":{"id":1}})",
        R"([{"data":{}}])"};
    for (const auto& body : unreadable) {
        server.route("POST", "/v1/api/fetchOpportunity", 200, body);
        EXPECT_FALSE(fetch_opportunity_data(*session, "361403", hosts).has_value()) << body;
    }
    server.route("POST", "/v1/api/fetchOpportunity", 200, R"({"errorcode":"0","data":{"opportunityTitle":"T"}})");
    EXPECT_TRUE(fetch_opportunity_data(*session, "361403", hosts).has_value());
    server.route("POST", "/v1/api/fetchOpportunity", 503, "{}");
    EXPECT_THROW(fetch_opportunity_data(*session, "361403", hosts), HttpError);
}

TEST(OpportunityWatch, StartUpCheckRunsOnlyWhenOnAndOnceADay) {
    EXPECT_FALSE(start_up_check_due(Json::object(), TODAY));
    Json doc = {{"check_saved_searches_on_start", true}};
    EXPECT_TRUE(start_up_check_due(doc, TODAY));
    doc["changes_checked"] = "2026-12-15";
    EXPECT_FALSE(start_up_check_due(doc, TODAY));
    EXPECT_TRUE(start_up_check_due(doc, chr::year_month_day{chr::sys_days{TODAY} + chr::days{1}}));
    doc["changes_checked"] = 7;
    EXPECT_TRUE(start_up_check_due(doc, TODAY));
    doc["check_saved_searches_on_start"] = "yes";  // not a boolean: off
    EXPECT_FALSE(start_up_check_due(doc, TODAY));
}
