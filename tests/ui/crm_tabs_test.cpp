// The Funders and Awards & Reporting tabs end to end: the record tables'
// rules, the imports from the pipeline, the tables staying in step with
// changes made elsewhere, restarts, and the model actions against a
// loopback model server.
#include "core/capital/capital_model.h"
#include "core/records/records.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "loopback_server.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/dialogs/modal.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/record_list_page.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "ui/widgets/record_table.h"
#include "ui_test_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
using testsupport::Reply;
namespace fs = std::filesystem;

namespace {

// Drives the two record tables through the real window, with scripted dialogs and a local server
// in place of the model. Each test writes a document, builds AppHarness on it, edits cells or
// clicks buttons by object name, and reads the saved file back. An edit in a table writes its
// whole list at once, so most checks need no waiting; the model actions and status messages arrive
// later and are polled. Because whole lists are written, a table must take up changes made
// elsewhere before its next edit, or it would undo them. Several tests are built around that rule.
const std::string kChat = "/v1/chat/completions";
const std::string kReplyFixture = "openai/pai-chat-success-gpt-4o-mini.json";

// Built with make_record over the full set of funder columns, so the result can serve both as
// input and as the complete record expected back from the file.
Json funder(const std::string& name, const std::string& relationship = "Prospect", const std::string& notes = "") {
    return make_record("funders", FUNDER_COLUMNS,
                       Json{{"Funder", name}, {"Relationship", relationship}, {"Notes", notes}});
}

// Amount, Link and Notes are the same for every entry, as the imports tested here turn on title,
// funder, stage and deadline.
Json pipeline_entry(const std::string& title, const std::string& funder, const std::string& stage,
                    const std::string& deadline = "") {
    return Json{{"Title", title},      {"Funder", funder}, {"Stage", stage}, {"Deadline", deadline},
                {"Amount", "$25,000"}, {"Link", ""},       {"Notes", ""}};
}

// Must run before AppHarness is built, as the window takes its data from the saved document.
void write_doc(Json doc) {
    doc["onboarded"] = true;
    save_config(doc);
}

class CrmTabsTest : public ::testing::Test {
protected:
    // Replaced for every test and withdrawn afterwards, so nothing one test keeps there reaches
    // the next.
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override { set_secret_store(nullptr); }

    static ui::RecordTable* funders(AppHarness& h) { return h.app->funders_tab()->table(); }
    static ui::RecordTable* awards(AppHarness& h) { return h.app->awards_tab()->table(); }
    static void click(AppHarness& h, const char* name) {
        auto* b = uitest::find<QPushButton>(h.app.get(), name);
        // A failed ASSERT leaves just this helper, not the calling test, so the button's name is
        // printed to tell which click was missed.
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    static QString cell(ui::RecordTable* t, int row, int col) {
        // Asks the table's own cell reader, so the tests see the text that the table itself works
        // with, drop-down columns included.
        return ui::RecordTable::_records_cell_text(t, row, col);
    }
    // Types `text` into a cell the way a committed edit does.
    static void edit(ui::RecordTable* t, int row, int col, const QString& text) { t->item(row, col)->setText(text); }
    static QString log_text(AppHarness& h) { return h.app->search_tab()->activity_log()->toPlainText(); }
};

// Opens the drop-down of a cell the way a click does.
QComboBox* open_choice(ui::RecordTable* t, int row, int col) {
    // Selects the cell and emits clicked by hand, since no mouse is involved. The drop-down is
    // then the widget placed on that index; if none was opened the result is null, so callers
    // assert on it.
    const QModelIndex index = t->model()->index(row, col);
    t->setCurrentIndex(index);
    emit t->clicked(index);
    return qobject_cast<QComboBox*>(t->indexWidget(index));
}

QStringList items_of(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

}  // namespace

TEST_F(CrmTabsTest, RecordTablesKeepTheirRulesAndLoadingNeverWrites) {
    write_doc(Json{{"funders", Json::array({funder("Kellogg Foundation", "Major donor",
                                                   "Cycle opens in May; see https://kellogg.example.org/apply today"),
                                            funder("Ohio Arts Council", "https://not-a-link.example")})},
                   {"obligations", Json::array({Json{{"Grant", "Food Hub"}, {"Type", "Report"}, {"Status", ""}}})},
                   // A saved capital plan, as every document has after its first start.
                   {"capital", Json(capital::default_assumptions())}});
    // Taken before the window starts. The stored plan is complete, so the capital tab has no
    // defaults to fill in; a missing one would be written and change the file.
    const std::string bytes = uitest::slurp(CONFIG_PATH());
    // The bytes alone would not reveal a rewrite with identical content; the time of the last
    // write does.
    const auto mtime = fs::last_write_time(CONFIG_PATH());
    AppHarness h;
    // Lets work queued during start-up run first, so a write that was merely postponed would be
    // seen too.
    QApplication::processEvents();
    EXPECT_EQ(uitest::slurp(CONFIG_PATH()), bytes);
    EXPECT_EQ(fs::last_write_time(CONFIG_PATH()), mtime);

    ui::RecordTable* f = funders(h);
    ASSERT_EQ(f->rowCount(), 2);
    EXPECT_EQ(f->horizontalHeaderItem(2)->text(), "Priorities / Focus");
    // A stored value outside the vocabulary is the drop-down's first option and stays chosen.
    EXPECT_EQ(cell(f, 0, 5), "Major donor");
    QComboBox* combo = open_choice(f, 0, 5);
    ASSERT_NE(combo, nullptr);
    // Seven options: the stored outsider first, then the six of the vocabulary in their own order.
    EXPECT_EQ(items_of(combo), (QStringList{"Major donor", "Prospect", "Cultivating", "Applied", "Current funder",
                                            "Lapsed", "Declined"}));
    EXPECT_EQ(combo->currentText(), "Major donor");
    // Moves away from the open drop-down without choosing. Opening and leaving it must not count
    // as an edit, so the file stays the same.
    f->setCurrentCell(0, 4);
    QApplication::processEvents();
    EXPECT_EQ(uitest::slurp(CONFIG_PATH()), bytes);

    // The first edit writes the whole list; the outside value goes back unchanged.
    edit(f, 0, 4, "Dana Reyes, program officer");
    Json stored = uitest::saved_config();
    EXPECT_EQ(stored["funders"][0]["Relationship"], "Major donor");
    EXPECT_EQ(stored["funders"][0]["Contact"], "Dana Reyes, program officer");
    // Row 1 was not touched but is written along with row 0. Its Relationship is outside the
    // vocabulary as well and must not be replaced by a default.
    EXPECT_EQ(stored["funders"][1], funder("Ohio Arts Council", "https://not-a-link.example"));

    // Choosing from the drop-down writes it.
    combo = open_choice(f, 1, 5);
    ASSERT_NE(combo, nullptr);
    // Changing the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the signal is sent separately.
    combo->setCurrentIndex(combo->findText("Cultivating"));
    emit combo->activated(combo->currentIndex());
    QApplication::processEvents();
    EXPECT_EQ(uitest::saved_config()["funders"][1]["Relationship"], "Cultivating");

    // An empty Status shows the first option and is stored as such at the next write.
    ui::RecordTable* a = awards(h);
    EXPECT_EQ(cell(a, 0, 4), "Not started");
    // What is shown and what is stored differ at this point: displaying the first option is not an
    // edit, so the file keeps the empty text until something else in the list is written.
    EXPECT_EQ(uitest::saved_config()["obligations"][0]["Status"], "");
    // An edit in the Notes column is enough, since every row is written from what its cells show.
    edit(a, 0, 5, "Narrative and budget");
    EXPECT_EQ(uitest::saved_config()["obligations"][0]["Status"], "Not started");

    // A link among other words opens from any cell of its row; drop-downs are never searched.
    emit f->cellDoubleClicked(0, 1);
    // The double-click was on the Type column while the link stands in Notes, and the words around
    // it are cut off.
    EXPECT_EQ(h.state->opened_urls, (std::vector<QString>{"https://kellogg.example.org/apply"}));
    // Puts a link into the drop-down column of a row that has none elsewhere; the count of opened
    // links must stay at 1.
    f->item(1, 5)->setText("https://not-a-link.example");
    emit f->cellDoubleClicked(1, 0);
    EXPECT_EQ(h.state->opened_urls.size(), 1u);

    // Adding stores a full record at once, the vocabulary's default included.
    click(h, "add_funder_btn");
    stored = uitest::saved_config();
    ASSERT_EQ(stored["funders"].size(), 3u);
    // The full record of an unnamed funder, with Relationship already Prospect. That default is
    // also what keeps the new row from counting as blank and being dropped.
    EXPECT_EQ(stored["funders"][2], funder(""));
    click(h, "add_obligation_btn");
    EXPECT_EQ(uitest::saved_config()["obligations"][1],
              make_record("obligations", OBLIGATION_COLUMNS, Json{{"Type", "Report"}, {"Status", "Not started"}}));

    // Removing asks first, No being the default.
    f->setCurrentCell(-1, -1);
    click(h, "remove_funder_btn");
    EXPECT_EQ(h.state->last().title, "Remove");
    EXPECT_EQ(h.state->last().text, "Select a row first, then remove it.");
    f->setCurrentCell(0, 0);
    h.state->questions.push_back(false);
    click(h, "remove_funder_btn");
    const auto q = h.state->last("question");
    EXPECT_EQ(q.title, "Remove funder");
    EXPECT_EQ(q.text, QString::fromUtf8("Permanently remove funder \u201cKellogg Foundation\u201d? This cannot be "
                                        "undone."));
    EXPECT_FALSE(q.default_yes);
    // Answered No, so all three records are still in the file.
    EXPECT_EQ(uitest::saved_config()["funders"].size(), 3u);
    h.state->questions.push_back(true);
    click(h, "remove_funder_btn");
    // The former row 1 has moved up to row 0, which shows that the selected row went and not
    // another.
    EXPECT_EQ(uitest::saved_config()["funders"][0]["Funder"], "Ohio Arts Council");

    // Removing the only rows leaves an empty list.
    for (int i = 0; i < 2; ++i) {
        // Row 0 both times, because the remaining row moves up after the first removal.
        a->setCurrentCell(0, 0);
        h.state->questions.push_back(true);
        click(h, "remove_obligation_btn");
    }
    // The second row was added by the button and never got a grant name, so the question calls it
    // "this row" where a name would stand.
    EXPECT_EQ(
        h.state->last("question").text,
        QString::fromUtf8("Permanently remove report/renewal deadline \u201cthis row\u201d? This cannot be undone."));
    EXPECT_EQ(a->rowCount(), 0);
    // The key stays with an empty list; it is not removed from the document.
    EXPECT_EQ(uitest::saved_config()["obligations"], Json::array());
}

TEST_F(CrmTabsTest, AThirdTableDropsBlankRowsAndReadsTheSelection) {
    write_doc(Json::object());
    AppHarness h;
    const std::array<std::string_view, 2> columns{"Name", "Link"};
    // Works on a key that neither of the two tabs uses and has no drop-down, so no default fills a
    // new row. The window is its parent and deletes it.
    auto* table = new ui::RecordTable(*h.app, "contacts", columns, h.app.get(), 1);
    table->_records_load();
    // No row is current after loading, which reads as a null record and not as an empty one.
    EXPECT_EQ(table->_selected_record(), nullptr);

    table->_records_add();
    EXPECT_EQ(table->rowCount(), 1);
    // The blank row is on screen for the user to fill in, but it is left out when the list is
    // written.
    EXPECT_EQ(uitest::saved_config()["contacts"], Json::array());
    table->_records_add(Json{{"Name", "Ana"}, {"Link", "https://ana.example"}});
    EXPECT_EQ(uitest::saved_config()["contacts"], Json::parse(R"([{"Name":"Ana","Link":"https://ana.example"}])"));
    // Blanks alone do not fill a row. The edit triggers a write, and the list still has one record
    // although the table has two rows.
    table->item(0, 0)->setText("  ");
    EXPECT_EQ(uitest::saved_config()["contacts"].size(), 1u);

    table->setCurrentCell(1, 0);
    // Row 1 on screen is record 0 in the file, because the blank row above it was not stored. The
    // record therefore has to come from the selected row, not from the stored list by row number.
    EXPECT_EQ(table->_selected_record(), Json::parse(R"({"Name":"Ana","Link":"https://ana.example"})"));
    emit table->cellDoubleClicked(0, 0);
    EXPECT_TRUE(h.state->opened_urls.empty());
}

TEST_F(CrmTabsTest, ImportsAddEachNameOnceAndOnlyExactlyAwardedGrants) {
    // Names are compared without regard to case or outer blanks, stages exactly. Of the six
    // entries, Kellogg appears three times, USDA is known already as " usda", one has no funder,
    // and Walton is new: two funders to add.
    write_doc(
        Json{{"pipeline", Json::array({pipeline_entry("Food Hub", "  Kellogg Foundation ", "Awarded", "06/30/2030"),
                                       pipeline_entry("Pantry Van", "kellogg foundation", "awarded"),
                                       pipeline_entry("Shelter Beds", "USDA", "Submitted"),
                                       pipeline_entry("", "Walton Family Fdn", "Awarded"),
                                       pipeline_entry(" food hub ", "Kellogg Foundation", "Awarded"),
                                       pipeline_entry("Youth Music", "", "Awarded ")})},
             {"funders", Json::array({funder(" usda", "Applied")})}});
    AppHarness h;

    click(h, "import_funders_btn");
    Json stored = uitest::saved_config();
    ASSERT_EQ(stored["funders"].size(), 3u);
    // The name is stored trimmed, although the pipeline has blanks around it, and it starts as a
    // Prospect.
    EXPECT_EQ(stored["funders"][1], funder("Kellogg Foundation"));
    EXPECT_EQ(stored["funders"][2], funder("Walton Family Fdn"));
    EXPECT_EQ(funders(h)->rowCount(), 3);
    EXPECT_EQ(cell(funders(h), 2, 0), "Walton Family Fdn");
    EXPECT_TRUE(log_text(h).contains("Imported 2 funder(s) from your pipeline."));
    // A successful import reports in the activity log alone; the dialog is kept for the case where
    // nothing was found.
    EXPECT_EQ(h.state->count("information"), 0);

    // A second run finds its own additions in the list and adds nothing, so repeating an import
    // does no harm to the table.
    click(h, "import_funders_btn");
    EXPECT_EQ(uitest::saved_config()["funders"].size(), 3u);
    EXPECT_TRUE(log_text(h).contains("Imported 0 funder(s) from your pipeline."));
    EXPECT_EQ(h.state->last().title, "Funders");
    EXPECT_EQ(h.state->last().text, "No new funders found in your pipeline.");

    click(h, "import_obligations_btn");
    stored = uitest::saved_config();
    // One of six: "awarded" and "Awarded " do not match the stage exactly, Submitted is not
    // awarded, the Walton entry has no title, and " food hub " repeats Food Hub.
    ASSERT_EQ(stored["obligations"].size(), 1u);
    EXPECT_EQ(stored["obligations"][0], award_obligation("Food Hub", "  Kellogg Foundation ", "06/30/2030"));
    EXPECT_EQ(awards(h)->rowCount(), 1);
    EXPECT_TRUE(log_text(h).contains("Added 1 reporting obligation(s) from awarded grants."));

    click(h, "import_obligations_btn");
    // Food Hub is now among the obligations, so it is recognised and not added again.
    EXPECT_EQ(uitest::saved_config()["obligations"].size(), 1u);
    EXPECT_EQ(h.state->last().title, "Awards & Reporting");
    EXPECT_EQ(h.state->last().text, "No new awarded grants found. Mark grants 'Awarded' in the Pipeline first.");
}

TEST_F(CrmTabsTest, ChangesMadeElsewhereSurviveTheNextEdit) {
    write_doc(Json{{"pipeline", Json::array({pipeline_entry("Food Hub", "USDA", "Submitted", "06/30/2030")})},
                   {"obligations", Json::array({award_obligation("Youth Music", "Arts Council", "TBD")})},
                   {"funders", Json::array({funder("Old Funder")})}});
    AppHarness h;

    // The Pipeline tab's award question adds an obligation behind the table's back.
    QTableWidget* p = h.app->pipeline_tab()->table();
    const QModelIndex stage = p->model()->index(0, 2);
    p->setCurrentIndex(stage);
    emit p->clicked(stage);
    auto* combo = qobject_cast<QComboBox*>(p->indexWidget(stage));
    ASSERT_NE(combo, nullptr);
    // The answer has to be waiting before the stage changes, since that change is what raises the
    // question.
    h.state->questions.push_back(true);
    combo->setCurrentIndex(combo->findText("Awarded"));
    emit combo->activated(combo->currentIndex());
    // The question comes after the signal has returned, so it is waited for before looking at the
    // Awards table.
    ASSERT_TRUE(uitest::wait_until([&] { return h.state->count("question") == 1; }));
    ui::RecordTable* a = awards(h);
    // The row made by the other tab is already on screen, without a reload by the test.
    ASSERT_EQ(a->rowCount(), 2);
    edit(a, 0, 5, "Annual report due with photos");
    Json stored = uitest::saved_config();
    // The edit in row 0 wrote the whole list. Had the table still held just its first row, Food
    // Hub would be gone from the file.
    ASSERT_EQ(stored["obligations"].size(), 2u);
    EXPECT_EQ(stored["obligations"][1], award_obligation("Food Hub", "USDA", "06/30/2030"));
    EXPECT_EQ(stored["obligations"][0]["Notes"], "Annual report due with photos");
    // The Awards tab's import knows it too.
    click(h, "import_obligations_btn");
    // The pipeline's own addition counts as known, so the button creates no second Food Hub.
    EXPECT_EQ(uitest::saved_config()["obligations"].size(), 2u);

    // A restore replaces the lists; the next edit keeps the restored ones.
    Json backup = Json::object();
    // Differs from the current document in both lists, one longer and one empty, so a table that
    // kept its old rows would show in either.
    backup["funders"] = Json::array({funder("Restored A", "Applied"), funder("Restored B")});
    backup["obligations"] = Json::array();
    backup["onboarded"] = true;
    const fs::path backup_path = testsupport::temp_home() / "backup.json";
    ASSERT_TRUE(save_config(backup, backup_path));
    h.state->files.push_back(ui::qs_path(backup_path));
    // Restoring asks for confirmation, and the file question is answered from the separate list
    // filled above.
    h.state->questions.push_back(true);
    h.app->restore_data();
    ASSERT_EQ(h.state->last().title, "Restore complete");
    ui::RecordTable* f = funders(h);
    ASSERT_EQ(f->rowCount(), 2);
    EXPECT_EQ(a->rowCount(), 0);
    // This write is the real test: a table still holding Old Funder and the two obligations would
    // put them back over the restored data.
    edit(f, 1, 3, "$10,000 - $50,000");
    stored = uitest::saved_config();
    ASSERT_EQ(stored["funders"].size(), 2u);
    EXPECT_EQ(stored["funders"][0], funder("Restored A", "Applied"));
    EXPECT_EQ(stored["funders"][1]["Typical Grant"], "$10,000 - $50,000");
    EXPECT_EQ(stored["obligations"], Json::array());
}

// A hand-edited or older document may hold numbers, true/false, null or a
// list where text belongs: each shows as its text and is written back as it
// was stored until that very cell is edited, and keys without a column stay.
TEST_F(CrmTabsTest, ValuesThatAreNotTextShowAndSurviveOtherEdits) {
    // Holds a boolean, a list, a number, a null, a fraction and an object in text columns, plus
    // Program Officer, a key with no column at all.
    Json kellogg = Json{{"Funder", "Kellogg Foundation"},
                        {"Type", true},
                        {"Priorities / Focus", Json::array({"food", "youth"})},
                        {"Typical Grant", 50000},
                        {"Contact", nullptr},
                        {"Relationship", "Applied"},
                        {"Next Cycle / Deadline", 2.5},
                        {"Notes", Json{{"a", 1}}},
                        {"Program Officer", "Dana Reyes"}};
    write_doc(Json{{"funders", Json::array({kellogg, funder("Walton Family Fdn")})}});
    AppHarness h;
    ui::RecordTable* f = funders(h);
    ASSERT_EQ(f->rowCount(), 2);
    // Lists and objects appear as compact JSON and null as an empty cell. Column 5 is left out
    // here because its value is ordinary text.
    const std::pair<int, QString> shown[] = {{1, "true"}, {2, R"(["food","youth"])"}, {3, "50000"}, {4, ""},
                                             {6, "2.5"},  {7, R"({"a":1})"}};
    for (const auto& [col, text] : shown) EXPECT_EQ(cell(f, 0, col), text) << col;

    // An edit in another row writes the whole list: row 0 comes back as stored.
    edit(f, 1, 1, "Family foundation");
    Json stored = uitest::saved_config();
    // The whole record is compared, so a number turned into text, a null turned into an empty
    // string or a lost Program Officer would each fail.
    EXPECT_EQ(stored["funders"][0], kellogg);
    EXPECT_EQ(stored["funders"][1]["Type"], "Family foundation");

    // Editing a cell stores what was typed there, and only there.
    edit(f, 0, 3, "$60,000");
    // Types exactly what the cell already shows. That is no change, so the boolean stays a
    // boolean, while the amount above becomes text because its wording changed.
    edit(f, 0, 1, "true");
    stored = uitest::saved_config();
    EXPECT_EQ(stored["funders"][0]["Typical Grant"], "$60,000");
    EXPECT_EQ(stored["funders"][0]["Type"], true);
    EXPECT_EQ(stored["funders"][0]["Next Cycle / Deadline"], 2.5);
    EXPECT_EQ(stored["funders"][0]["Program Officer"], "Dana Reyes");

    // A row whose cells are all emptied still goes, whatever it held.
    for (int col = 0; col < f->columnCount(); ++col) {
        // The drop-down column is passed over here and emptied last, so the row still has one
        // filled cell during the loop and stays in the list until then.
        if (col != 5) edit(f, 0, col, "");
    }
    edit(f, 0, 5, "");
    stored = uitest::saved_config();
    // Program Officer still held a name, but without a column it does not keep the row: the
    // visible cells alone decide whether it is blank.
    ASSERT_EQ(stored["funders"].size(), 1u);
    EXPECT_EQ(stored["funders"][0]["Funder"], "Walton Family Fdn");
}

TEST_F(CrmTabsTest, AFailedSaveSaysSoInTheStatusBar) {
    write_doc(Json{{"funders", Json::array({funder("Kellogg Foundation")})}});
    AppHarness h;
    // A folder where the document should be: the next write cannot replace it.
    fs::remove(CONFIG_PATH());
    fs::create_directories(CONFIG_PATH() / "blocked");
    edit(funders(h), 0, 1, "Private foundation");
    ASSERT_TRUE(uitest::wait_until([&] { return h.app->status_bar()->currentMessage().contains("Could not save"); }));
    // The edit stays in memory although the file could not be written, so a later save can still
    // store it.
    EXPECT_EQ(h.app->document().data()["funders"][0]["Type"], "Private foundation");
    // Clears the path while the window still exists, so the folder no longer blocks it when the
    // window is torn down.
    fs::remove_all(CONFIG_PATH());
}

TEST_F(CrmTabsTest, EditsSurviveARestart) {
    write_doc(Json{{"funders", Json::array({funder("Kellogg Foundation")})}});
    {
        // The inner block ends the first window before the second is built, so the values below
        // can come from the file alone.
        AppHarness h;
        edit(funders(h), 0, 2, "Food security; early childhood");
        click(h, "add_funder_btn");
        edit(funders(h), 1, 0, "Walton Family Fdn");
        click(h, "add_obligation_btn");
        edit(awards(h), 0, 0, "Food Hub");
        edit(awards(h), 0, 3, "06/30/2030");
    }
    AppHarness h;
    ui::RecordTable* f = funders(h);
    ASSERT_EQ(f->rowCount(), 2);
    EXPECT_EQ(cell(f, 0, 2), "Food security; early childhood");
    EXPECT_EQ(cell(f, 1, 0), "Walton Family Fdn");
    // Never typed by the test: the default set when the row was added was stored and came back
    // with it.
    EXPECT_EQ(cell(f, 1, 5), "Prospect");
    ASSERT_EQ(awards(h)->rowCount(), 1);
    EXPECT_EQ(cell(awards(h), 0, 0), "Food Hub");
    EXPECT_EQ(cell(awards(h), 0, 3), "06/30/2030");
    EXPECT_EQ(cell(awards(h), 0, 4), "Not started");
}

TEST_F(CrmTabsTest, ModelActionsNeedARowAndSendOneRequestAtATime) {
    // Declared ahead of the harness so that it is destroyed later and stays reachable for as long
    // as a worker may call it.
    testsupport::LoopbackServer model;
    Reply slow;
    slow.body = testsupport::fixture_text(kReplyFixture);
    // Keeps the first request running while the next clicks arrive; with an instant answer they
    // might start requests of their own, one after another.
    slow.delay = std::chrono::milliseconds(600);
    model.route("POST", kChat, slow);
    // Longer than the 40 characters of the name that fit into the result's title, while the prompt
    // must still carry it in full.
    Json kellogg = funder("Kellogg Foundation Community Fund for Rural Families and Children of the Ohio Valley",
                          "Cultivating", "Invited to submit an LOI");
    kellogg["Type"] = "Private foundation";
    kellogg["Typical Grant"] = "$50,000";
    kellogg["Contact"] = "Dana Reyes";
    write_doc(Json{{"service_hosts", {{"ollama_office", model.base_url() + "/v1"}}},
                   {"profile", {{"org", "Corvell Food Bank"}, {"location", "Fresno, CA"}}},
                   {"funders", Json::array({kellogg})},
                   {"obligations", Json::array({award_obligation("Food Hub", "USDA", "06/30/2030"),
                                                Json{{"Grant", "  "}, {"Type", "Renewal"}}})}});
    AppHarness h;
    std::vector<QString> shown;
    // The results open in modal dialogs, which would block the test. The runner notes each title
    // and closes the dialog; the vector is declared first because the runner refers to it.
    uitest::ScopedModalRunner runner([&shown](QDialog& d) {
        shown.push_back(d.windowTitle());
        return static_cast<int>(QDialog::Rejected);
    });

    funders(h)->setCurrentCell(-1, -1);
    awards(h)->setCurrentCell(-1, -1);
    click(h, "funder_strategy_btn");
    EXPECT_EQ(h.state->last().title, "Select a funder");
    EXPECT_EQ(h.state->last().text, "Pick a funder row first.");
    click(h, "progress_report_btn");
    EXPECT_EQ(h.state->last().title, "Select a row");
    EXPECT_EQ(h.state->last().text, "Pick an obligation row (with a grant name) first.");
    // Row 1 is selected but its grant is two blanks, which counts as no name and gives the same
    // message as no selection.
    awards(h)->setCurrentCell(1, 3);
    click(h, "progress_report_btn");
    EXPECT_EQ(h.state->count("information"), 3);
    // All three refusals happen before anything is sent.
    EXPECT_EQ(model.request_count(), 0u);

    // Two quick clicks, and a progress report asked for meanwhile: one request.
    funders(h)->setCurrentCell(0, 2);
    awards(h)->setCurrentCell(0, 0);
    click(h, "funder_strategy_btn");
    click(h, "funder_strategy_btn");
    // A different action from a different tab, yet it is held back too: the limit of one request
    // is shared by both tabs.
    click(h, "progress_report_btn");
    // Waits for both conditions, as the workers are also idle before the answer's dialog has been
    // recorded.
    ASSERT_TRUE(uitest::wait_until([&] { return h.app->workers().running() == 0 && !shown.empty(); }, 30000));
    ASSERT_EQ(model.request_count(), 1u);
    const Json body = Json::parse(model.last_request().body);
    // The first message is at index 0; the record's fields and the organisation are in the second.
    const std::string prompt = body["messages"][1]["content"];
    for (const char* line :
         {"Funder: Kellogg Foundation Community Fund for Rural Families and Children of the Ohio Valley",
          "Type: Private foundation", "Typical Grant: $50,000", "Contact: Dana Reyes", "Relationship: Cultivating",
          "Notes: Invited to submit an LOI", "Our organization: Corvell Food Bank in Fresno, CA."}) {
        EXPECT_NE(prompt.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(body["max_tokens"], 1400);
    // The name is cut after 40 characters, in the middle of "Rural".
    EXPECT_EQ(shown, (std::vector<QString>{QString::fromUtf8("Approach strategy \u2014 Kellogg Foundation Community "
                                                             "Fund for Ru")}));
    EXPECT_TRUE(log_text(h).contains("Building a funder approach strategy"));

    // Then the progress report for the selected obligation.
    click(h, "progress_report_btn");
    ASSERT_TRUE(uitest::wait_until([&] { return h.app->workers().running() == 0 && shown.size() == 2; }, 30000));
    ASSERT_EQ(model.request_count(), 2u);
    const Json report = Json::parse(model.last_request().body);
    EXPECT_NE(report["messages"][1]["content"].get<std::string>().find("for the grant 'Food Hub' from USDA"),
              std::string::npos);
    // A larger limit than the strategy's 1400, which also confirms that this is the report's
    // request and not a late repeat of the first.
    EXPECT_EQ(report["max_tokens"], 1800);
    EXPECT_EQ(shown[1], QString::fromUtf8("Progress report \u2014 Food Hub"));
}
