// Saved searches that show what is new, and pursued Grants.gov opportunities
// watched for changes, driven through the real window against loopback
// services that replay recorded Grants.gov bodies (copies changed where a
// test needs a moved date or a new row).
#include "core/pipeline/pipeline.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "core/watch/saved_search_news.h"
#include "loopback_server.h"
#include "scripted_services.h"
#include "service_hosts.h"
#include "temp_home.h"
#include "ui/dialogs/changes_dialog.h"
#include "ui/grant_app.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/search_tab.h"
#include "ui/tabs/settings_tab.h"
#include "ui/text_conv.h"
#include "ui_test_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace mireldev;
using mireldev::ui::qs;
using testsupport::AppHarness;
using testsupport::LoopbackServer;
using testsupport::Reply;
using uitest::ScopedModalRunner;

namespace {

// Title column of the search results table. The pipeline table has its own layout, where column 3
// is the deadline.
constexpr int TITLE_COL = 3;
// The tests index hits 0 to 4 of this reply, so a replacement needs at least five hits with id,
// number, title and agency.
const std::string SEARCH_FIXTURE = "grantsgov/v1-search2-food-security-posted-rows5.json";
const std::string OPPORTUNITY_FIXTURE = "grantsgov/v1-fetchOpportunity-361403-with-pdf-attachment-redacted.json";

// A reply with the default status and no changes but the body. Callers adjust status or delay
// afterwards.
Reply ok(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

// Parses the file anew on each call, so a caller may alter the result without touching what other
// tests see.
Json fixture_json(const std::string& name) { return Json::parse(testsupport::fixture_text(name)); }

// The recorded search reply with only its first `hits` hits.
std::string search_reply(std::size_t hits) {
    // Hits are dropped from the end, so a shorter reply is a prefix of a longer one. After
    // search_reply(3), search_reply(5) adds exactly hits 3 and 4.
    Json body = fixture_json(SEARCH_FIXTURE);
    Json& list = body["data"]["oppHits"];
    while (list.size() > hits) list.erase(list.size() - 1);
    return body.dump();
}

// Counts the changes dialogs that open, and closes every dialog at once.
ScopedModalRunner counting_changes_dialogs(int& count) {
    // The lambda holds a reference to the counter, so the counter must outlive the returned
    // runner. Callers declare it first. The runner can be returned although it cannot be copied,
    // because the object is built directly in the caller.
    return ScopedModalRunner([&count](QDialog& d) {
        if (dynamic_cast<ui::ChangesDialog*>(&d)) ++count;
        d.reject();
        return d.result();
    });
}

// A window whose start-up checks run 50 ms after start, when they are on.
std::unique_ptr<ui::GrantApp> start_with_checks() {
    // Both scripted services share this state, but the caller gets no handle to it. Tests that
    // start a window this way therefore judge it by its widgets, the status bar and the saved
    // document.
    auto state = std::make_shared<testsupport::ScriptState>();
    return std::make_unique<ui::GrantApp>(std::make_unique<testsupport::ScriptedDialogs>(state),
                                          std::make_unique<testsupport::ScriptedDesktop>(state),
                                          ui::GrantAppOptions{false, 50});
}

// SetUp only prepares the document. Each test adds its own searches or pipeline, saves it and then
// builds the window, in that order, because the window loads the document at start.
class WatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_secret_store(std::make_shared<MemorySecretStore>());
        doc = Json::object();
        // Sends the sources to the loopback server, so its replies and its request count are the
        // whole of what the tests observe.
        doc["service_hosts"] = testsupport::sources_at(server.base_url());
        doc["profile"] = {{"program", "food pantry"}, {"amount_value", 25000}, {"amount", "$25,000"}};
        doc["onboarded"] = true;  // no welcome dialog in the way
    }
    void TearDown() override { set_secret_store(nullptr); }

    // Runs a saved search as the user does, by choosing it in the combo, and waits for it to
    // finish. With a single saved search the index is 1, as entry 0 is not a search.
    static void recall(AppHarness& h, int index) { recall_in(h.app.get(), index); }
    static void recall_in(ui::GrantApp* app, int index) {
        auto* saved = uitest::find<QComboBox>(app->search_tab(), "saved_combo");
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // the test emits it. That also lets the same entry run twice in a row, when the index does
        // not change at all.
        saved->setCurrentIndex(index);
        emit saved->activated(index);
        // A failed ASSERT leaves only this helper. The failure is recorded, but the calling test
        // goes on.
        ASSERT_TRUE(uitest::settle(app->workers()));
        ASSERT_FALSE(app->search_tab()->busy());
    }
    // The "new" mark is a flag stored with the title cell under Qt::UserRole + 1, apart from the
    // text. A position without an item counts as not new.
    static QStringList new_titles(QTableWidget* table) {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem* item = table->item(r, TITLE_COL);
            if (item && item->data(Qt::UserRole + 1).toBool()) out << item->text();
        }
        return out;
    }
    // Rows hidden by the filter still count in rowCount, so the hidden flag of each row has to be
    // asked.
    static int visible_rows(QTableWidget* table) {
        int n = 0;
        for (int r = 0; r < table->rowCount(); ++r) n += table->isRowHidden(r) ? 0 : 1;
        return n;
    }
    static QString log_text(AppHarness& h) { return h.app->search_tab()->activity_log()->toPlainText(); }

    Json doc;
    LoopbackServer server;
};

}  // namespace

// ---- saved searches ----

TEST_F(WatchTest, RecalledSavedSearchMarksExactlyTheRowsAddedSinceItsLastRun) {
    doc["saved_searches"] = Json::array({{{"term", "food security"}, {"state", ""}}});  // as older documents hold it
    save_config(doc);
    // The first recall gets three hits, the second the same three and two more.
    server.route_sequence("POST", "/v1/api/search2", {ok(search_reply(3)), ok(search_reply(5))});
    AppHarness h;
    auto* table = h.app->search_tab()->results_table();
    auto* only_new = uitest::find<QCheckBox>(h.app->search_tab(), "only_new_check");

    recall(h, 1);
    // More rows than the three hits: the table also holds rows that are not in this reply. They
    // must stay unmarked in both runs.
    ASSERT_GT(table->rowCount(), 3);
    EXPECT_TRUE(new_titles(table).isEmpty()) << "a first run marks nothing";
    EXPECT_FALSE(log_text(h).contains("new since"));
    // With nothing marked as new, the filter would empty the table, so it cannot be switched on.
    EXPECT_FALSE(only_new->isEnabled());

    recall(h, 1);
    const Json hits = fixture_json(SEARCH_FIXTURE)["data"]["oppHits"];
    QStringList added = {qs(hits[3]["title"].get<std::string>()), qs(hits[4]["title"].get<std::string>())};
    // Both lists are sorted, because the order of the table need not be the order of the reply.
    QStringList marked = new_titles(table);
    marked.sort();
    added.sort();
    EXPECT_EQ(marked, added);
    // The log names the day of the previous run, which was today, hence due_in(0).
    EXPECT_TRUE(log_text(h).contains("2 new since " + qs(uitest::due_in(0)))) << log_text(h).toStdString();
    // The marker leaves the title text alone: the row actions read it.
    table->setCurrentCell(0, TITLE_COL);
    EXPECT_EQ(qs(json_text(*h.app->search_tab()->_selected_grant(), "Title")), table->item(0, TITLE_COL)->text());

    ASSERT_TRUE(only_new->isEnabled());
    only_new->setChecked(true);
    EXPECT_EQ(visible_rows(table), 2);
    // Sorting moves rows; the filter follows them.
    table->horizontalHeader()->setSortIndicator(TITLE_COL, Qt::AscendingOrder);
    EXPECT_EQ(visible_rows(table), 2);
    // The count alone would not show a mistake. A table hides row positions and not items, so
    // after a sort without refiltering two rows would still be visible, but with the wrong titles.
    for (int r = 0; r < table->rowCount(); ++r) {
        if (!table->isRowHidden(r)) {
            EXPECT_TRUE(added.contains(table->item(r, TITLE_COL)->text()));
        }
    }
    only_new->setChecked(false);
    EXPECT_EQ(visible_rows(table), table->rowCount());

    // The seen keys are in the saved document, with the search.
    const Json saved = uitest::saved_config()["saved_searches"][0];
    EXPECT_EQ(saved["term"], "food security");
    // Ten characters, the length of a date as MM/DD/YYYY.
    EXPECT_EQ(saved["last_run"].get<std::string>().size(), 10u);
    // At least five and not exactly five: besides the five hits, the other rows of the table may
    // have keys here too.
    EXPECT_GE(saved["seen"].size(), 5u);
}

// A row the filter hides is no longer chosen: no button acts on it.
TEST_F(WatchTest, OnlyNewLeavesNoHiddenRowToActOn) {
    doc["saved_searches"] = Json::array({{{"term", "food security"}, {"state", ""}}});
    save_config(doc);
    server.route_sequence("POST", "/v1/api/search2", {ok(search_reply(3)), ok(search_reply(5))});
    AppHarness h;
    ui::SearchTab* tab = h.app->search_tab();
    auto* table = tab->results_table();
    auto* only_new = uitest::find<QCheckBox>(tab, "only_new_check");
    // The first recall only sets what counts as seen. The second leaves the table with both marked
    // and unmarked rows, and this test needs one of each.
    recall(h, 1);
    recall(h, 1);
    int old_row = -1;
    int new_row = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        // Keeps the last row of each kind; any one of them would do.
        const bool is_new = table->item(r, TITLE_COL)->data(Qt::UserRole + 1).toBool();
        (is_new ? new_row : old_row) = r;
    }
    ASSERT_GE(old_row, 0);
    ASSERT_GE(new_row, 0);
    const char* row_buttons[] = {"add_pipeline_btn", "draft_template_btn", "draft_ai_btn", "explain_fit_btn",
                                 "open_portal_btn"};

    // The selected row is hidden by the filter: nothing is selected any more.
    table->selectRow(old_row);
    // Shows that the button was enabled by the selection, so that finding it disabled later can be
    // put down to the filter.
    ASSERT_TRUE(uitest::find<QPushButton>(tab, "add_pipeline_btn")->isEnabled());
    only_new->setChecked(true);
    ASSERT_TRUE(table->isRowHidden(old_row));
    EXPECT_FALSE(tab->_selected_grant().has_value());
    for (const char* name : row_buttons) EXPECT_FALSE(uitest::find<QPushButton>(tab, name)->isEnabled()) << name;
    // click() does nothing on a disabled button. Had it stayed enabled, the hidden grant would now
    // be in the pipeline.
    uitest::find<QPushButton>(tab, "add_pipeline_btn")->click();
    EXPECT_TRUE(json_array(h.app->document().data(), "pipeline").empty());

    // A visible row stays chosen through the filter, and is the one acted on.
    table->selectRow(new_row);
    // The filter is still on from above, and setChecked with the same state emits nothing. It is
    // switched off first so that switching it on applies it anew, now with a visible row selected.
    only_new->setChecked(false);
    only_new->setChecked(true);
    ASSERT_TRUE(tab->_selected_grant().has_value());
    uitest::find<QPushButton>(tab, "add_pipeline_btn")->click();
    const Json pipeline = json_array(h.app->document().data(), "pipeline");
    // One entry in all: the click on the hidden row added none, and this one added the visible
    // row.
    ASSERT_EQ(pipeline.size(), 1u);
    EXPECT_EQ(qs(json_text(pipeline[0], "Title")), table->item(new_row, TITLE_COL)->text());
}

TEST_F(WatchTest, SeenListStaysWithinItsBoundOverAHundredRuns) {
    Json seen = Json::array();
    // Leaves ten free places. Each run brings five new keys, so the list is full after two runs at
    // the latest, and the rest of the hundred must push old keys out.
    for (std::size_t i = 0; i < SEEN_KEYS_MAX - 10; ++i) seen.push_back("Old|row " + std::to_string(i));
    doc["saved_searches"] = Json::array({{{"term", "food security"}, {"state", ""}, {"seen", seen}}});
    save_config(doc);
    // Every run brings five opportunities that were never listed before.
    std::atomic_int run{0};
    // The handler holds a reference to the counter, which is atomic because requests may be served
    // on another thread than the test's.
    server.route_handler("POST", "/v1/api/search2", [&run](const testsupport::RecordedRequest&) {
        Json body = Json::parse(search_reply(5));
        const int n = run++;
        for (std::size_t i = 0; i < 5; ++i) {
            // Only the number changes while the titles stay the same, so these rows count as new
            // only if they are told apart by opportunity number.
            body["data"]["oppHits"][i]["number"] = "RUN-" + std::to_string(n) + "-" + std::to_string(i);
        }
        return ok(body.dump());
    });
    AppHarness h;
    for (int i = 0; i < 100; ++i) {
        recall(h, 1);
        // The first run is left unchecked. From the second on, exactly the five renumbered hits
        // are new, which also shows that a full list does not turn the other rows into news again.
        if (i > 0) {
            ASSERT_EQ(new_titles(h.app->search_tab()->results_table()).size(), 5) << "run " << i;
        }
    }
    const Json kept = uitest::saved_config()["saved_searches"][0]["seen"];
    // Full to the bound and not beyond it.
    ASSERT_EQ(kept.size(), SEEN_KEYS_MAX);
    // Counting starts at 0, so the hundredth run is 99 and its fifth hit is 4. The newest key must
    // have survived the trimming.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), Json("opp:RUN-99-4")), 1);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), Json("Old|row 0")), 0) << "the oldest keys go first";
}

// ---- pursued opportunities watched for changes ----

namespace {

// A pipeline as "Add to Pipeline" leaves it: two open Grants.gov entries, one
// awarded, one older entry without an opportunity id.
Json watched_pipeline() {
    const Json hits = fixture_json(SEARCH_FIXTURE)["data"]["oppHits"];
    // Builds a row as a search result would hold it. The opportunity id is in both the link and
    // the notes, and make_pipeline_entry turns the row into an entry that remembers the Grants.gov
    // values for later comparison.
    const auto row = [](const Json& hit, const std::string& status, const std::string& close) {
        return Json{{"Source", "Grants.gov"},
                    {"Title", hit["title"]},
                    {"Funder", hit["agency"]},
                    {"Status", status},
                    {"Close Date", close},
                    {"Link", "https://www.grants.gov/search-results-detail/" + hit["id"].get<std::string>()},
                    {"Notes", "id=" + hit["id"].get<std::string>() + "; Opp #" + hit["number"].get<std::string>()}};
    };
    // The tests refer to these entries by position: 0 the forecast, 1 the one whose date moves, 2
    // the awarded one, 3 the older one. New entries belong at the end.
    Json list = Json::array();
    list.push_back(make_pipeline_entry(row(hits[0], "Forecasted", "08/03/2026"), "$25,000"));  // now posted
    list.push_back(make_pipeline_entry(row(hits[1], "Posted", "05/12/2028"), "$25,000"));      // date moves
    // The stage is set after the entry is made, and it alone keeps this one from being fetched: it
    // has an opportunity id like the two before it.
    Json awarded = make_pipeline_entry(row(hits[2], "Posted", "01/01/2027"), "$9,000");
    awarded["Stage"] = "Awarded";
    list.push_back(awarded);
    // Made by hand, with no source, no link and no remembered Grants.gov values. The "id=1" in its
    // notes does not get it fetched.
    list.push_back(Json{{"Title", "Older entry"},
                        {"Funder", "USDA"},
                        {"Stage", "Applying"},
                        {"Deadline", ""},
                        {"Amount", ""},
                        {"Link", ""},
                        {"Notes", "id=1; Opp #X"}});
    return list;
}

// fetchOpportunity: the recorded reply for the first entry (posted since);
// for the second a copy of it retitled as that opportunity, its close date
// moved to 06/30/2028.
void route_opportunities(LoopbackServer& server) {
    const Json hits = fixture_json(SEARCH_FIXTURE)["data"]["oppHits"];
    const std::string second_id = hits[1]["id"];
    const std::string second_title = hits[1]["title"];
    // The strings are captured by value, because the handler goes on answering after this function
    // has returned.
    server.route_handler("POST", "/v1/api/fetchOpportunity",
                         [second_id, second_title](const testsupport::RecordedRequest& req) {
                             const Json asked = Json::parse(req.body, nullptr, false);
                             Json body = fixture_json(OPPORTUNITY_FIXTURE);
                             // The first entry gets the recorded reply as it is, which differs
                             // from it in status alone. For the second the title is set to its own
                             // and only the date differs, so each entry yields exactly one change.
                             if (json_text(asked, "opportunityId") == second_id) {
                                 body["data"]["opportunityTitle"] = second_title;
                                 // Both forms of the closing date are moved together, so the reply
                                 // agrees with itself whichever of them is read.
                                 body["data"]["synopsis"]["responseDateStr"] = "2028-06-30-00-00-00";
                                 body["data"]["synopsis"]["responseDate"] = "Jun 30, 2028 12:00:00 AM EDT";
                             }
                             return ok(body.dump());
                         });
}

}  // namespace

TEST_F(WatchTest, ChangesDialogListsAMovedDateAndAPostedForecastAndAppliesOnlyTheTicked) {
    doc["pipeline"] = watched_pipeline();
    save_config(doc);
    route_opportunities(server);
    AppHarness h;
    ui::PipelineTab* tab = h.app->pipeline_tab();
    // A copy, taken before the check, to compare the saved entries with afterwards.
    const Json before = h.app->document().data()["pipeline"];

    std::vector<QStringList> lines;
    QString summary;
    // Takes the place of running the dialog: it reads the table, ticks and applies, then returns
    // the result. It is called while the workers settle, so what it collects is checked only after
    // that.
    ScopedModalRunner runner([&](QDialog& d) {
        auto* changes = dynamic_cast<ui::ChangesDialog*>(&d);
        // Dialogs of another kind are turned away, so an unexpected one cannot block the test.
        if (!changes) {
            d.reject();
            return d.result();
        }
        auto& dialog = *changes;
        summary = dialog.summary()->text();
        for (int r = 0; r < dialog.table()->rowCount(); ++r) {
            QStringList line;
            for (int c = 0; c < 4; ++c) line << dialog.table()->item(r, c)->text();
            lines.push_back(line);
        }
        EXPECT_FALSE(dialog.apply_button()->isEnabled()) << "nothing is ticked at first";
        // Ticks by the name of the field and not by row number, so the right change is applied
        // even if the order differs. The order has its own check below.
        for (int r = 0; r < dialog.table()->rowCount(); ++r) {
            if (dialog.table()->item(r, 1)->text() == "Close date") dialog.set_ticked(r, true);
        }
        dialog.apply_button()->click();
        return d.result();
    });
    // The click only starts the check. The dialog opens once the replies are in, during settle.
    uitest::find<QPushButton>(tab, "check_changes_btn")->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));

    const QString first = qs(json_text(before[0], "Title"));
    const QString second = qs(json_text(before[1], "Title"));
    ASSERT_EQ(lines.size(), 2u) << summary.toStdString();
    EXPECT_EQ(lines[0], (QStringList{first, "Status", "Forecasted", "Posted"}));
    EXPECT_EQ(lines[1], (QStringList{second, "Close date", "05/12/2028", "06/30/2028"}));
    // Two of the four entries are not fetched, but the summary reports just one as skipped.
    EXPECT_TRUE(summary.contains("1 entry was skipped")) << summary.toStdString();
    // Awarded entries and the entry without an id are not fetched.
    EXPECT_EQ(server.request_count(), 2u);

    const Json after = uitest::saved_config()["pipeline"];
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[1]["Deadline"], "06/30/2028");
    EXPECT_EQ(after[1]["Amount"], before[1]["Amount"]);
    EXPECT_EQ(after[1]["Title"], before[1]["Title"]);
    // The table shows the new date without a reload. Column 3 is the deadline in this table.
    EXPECT_EQ(tab->table()->item(1, 3)->text(), "06/30/2028");
    // The unticked status change left the first entry as it was.
    EXPECT_EQ(after[0]["Notes"], before[0]["Notes"]);
    // The remembered status is still the old one. This is what makes the change come up again at
    // the next check.
    EXPECT_EQ(after[0]["grants_gov"]["status"], "Forecasted");
    EXPECT_EQ(after[0]["Deadline"], before[0]["Deadline"]);
    // Entries that were not fetched are compared whole: no field of theirs may change.
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);

    // Checked again: the applied change is gone, the unticked one remains.
    lines.clear();
    // Replaces the first runner while both exist. Locals are destroyed in reverse order, so this
    // one puts the first back, and the first then restores what was there before it.
    ScopedModalRunner look([&](QDialog& d) {
        auto* changes = dynamic_cast<ui::ChangesDialog*>(&d);
        if (!changes) {
            d.reject();
            return d.result();
        }
        auto& dialog = *changes;
        for (int r = 0; r < dialog.table()->rowCount(); ++r) lines.push_back({dialog.table()->item(r, 1)->text()});
        d.reject();
        return d.result();
    });
    uitest::find<QPushButton>(tab, "check_changes_btn")->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    // The date now agrees with Grants.gov, so only the status that was left unticked still
    // differs.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], QStringList{"Status"});
}

// Grants.gov out of reach, or replies that say nothing about any
// opportunity: a failed check, not "no changes". One line, nothing changes,
// nothing is recorded, so the start-up check runs again.
TEST_F(WatchTest, ACheckThatReadsNothingSaysSoInOneLineAndIsNotRecorded) {
    // The reply is what Grants.gov sends for each opportunity; the line is the full text expected
    // both in the warning box and in the status bar.
    struct Case {
        const char* name;
        Reply reply;
        std::string line;
    };
    // The body is valid JSON, so the status alone has to make this reply count as unread.
    Reply unavailable = ok("{}");
    unavailable.status = 503;
    // The count is 2 although the pipeline has four entries: only the two open ones with an
    // opportunity id are asked about.
    const std::string unreadable =
        "Could not check for changes: Grants.gov gave no readable answer for any of the 2 opportunities in your "
        "pipeline (";
    const Case cases[] = {
        {"refused", ok("{}"), "Could not check for changes: Grants.gov unavailable (connection refused)."},
        {"errorcode", ok(testsupport::fixture_text("grantsgov/UNCONFIRMED-SHAPE-v1-search2-error-errorcode1.json")),
         unreadable + "unreadable reply)."},
        {"data null", ok(R"({"errorcode":0,"msg":"Webservice Succeeds","data":null})"),
         unreadable + "unreadable reply)."},
        {"503 for each", unavailable, unreadable + "status 503)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc["pipeline"] = watched_pipeline();
        // Set again for each case, because the "refused" case points one host at a closed port.
        // Without this the later cases would never reach the server.
        doc["service_hosts"] = testsupport::sources_at(server.base_url());
        if (std::string(c.name) == "refused") {
            doc["service_hosts"]["grants_gov_api"] = "http://127.0.0.1:" + std::to_string(testsupport::refused_port());
        }
        save_config(doc);
        // Read back from the saved document, so the comparison after the check is between two
        // reads of the same kind.
        const Json pipeline_before = uitest::saved_config()["pipeline"];
        server.route("POST", "/v1/api/fetchOpportunity", c.reply);
        int dialogs = 0;
        // Stays in force for both halves of the case, the click and the start-up check. Neither
        // may open the changes dialog.
        const ScopedModalRunner runner = counting_changes_dialogs(dialogs);
        {
            // This window ends with the scope, before the start-up option is written and the
            // second window loads the document.
            AppHarness h;
            auto* button = uitest::find<QPushButton>(h.app->pipeline_tab(), "check_changes_btn");
            button->click();
            ASSERT_TRUE(uitest::settle(h.app->workers()));
            EXPECT_EQ(dialogs, 0);
            // Asks for the last box of the warning kind, which is the one that reports the
            // failure.
            const auto box = h.state->last("warning");
            EXPECT_EQ(box.title, "Check for changes");
            EXPECT_EQ(box.text.toStdString(), c.line);
            const Json after = uitest::saved_config();
            EXPECT_EQ(after["pipeline"], pipeline_before);
            // The date of the last check is written only after a check that read something. With a
            // date for today the start-up check would not run again today.
            EXPECT_FALSE(after.contains("changes_checked"));
            // A failed check must free the button too, or the user could not try again.
            EXPECT_TRUE(button->isEnabled());
        }
        // The quiet start-up check says it in the status bar and is not marked done.
        Json on = uitest::saved_config();
        on[std::string(WATCH_ON_START_KEY)] = true;
        save_config(on);
        auto app = start_with_checks();
        app->show();
        // Waits for the message itself. The check starts 50 ms after the window, so settle on its
        // own could return before there is any work to wait for.
        ASSERT_TRUE(
            uitest::wait_until([&] { return app->status_bar()->currentMessage().toStdString() == c.line; }, 30000));
        ASSERT_TRUE(uitest::settle(app->workers()));
        // The window is shown, so a hidden button here means that there is no notice, and not
        // merely that nothing is on screen.
        EXPECT_FALSE(app->findChild<QPushButton*>("pipeline_changes_btn")->isVisible());
        EXPECT_FALSE(uitest::saved_config().contains("changes_checked"));
        EXPECT_EQ(dialogs, 0);
    }
}

// Some opportunities read, some not: the changes are listed with a count of
// the unreadable. Two entries of one opportunity each get their own line and
// tick; a ticked ceiling goes to Notes and leaves the requested Amount; a
// dismissed change does not come back.
TEST_F(WatchTest, PartialReadsListTheChangesAndEachTickIsForItsOwnEntry) {
    const Json hits = fixture_json(SEARCH_FIXTURE)["data"]["oppHits"];
    Json pipeline = watched_pipeline();
    // Set before the twin is copied, so both entries remember a ceiling of $1,000,000. The
    // recorded reply has $1,200,000, which gives each of them a second change next to the status.
    pipeline[0]["grants_gov"]["award_ceiling"] = "1000000";
    Json twin = pipeline[0];
    twin["Title"] = "Same opportunity, second unit";
    // With no requested amount of its own the twin may take the new ceiling as its Amount, while
    // the first entry keeps its $25,000.
    twin["Amount"] = "";
    // Goes to position 4, behind the four entries of watched_pipeline.
    pipeline.push_back(twin);
    doc["pipeline"] = pipeline;
    save_config(doc);
    const std::string first_id = hits[0]["id"];
    // Answers for the opportunity shared by the first entry and its twin, and fails for the other
    // one. That makes two entries readable and one opportunity unread.
    server.route_handler("POST", "/v1/api/fetchOpportunity", [first_id](const testsupport::RecordedRequest& req) {
        if (json_text(Json::parse(req.body, nullptr, false), "opportunityId") != first_id) {
            Reply r = ok("{}");
            r.status = 503;
            return r;
        }
        return ok(testsupport::fixture_text(OPPORTUNITY_FIXTURE));
    });
    AppHarness h;
    std::vector<QStringList> lines;
    QString summary;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* dialog = dynamic_cast<ui::ChangesDialog*>(&d);
        if (!dialog) {
            d.reject();
            return d.result();
        }
        summary = dialog->summary()->text();
        for (int r = 0; r < dialog->table()->rowCount(); ++r) {
            QStringList line;
            for (int c = 0; c < 4; ++c) line << dialog->table()->item(r, c)->text();
            lines.push_back(line);
        }
        // The first entry: its ceiling is ticked, its status dismissed.
        // The twin: only its ceiling is ticked.
        for (int r = 0; r < dialog->table()->rowCount(); ++r) {
            const bool ceiling = lines[static_cast<std::size_t>(r)][1] == "Award ceiling";
            // Rows 0 and 1 belong to the first entry, 2 and 3 to the twin. Row 0 (status) is
            // dismissed, row 1 (ceiling) is ticked, row 2 is left alone and row 3 (ceiling) is
            // ticked.
            if (r < 2) {
                dialog->set_ticked(r, ceiling);
                dialog->set_dismissed(r, !ceiling);
            } else if (ceiling) {
                dialog->set_ticked(r, true);
            }
        }
        dialog->apply_button()->click();
        return d.result();
    });
    uitest::find<QPushButton>(h.app->pipeline_tab(), "check_changes_btn")->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));

    const QString first = qs(json_text(pipeline[0], "Title"));
    // Two changes for each of two entries. The opportunity that could not be read adds no line,
    // only a sentence in the summary.
    ASSERT_EQ(lines.size(), 4u) << summary.toStdString();
    EXPECT_EQ(lines[0], (QStringList{first, "Status", "Forecasted", "Posted"}));
    // The line tells the user beforehand that the ceiling will not replace the Amount. The twin
    // has no Amount to keep, so its line below shows the bare figure.
    EXPECT_EQ(lines[1], (QStringList{first, "Award ceiling", "$1,000,000 (your Amount $25,000 stays; noted in Notes)",
                                     "$1,200,000"}));
    EXPECT_EQ(lines[2], (QStringList{"Same opportunity, second unit", "Status", "Forecasted", "Posted"}));
    EXPECT_EQ(lines[3], (QStringList{"Same opportunity, second unit", "Award ceiling", "$1,000,000", "$1,200,000"}));
    EXPECT_TRUE(summary.contains("1 opportunity could not be read from Grants.gov.")) << summary.toStdString();
    // A partial read counts as a check, so its date is recorded, unlike when nothing could be
    // read.
    EXPECT_EQ(json_text(uitest::saved_config(), "changes_checked").size(), 10u);

    const Json after = uitest::saved_config()["pipeline"];
    EXPECT_EQ(after[0]["Amount"], "$25,000");
    EXPECT_NE(json_text(after[0], "Notes").find("Grants.gov award ceiling $1,000,000 \u2192 $1,200,000"),
              std::string::npos);
    // Dismissing takes over the new status as the remembered one, which is why the change does not
    // return.
    EXPECT_EQ(after[0]["grants_gov"]["status"], "Posted") << "dismissed";
    EXPECT_EQ(json_text(after[0], "Notes").find("status"), std::string::npos) << "a dismissal writes no note";
    // The same tick has a different effect here: with an empty Amount the ceiling is filled in,
    // not just noted.
    EXPECT_EQ(after[4]["Amount"], "$1,200,000");
    EXPECT_EQ(after[4]["grants_gov"]["status"], "Forecasted") << "the twin's status was neither ticked nor dismissed";

    // Checked again: only the twin's status change is left.
    lines.clear();
    ScopedModalRunner look([&](QDialog& d) {
        if (auto* dialog = dynamic_cast<ui::ChangesDialog*>(&d)) {
            for (int r = 0; r < dialog->table()->rowCount(); ++r) {
                lines.push_back({dialog->table()->item(r, 0)->text(), dialog->table()->item(r, 1)->text()});
            }
        }
        d.reject();
        return d.result();
    });
    uitest::find<QPushButton>(h.app->pipeline_tab(), "check_changes_btn")->click();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    // Both ceilings were applied and the first status was dismissed, which leaves the one change
    // that was neither.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (QStringList{"Same opportunity, second unit", "Status"}));
}

// "Check for changes" while the quiet start-up check runs waits for it and
// shows its result, instead of doing nothing.
TEST_F(WatchTest, CheckingDuringTheStartUpCheckShowsItsResult) {
    doc["pipeline"] = watched_pipeline();
    doc[std::string(WATCH_ON_START_KEY)] = true;
    save_config(doc);
    const Json hits = fixture_json(SEARCH_FIXTURE)["data"]["oppHits"];
    Reply slow = ok(testsupport::fixture_text(OPPORTUNITY_FIXTURE));
    // Keeps the check running long enough for the click below to arrive in the middle of it.
    slow.delay = std::chrono::milliseconds(700);
    server.route("POST", "/v1/api/fetchOpportunity", slow);
    int dialogs = 0;
    const ScopedModalRunner runner = counting_changes_dialogs(dialogs);
    auto app = start_with_checks();
    // The click is of interest only once the start-up check is under way. Before that it would
    // simply start a check of its own.
    ASSERT_TRUE(uitest::wait_until([&] { return app->pipeline_tab()->checking_changes(); }, 30000));
    auto* button = uitest::find<QPushButton>(app->pipeline_tab(), "check_changes_btn");
    button->click();
    // The button takes on the busy state of the check that is already running, as if the click had
    // started it.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), "Checking...");
    ASSERT_TRUE(uitest::settle(app->workers()));
    // The dialog may open a little after the workers are done, so its count is waited for.
    ASSERT_TRUE(uitest::wait_until([&] { return dialogs == 1; }));
    EXPECT_TRUE(button->isEnabled());
    // One request for each of the two open entries; a second check would have made it four. No
    // saved search is in the document to add requests of its own.
    EXPECT_EQ(server.request_count(), 2u) << "one check, not two";
    EXPECT_FALSE(app->findChild<QPushButton*>("pipeline_changes_btn")->isVisible());
}

// ---- the start-up checks ----

TEST_F(WatchTest, StartUpChecksReportThroughTheStatusBarOnlyWhenTurnedOn) {
    doc["saved_searches"] = Json::array({{{"term", "food security"}, {"state", ""}}});
    doc["pipeline"] = watched_pipeline();
    save_config(doc);
    // The first reply is for the run by hand, the second for the start-up check, which thus finds
    // two hits more.
    server.route_sequence("POST", "/v1/api/search2", {ok(search_reply(3)), ok(search_reply(5))});
    route_opportunities(server);

    {  // Off (the default): nothing reaches out.
        auto app = start_with_checks();
        // Waits 800 ms for a request that must not come, well past the 50 ms after which the
        // checks would start.
        EXPECT_FALSE(uitest::wait_until([&] { return server.request_count() > 0; }, 800));
        EXPECT_FALSE(app->findChild<QPushButton*>("saved_search_news_btn")->isVisible());
        // The user runs the saved search once, by hand.
        auto* saved = uitest::find<QComboBox>(app->search_tab(), "saved_combo");
        saved->setCurrentIndex(1);
        emit saved->activated(1);
        ASSERT_TRUE(uitest::settle(app->workers()));
    }

    // Read after the run by hand, so the list of seen rows is already in it. The option is then
    // switched on in the saved document for the next window to find.
    Json on = uitest::saved_config();
    const std::size_t seen_first = on["saved_searches"][0]["seen"].size();
    on[std::string(WATCH_ON_START_KEY)] = true;
    save_config(on);
    int dialogs = 0;
    // In place before the window starts, so a dialog opened by the start-up check would be
    // counted.
    const ScopedModalRunner runner = counting_changes_dialogs(dialogs);
    auto app = start_with_checks();
    app->show();
    auto* news = app->findChild<QPushButton*>("saved_search_news_btn");
    auto* changes = app->findChild<QPushButton*>("pipeline_changes_btn");
    ASSERT_TRUE(uitest::wait_until([&] { return news->isVisible() && changes->isVisible(); }, 30000));
    ASSERT_TRUE(uitest::settle(app->workers()));
    // Five hits now against three at the run by hand.
    EXPECT_EQ(news->text().toStdString(), "Saved searches: 2 new results");
    // The forecast that was posted and the date that moved, the same two changes the button finds.
    EXPECT_EQ(changes->text().toStdString(), "Grants.gov: 2 change(s) to your pipeline");
    EXPECT_EQ(dialogs, 0) << "the start-up check shows no dialog";
    EXPECT_EQ(json_text(uitest::saved_config(), "changes_checked").size(), 10u);

    EXPECT_EQ(uitest::saved_config()["saved_searches"][0]["seen"].size(), seen_first) << "the news wait to be seen";
    news->click();
    // Tab 2 is the search, tab 3 below is the pipeline.
    EXPECT_EQ(app->tabs()->currentIndex(), 2);
    auto* table = app->search_tab()->results_table();
    EXPECT_TRUE(uitest::find<QCheckBox>(app->search_tab(), "only_new_check")->isChecked());
    EXPECT_EQ(visible_rows(table), 2);
    EXPECT_FALSE(news->isVisible());
    // Only the click adds the two new rows to the list of seen ones.
    EXPECT_EQ(uitest::saved_config()["saved_searches"][0]["seen"].size(), seen_first + 2) << "seen once shown";

    changes->click();
    EXPECT_EQ(app->tabs()->currentIndex(), 3);
    // Counted right after the click, without waiting: the notice shows the changes already found
    // and does not fetch them again.
    EXPECT_EQ(dialogs, 1);
    // Ends this window before the next one starts, so the new one has only the saved document to
    // go by.
    app.reset();

    // Started again the same day: the saved searches run, the pipeline is not fetched again.
    const auto fetched = [&] {
        int n = 0;
        for (const auto& r : server.requests()) n += r.path == "/v1/api/fetchOpportunity" ? 1 : 0;
        return n;
    };
    const int fetched_once = fetched();
    // Both services answer from one server, so searches are what remains of all requests once the
    // fetches are taken off.
    const std::size_t searched_once = server.request_count() - static_cast<std::size_t>(fetched_once);
    app = start_with_checks();
    // Waits for a new search, which shows that the start-up checks have begun. Without that the
    // unchanged number of fetches below would mean nothing.
    ASSERT_TRUE(uitest::wait_until(
        [&] { return server.request_count() - static_cast<std::size_t>(fetched()) > searched_once; }, 30000));
    ASSERT_TRUE(uitest::settle(app->workers()));
    // The check earlier in this test recorded today's date, so the pipeline is not due again.
    EXPECT_EQ(fetched(), fetched_once);
}

// The quiet start-up run does not use up the news: a search remembers its
// rows as seen only once the user has seen them, through the notice or by
// recalling the search; a click on the notice while a search runs keeps it.
TEST_F(WatchTest, BackgroundRunKeepsItsNewsUntilTheUserHasSeenThem) {
    doc["saved_searches"] = Json::array({{{"term", "food security"}, {"state", ""}}});
    save_config(doc);
    Reply slow = ok(search_reply(1));
    slow.delay = std::chrono::milliseconds(1500);
    // The order matters: three hits for the run by hand, five for the start-up run, one slow hit
    // for the search that is still running at the click, and five again for the recall at the end.
    server.route_sequence("POST", "/v1/api/search2",
                          {ok(search_reply(3)), ok(search_reply(5)), slow, ok(search_reply(5))});
    {  // The user runs the saved search once, by hand.
        // The run by hand sets what counts as seen: without an earlier run nothing would be
        // reported as new.
        AppHarness h;
        recall(h, 1);
    }
    const Json seen_before = uitest::saved_config()["saved_searches"][0]["seen"];
    ASSERT_FALSE(seen_before.empty());

    Json on = uitest::saved_config();
    on[std::string(WATCH_ON_START_KEY)] = true;
    save_config(on);
    auto app = start_with_checks();
    app->show();
    auto* news = app->findChild<QPushButton*>("saved_search_news_btn");
    ASSERT_TRUE(uitest::wait_until([&] { return news->isVisible(); }, 30000));
    ASSERT_TRUE(uitest::settle(app->workers()));
    EXPECT_EQ(news->text().toStdString(), "Saved searches: 2 new results");
    // The start-up run has found the two rows but must not store them. If it did, the recall at
    // the end would mark nothing.
    EXPECT_EQ(uitest::saved_config()["saved_searches"][0]["seen"], seen_before) << "not seen yet";

    // A search is running when the notice is clicked: the notice stays.
    ui::SearchTab* tab = app->search_tab();
    tab->search_input()->setText("youth arts");
    tab->search_all_sources();
    // The 1500 ms delay of this reply keeps the tab busy while the notice is clicked.
    ASSERT_TRUE(tab->busy());
    news->click();
    EXPECT_TRUE(news->isVisible());
    EXPECT_TRUE(app->status_bar()->currentMessage().contains("A search is running"));
    ASSERT_TRUE(uitest::settle(app->workers()));
    // The other search has replaced the table, yet the news of the saved search is still waiting.
    EXPECT_EQ(tab->saved_search_news_count(), 2);

    // Recalling the search shows its news itself, and the notice goes.
    recall_in(app.get(), 1);
    const Json hits = fixture_json(SEARCH_FIXTURE)["data"]["oppHits"];
    QStringList added = {qs(hits[3]["title"].get<std::string>()), qs(hits[4]["title"].get<std::string>())};
    QStringList marked = new_titles(tab->results_table());
    added.sort();
    marked.sort();
    // The rows are marked against the run by hand, as nothing has been stored since, so the same
    // two hits are new once more.
    EXPECT_EQ(marked, added);
    EXPECT_FALSE(news->isVisible());
    EXPECT_EQ(tab->saved_search_news_count(), 0);
    // Now that the user has seen them, the two rows join the seen list.
    EXPECT_EQ(uitest::saved_config()["saved_searches"][0]["seen"].size(), seen_before.size() + 2);
}

TEST_F(WatchTest, StartUpOptionIsOffByDefaultAndSavedAtOnce) {
    // The document from SetUp does not contain the option, so the box shows its default.
    save_config(doc);
    AppHarness h;
    auto* check = uitest::find<QCheckBox>(h.app->settings_tab(), "watch_on_start_check");
    EXPECT_EQ(check->text(), "Check my saved searches when MirelDev starts");
    EXPECT_FALSE(check->isChecked());
    check->setChecked(true);
    // No save button is pressed; the toggle writes the document itself.
    EXPECT_TRUE(json_bool(uitest::saved_config(), WATCH_ON_START_KEY));
    check->setChecked(false);
    // The last argument is the value for a missing key. As it is true, a result of false shows
    // that the option was stored as off and not just left out.
    EXPECT_FALSE(json_bool(uitest::saved_config(), WATCH_ON_START_KEY, true));
}
