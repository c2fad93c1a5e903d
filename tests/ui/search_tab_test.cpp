/*
 * Drives the search tab through its real widgets and checks the results table, the activity log,
 * the saved configuration and the recorded dialogs. The fixture writes a configuration that points
 * the sources at a loopback server, and each test then builds its own harness, which picks that
 * configuration up. Searches run on workers, so a test has to wait for them to settle before it
 * reads the table. The table can be re-sorted by the user while the tab's results() list keeps Win
 * order, and several tests depend on that difference.
 */
#include "ui/tabs/search_tab.h"

#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "loopback_server.h"
#include "scripted_services.h"
#include "service_hosts.h"
#include "temp_home.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/text_conv.h"
#include "ui_test_helpers.h"
#include "xlsx_cells.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace mireldev;
using testsupport::AppHarness;

namespace {

// Every source points at one loopback server: Grants.gov answers with a
// recorded search, the others are unavailable, curated leads always come.
class SearchTest : public ::testing::Test {
protected:
    // Must finish before a test creates its AppHarness, since the app reads the store and the
    // configuration when it starts. The server is a fixture member and already exists here, so its
    // base URL can go into the document.
    void SetUp() override {
        set_secret_store(std::make_shared<MemorySecretStore>());
        Json doc = Json::object();
        doc["service_hosts"] = testsupport::sources_at(server.base_url());
        doc["profile"] = {{"program", "food pantry"}, {"amount_value", 25000}, {"amount", "$25,000"}};
        save_config(doc);
        server.route_fixture("POST", "/v1/api/search2", "grantsgov/v1-search2-food-security-posted-rows5.json");
    }
    void TearDown() override { set_secret_store(nullptr); }

    // Looks below the search tab only, so widgets elsewhere in the window are not considered.
    template <typename T>
    static T* find(AppHarness& h, const char* name) {
        return uitest::find<T>(h.app->search_tab(), name);
    }
    // Runs one search to its end. The default state selects the blank first entry, while a code
    // missing from the list would give index -1 and clear the selection. The ASSERTs return from
    // this helper only; the calling test carries on after a failure here.
    static void run_search(AppHarness& h, const QString& term, const QString& state = {}) {
        find<QLineEdit>(h, "search_input")->setText(term);
        auto* states = find<QComboBox>(h, "state_combo");
        states->setCurrentIndex(states->findText(state));
        h.app->search_tab()->search_all_sources();
        ASSERT_TRUE(uitest::settle(h.app->workers()));
        ASSERT_FALSE(h.app->search_tab()->busy());
    }
    // A cell without an item yields an empty string, so list positions always match table rows.
    static QStringList column(QTableWidget* t, int c) {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r) out << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return out;
    }
    static QString log_text(AppHarness& h) { return h.app->search_tab()->activity_log()->toPlainText(); }

    // Built anew for each test, so request counts start at zero. It outlives the harness, which is
    // local to the test body.
    testsupport::LoopbackServer server;
};

// Drops the last character and parses the rest: "85%" gives 85. Text that is not a number gives 0.
int pct(const QString& s) { return s.left(s.size() - 1).toInt(); }

}  // namespace

TEST_F(SearchTest, StatesListStartsEmptyThenByNameThenDC) {
    AppHarness h;
    auto* states = find<QComboBox>(h, "state_combo");
    // One blank entry, 50 states and DC make 52. The order follows the state names and not the
    // codes, which is why AL comes before AK and AZ before AR.
    ASSERT_EQ(states->count(), 52);
    EXPECT_EQ(states->itemText(0), "");
    EXPECT_EQ(states->itemText(1), "AL");
    EXPECT_EQ(states->itemText(2), "AK");
    EXPECT_EQ(states->itemText(3), "AZ");
    EXPECT_EQ(states->itemText(4), "AR");
    EXPECT_EQ(states->itemText(50), "WY");
    EXPECT_EQ(states->itemText(51), "DC");
}

TEST_F(SearchTest, NeedsATermOrAState) {
    AppHarness h;
    // With both fields blank the call must return after the message without starting a worker; the
    // busy check below proves that.
    h.app->search_tab()->search_all_sources();
    EXPECT_EQ(h.state->last().title, "Enter a search term");
    EXPECT_EQ(h.state->last().text, "Type a search term or pick a state first.");
    EXPECT_FALSE(h.app->search_tab()->busy());
    // A state alone is enough, and the log then shows the empty term as a pair of quotes.
    run_search(h, "", "CA");
    EXPECT_EQ(server.request_count() > 0, true);
    EXPECT_TRUE(log_text(h).contains("Searching for '' in CA ..."));
}

// Results are scored for the term and state that were searched, even when the
// box has been edited while the search ran.
TEST_F(SearchTest, ScoresFollowTheSearchNotTheBoxEditedMeanwhile) {
    AppHarness h;
    auto* tab = h.app->search_tab();
    // Maps title to Fit, so two runs compare equal whatever their row order. Rows with the same
    // title collapse into the last one.
    const auto fits_by_title = [&] {
        std::map<QString, QString> out;
        auto* t = tab->results_table();
        for (int r = 0; r < t->rowCount(); ++r) out[t->item(r, 3)->text()] = t->item(r, 1)->text();
        return out;
    };
    // The reference run, with the fields left untouched until the results are in.
    run_search(h, "food security", "OH");
    const auto expected = fits_by_title();
    ASSERT_FALSE(expected.empty());

    find<QLineEdit>(h, "search_input")->setText("food security");
    auto* states = find<QComboBox>(h, "state_combo");
    states->setCurrentIndex(states->findText("OH"));
    // Called directly instead of through run_search, because the fields have to change between the
    // start of the search and the wait for its workers. Scoring from the live widgets would use
    // the museum term and AK, and the Fit values would differ from the reference.
    tab->search_all_sources();
    find<QLineEdit>(h, "search_input")->setText("museum exhibits theatre");
    states->setCurrentIndex(states->findText("AK"));
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    ASSERT_FALSE(tab->busy());
    EXPECT_EQ(fits_by_title(), expected);
}

TEST_F(SearchTest, ResultsAreScoredRankedAndColoured) {
    AppHarness h;
    auto* tab = h.app->search_tab();
    find<QLineEdit>(h, "search_input")->setText("food security");
    QTest::keyClick(find<QLineEdit>(h, "search_input"), Qt::Key_Return);
    QTest::keyClick(find<QLineEdit>(h, "search_input"), Qt::Key_Return);  // ignored while busy
    EXPECT_EQ(find<QPushButton>(h, "search_btn")->text(), "Searching...");
    EXPECT_FALSE(find<QPushButton>(h, "search_btn")->isEnabled());
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    ASSERT_FALSE(tab->busy());
    // Other sources share this server, so only the Grants.gov path is counted. Two Return presses
    // must produce one such request.
    int grants_requests = 0;
    for (const auto& r : server.requests()) grants_requests += r.path == "/v1/api/search2" ? 1 : 0;
    EXPECT_EQ(grants_requests, 1);
    EXPECT_TRUE(log_text(h).contains("Searching for 'food security' ..."));
    EXPECT_TRUE(log_text(h).contains("result(s) after de-duplication."));
    EXPECT_TRUE(json_bool(h.app->document().data(), "has_searched"));

    auto* table = tab->results_table();
    ASSERT_GT(table->rowCount(), 5);
    EXPECT_EQ(static_cast<int>(tab->results().size()), table->rowCount());
    const QStringList wins = column(table, 0);
    // Comparing neighbours is enough to prove the whole column descending; equal values are
    // allowed.
    for (int i = 1; i < wins.size(); ++i) EXPECT_GE(pct(wins[i - 1]), pct(wins[i]));
    for (const auto& f : column(table, 1)) EXPECT_TRUE(f.endsWith('%'));
    // Stored results are in Win order too, and keep the hidden reasons.
    EXPECT_FALSE(json_text(tab->results()[0], "_win_label").empty());
    const QString tip = table->item(0, 0)->toolTip();
    EXPECT_TRUE(tip.contains(QString::fromUtf8(" chance to win \u2014 "))) << tip.toStdString();
    EXPECT_TRUE(table->item(0, 0)->font().bold());
    EXPECT_TRUE(find<QPushButton>(h, "export_results_btn")->isEnabled());
    EXPECT_FALSE(find<QProgressBar>(h, "search_progress")->isVisible());
    EXPECT_EQ(find<QPushButton>(h, "search_btn")->text(), "Search ALL Sources");

    // Row buttons follow the current row.
    EXPECT_FALSE(find<QPushButton>(h, "add_pipeline_btn")->isEnabled());
    table->setCurrentCell(0, 3);
    EXPECT_TRUE(find<QPushButton>(h, "add_pipeline_btn")->isEnabled());
    EXPECT_TRUE(find<QPushButton>(h, "open_portal_btn")->isEnabled());
    // The selected grant comes without the underscore-prefixed _win_label that results() keeps, so
    // that internal field does not travel on with it.
    const auto grant = tab->_selected_grant();
    ASSERT_TRUE(grant.has_value());
    EXPECT_FALSE(grant->contains("_win_label"));
    EXPECT_EQ(QString::fromStdString(json_text(*grant, "Title")), table->item(0, 3)->text());
}

TEST_F(SearchTest, HeaderClicksSortByNumberAndDate) {
    AppHarness h;
    run_search(h, "food security");
    auto* table = h.app->search_tab()->results_table();
    auto* header = table->horizontalHeader();
    // Five pixels past the section's left edge and half the header's height puts the click inside
    // the Close Date column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(6) + 5, header->height() / 2));
    const QStringList dates = column(table, 6);
    // Dated rows must come first in ascending order, with blanks at the end. Sorting the text
    // would fail: "01/05/2027" precedes "12/01/2026" as a string but is the later date.
    bool seen_blank = false;
    QDate previous;
    for (const auto& d : dates) {
        if (d.isEmpty()) {
            seen_blank = true;
            continue;
        }
        EXPECT_FALSE(seen_blank) << "a dated row after an undated one";
        const QDate date = QDate::fromString(d, "MM/dd/yyyy");
        if (previous.isValid() && date.isValid()) {
            EXPECT_LE(previous, date);
        }
        // Text that does not parse as a date is passed over, so the next real date is compared
        // with the last real one.
        if (date.isValid()) previous = date;
    }
    // Win is sorted highest first at start; a click on it shows the lowest first.
    header->setSortIndicator(0, Qt::DescendingOrder);
    // Clicking the section that already carries the indicator flips its direction, so the
    // descending order set above becomes ascending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    const QStringList wins = column(table, 0);
    for (int i = 1; i < wins.size(); ++i) EXPECT_LE(pct(wins[i - 1]), pct(wins[i]));
}

TEST_F(SearchTest, AddedRowsTurnGreenUntilRemoved) {
    AppHarness h;
    run_search(h, "food security");
    auto* table = h.app->search_tab()->results_table();
    table->setCurrentCell(0, 3);
    // Remembered so the row can be found again by title after the add, without assuming that it
    // kept its position.
    const QString title = table->item(0, 3)->text();
    find<QPushButton>(h, "add_pipeline_btn")->click();
    ASSERT_EQ(json_array(uitest::saved_config(), "pipeline").size(), 1u);
    const Json entry = json_array(uitest::saved_config(), "pipeline")[0];
    EXPECT_EQ(entry["Stage"], "Interested");
    // The same amount as in the profile that SetUp saved.
    EXPECT_EQ(entry["Amount"], "$25,000");
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 3)->text() == title) row = r;
    }
    // A row of -1 means the title was not found; stopping here avoids using a null item below.
    ASSERT_GE(row, 0);
    EXPECT_EQ(table->item(row, 2)->background().color(), QColor(225, 245, 225));

    table->setCurrentCell(row, 3);
    // A second add of the same grant must only log a message and leave a single entry.
    find<QPushButton>(h, "add_pipeline_btn")->click();
    EXPECT_TRUE(log_text(h).contains("Already in pipeline."));
    EXPECT_EQ(json_array(uitest::saved_config(), "pipeline").size(), 1u);

    // Empties the pipeline behind the tab's back. Going to tab 3 first makes the return to tab 2 a
    // real change, since selecting the current index emits nothing; the colours are updated by
    // that return.
    h.app->document().set_records(Section::pipeline, Json::array());
    h.app->tabs()->setCurrentIndex(3);
    h.app->tabs()->setCurrentIndex(2);
    EXPECT_NE(table->item(row, 2)->background().color(), QColor(225, 245, 225));
}

TEST_F(SearchTest, EmptyResultsAndFailuresAreExplained) {
    AppHarness h;
    auto* tab = h.app->search_tab();
    // The result handlers are called directly, so neither outcome depends on the server or a
    // worker.
    tab->_on_results(Json::array());
    EXPECT_EQ(tab->results_table()->rowCount(), 0);
    EXPECT_FALSE(find<QPushButton>(h, "export_results_btn")->isEnabled());
    EXPECT_TRUE(log_text(h).contains("No opportunities found. Try broader keywords or a different state."));
    EXPECT_EQ(h.app->status_bar()->currentMessage(),
              QString::fromUtf8("No grants found \u2014 try broader search terms."));

    tab->_on_failed("boom");
    EXPECT_TRUE(log_text(h).contains("Search failed: boom"));
    EXPECT_EQ(h.state->last().kind, "warning");
    EXPECT_EQ(h.state->last().title, "Search problem");
    EXPECT_EQ(h.state->last().text,
              "The search couldn't finish:\n\nboom\n\nCheck your internet connection and try again.");
}

TEST_F(SearchTest, SavedSearchesAreKeptOnceAndRecalled) {
    AppHarness h;
    auto* tab = h.app->search_tab();
    auto* saved = find<QComboBox>(h, "saved_combo");
    find<QLineEdit>(h, "search_input")->setText(" food pantry ");
    auto* states = find<QComboBox>(h, "state_combo");
    states->setCurrentIndex(states->findText("CA"));
    tab->save_search();
    // Saving the same term and state again must not add an entry. The term is stored trimmed, as
    // the expected JSON below shows.
    tab->save_search();
    find<QLineEdit>(h, "search_input")->setText("shelter");
    states->setCurrentIndex(0);
    tab->save_search();
    EXPECT_EQ(uitest::saved_config()["saved_searches"],
              Json::parse(R"([{"term": "food pantry", "state": "CA"}, {"term": "shelter", "state": ""}])"));
    // The placeholder takes index 0, so saved entry n sits at index n + 1.
    ASSERT_EQ(saved->count(), 3);
    EXPECT_EQ(saved->itemText(0), "-- recall a saved search --");
    EXPECT_EQ(saved->itemText(1), "food pantry [CA]");
    EXPECT_EQ(saved->itemText(2), "shelter");

    // The placeholder is still current, so nothing may be deleted and the user is told to pick an
    // entry.
    tab->delete_saved_search();
    EXPECT_EQ(h.state->last().title, "Delete saved search");
    EXPECT_EQ(h.state->last().text, "Pick a saved search in the list first.");

    // Choosing an entry fills the fields and runs it.
    saved->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // by hand.
    emit saved->activated(1);
    EXPECT_EQ(find<QLineEdit>(h, "search_input")->text(), "food pantry");
    EXPECT_EQ(states->currentText(), "CA");
    ASSERT_TRUE(uitest::wait_until([&] { return !tab->busy(); }, 30000));
    EXPECT_TRUE(log_text(h).contains("Searching for 'food pantry' in CA ..."));

    // Selects the first saved search again for deletion; afterwards the list must fall back to the
    // placeholder.
    saved->setCurrentIndex(1);
    tab->delete_saved_search();
    EXPECT_EQ(uitest::saved_config()["saved_searches"], Json::parse(R"([{"term": "shelter", "state": ""}])"));
    EXPECT_EQ(saved->currentIndex(), 0);
    EXPECT_TRUE(log_text(h).contains("Deleted saved search."));
}

TEST_F(SearchTest, ExportWritesResultsInWinOrderWithTheirShownTexts) {
    AppHarness h;
    run_search(h, "food security");
    auto* tab = h.app->search_tab();
    // Sort the table by title: the export must still follow Win order.
    tab->results_table()->sortItems(3, Qt::AscendingOrder);
    const auto target = testsupport::temp_home() / "results.xlsx";
    // Queues the answer for the scripted file dialog, so it has to be in place before the export
    // asks for a path.
    h.state->files.push_back(ui::qs_path(target));
    tab->export_results();
    // The file dialog is the first one shown in this test and the completion message the last,
    // hence front() here and last() below.
    const auto dialog = h.state->shown.front();
    EXPECT_EQ(dialog.title, "Export");
    // The name contains the current date and time, so only its digit pattern can be checked.
    EXPECT_TRUE(QRegularExpression("Corvell_Grant_Results_\\d{8}_\\d{4}\\.xlsx$").match(dialog.text).hasMatch());
    EXPECT_EQ(h.state->last().title, "Export complete");
    const auto rows = testsupport::read_xlsx_rows(utf8_path(target));
    // The extra row is the header, which is why result i is compared with row i + 1.
    ASSERT_EQ(rows.size(), tab->results().size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Win", "Fit", "Source", "Title", "Funder", "Status", "Close Date",
                                                 "Link", "Notes"}));
    for (std::size_t i = 0; i < tab->results().size(); ++i) {
        EXPECT_EQ(rows[i + 1][0], json_text(tab->results()[i], "Win"));
        EXPECT_EQ(rows[i + 1][3], json_text(tab->results()[i], "Title"));
    }
    EXPECT_TRUE(log_text(h).contains(QString("Exported %1 row(s) to: ").arg(tab->results().size())));
}

TEST_F(SearchTest, OpenPortalOnlyForWebLinks) {
    AppHarness h;
    run_search(h, "food security");
    auto* table = h.app->search_tab()->results_table();
    table->setCurrentCell(0, 3);
    find<QPushButton>(h, "open_portal_btn")->click();
    // The harness records the address instead of starting a browser. The size is asserted first
    // because the next lines index the list.
    ASSERT_EQ(h.state->opened_urls.size(), 1u);
    EXPECT_TRUE(h.state->opened_urls[0].startsWith("http"));
    EXPECT_TRUE(log_text(h).contains("Opened portal: " + h.state->opened_urls[0]));
}
