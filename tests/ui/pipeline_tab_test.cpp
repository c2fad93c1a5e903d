#include "ui/tabs/pipeline_tab.h"

#include "core/pipeline/pipeline_constants.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "core/util/dates.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/dialogs/checklist_dialog.h"
#include "ui/grant_app.h"
#include "ui/tabs/record_list_page.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "ui/widgets/record_table.h"
#include "ui_test_helpers.h"
#include "xlsx_cells.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
using uitest::due_in;
using uitest::ScopedModalRunner;
using uitest::write_config;
namespace fs = std::filesystem;

namespace {

class PipelineTabTest : public ::testing::Test {
protected:
    // Installed before the test body builds a window, so keys go to memory and not to the system's
    // credential store. The store is global, so TearDown has to clear it again.
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override { set_secret_store(nullptr); }
};

// Builds a full entry with its keys in the order of the table columns. The tests address cells by
// these positions: 0 Title, 1 Funder, 2 Stage, 3 Deadline, 4 Amount, 5 Link, 6 Notes.
Json entry(const std::string& title, const std::string& funder, const std::string& stage,
           const std::string& deadline = "", const std::string& amount = "") {
    return Json{{"Title", title},   {"Funder", funder}, {"Stage", stage}, {"Deadline", deadline},
                {"Amount", amount}, {"Link", ""},       {"Notes", ""}};
}

// Replaces the whole config file. Other top-level keys, such as obligations, can come in through
// doc, but its pipeline and onboarded values are overwritten.
void write_pipeline(const Json& pipeline, Json doc = Json::object()) {
    doc["pipeline"] = pipeline;
    doc["onboarded"] = true;
    write_config(doc.dump());
}

QStringList row_texts(QTableWidget* t, int row) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << (t->item(row, c) ? t->item(row, c)->text() : QString("<none>"));
    return out;
}

// The tab's messages end up in the activity log on the Search tab, so they are read from there.
QString log_text(AppHarness& h) { return h.app->search_tab()->activity_log()->toPlainText(); }

// Opens the stage drop-down of `row` the way a click does and picks `stage`.
void choose_stage(QTableWidget* t, int row, const QString& stage) {
    const QModelIndex index = t->model()->index(row, 2);
    t->setCurrentIndex(index);
    // Emitted by hand in place of a mouse click. The editor is expected to exist as soon as this
    // returns.
    emit t->clicked(index);
    auto* combo = qobject_cast<QComboBox*>(t->indexWidget(index));
    // An ASSERT in a helper leaves only the helper: the calling test goes on, with the failure
    // recorded.
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->objectName(), "stage_editor");
    const int i = combo->findText(stage);
    ASSERT_GE(i, 0);
    combo->setCurrentIndex(i);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
    // emitted here.
    emit combo->activated(i);
    // Lets work queued by the choice run before the caller looks at the table or the file.
    QApplication::processEvents();
}

}  // namespace

TEST_F(PipelineTabTest, AddingSearchResultsDeduplicatesAndUsesTheProfileAmount) {
    write_config(R"({"onboarded": true, "profile": {"org": "Corvell", "amount": "$25,000", "amount_value": 25000}})");
    AppHarness h;
    ui::PipelineTab* tab = h.app->pipeline_tab();
    QSignalSpy changed(&h.app->document(), &ui::Document::section_changed);
    const std::string long_title(70, 'T');
    const Json grant{{"Win", "72%"},       {"Fit", "40%"},          {"Source", "Grants.gov"},     {"Title", long_title},
                     {"Funder", "USDA"},   {"Status", "posted"},    {"Close Date", "05/01/2030"}, {"Link", "https://g"},
                     {"Notes", "Opp 123"}, {"_win_label", "Strong"}};

    EXPECT_TRUE(tab->_add_to_pipeline(grant));
    EXPECT_FALSE(tab->_add_to_pipeline(grant));
    Json other = grant;
    other["Funder"] = "HHS";
    EXPECT_TRUE(tab->_add_to_pipeline(other));
    EXPECT_FALSE(tab->_add_to_pipeline(other, false));
    EXPECT_EQ(changed.count(), 2);

    const Json saved = uitest::saved_config()["pipeline"];
    ASSERT_EQ(saved.size(), 2u);
    // Each entry keeps the estimate it joined with, beside the columns.
    Json columns = saved[0];
    columns.erase("_estimate");
    const Json estimate = saved[0].value("_estimate", Json());
    ASSERT_TRUE(estimate.is_object()) << saved[0].dump();
    EXPECT_TRUE(estimate["win"].is_number_integer());
    EXPECT_EQ(estimate["fit"], 40);
    EXPECT_EQ(estimate["source"], "Grants.gov");
    EXPECT_EQ(estimate["date"], iso_date(local_today()));
    EXPECT_FALSE(estimate["factors"].empty());
    EXPECT_FALSE(estimate["label"].get<std::string>().empty());
    EXPECT_EQ(columns.dump(), Json({{"Title", long_title},
                                    {"Funder", "USDA"},
                                    {"Stage", "Interested"},
                                    {"Deadline", "05/01/2030"},
                                    {"Amount", "$25,000"},
                                    {"Link", "https://g"},
                                    {"Notes", "Opp 123"}})
                                  .dump());
    EXPECT_TRUE(tab->_in_pipeline(long_title, "HHS"));
    EXPECT_FALSE(tab->_in_pipeline(long_title, "hhs"));

    ASSERT_EQ(tab->table()->rowCount(), 2);
    EXPECT_EQ(row_texts(tab->table(), 1), (QStringList{QString::fromStdString(long_title), "HHS", "Interested",
                                                       "05/01/2030", "$25,000", "https://g", "Opp 123"}));
    const QString log = log_text(h);
    EXPECT_EQ(log.count("Added to pipeline: " + QString(60, 'T') + "\n"), 1) << log.toStdString();
    EXPECT_EQ(log.count("Already in pipeline."), 1);  // the silent call logs nothing

    // With no default amount the entry's amount is empty, whatever the grant says.
    write_config(R"({"onboarded": true, "profile": {"amount": "", "amount_value": 0}})");
    AppHarness h2;
    Json priced = grant;
    priced["Amount"] = "$99";
    EXPECT_TRUE(h2.app->pipeline_tab()->_add_to_pipeline(priced));
    EXPECT_EQ(uitest::saved_config()["pipeline"][0]["Amount"], "");
}

TEST_F(PipelineTabTest, EditsStagesAndRemovalsAreSavedAndSurviveARestart) {
    write_pipeline(Json::array({entry("Alpha", "F1", "Interested", "TBD", "$1,000"),
                                entry("Beta", "F2", "Pending review"), entry("Gamma", "F3", "Submitted")}));
    {
        AppHarness h;
        QTableWidget* t = h.app->pipeline_tab()->table();
        QSignalSpy changed(&h.app->document(), &ui::Document::section_changed);
        ASSERT_EQ(t->rowCount(), 3);
        EXPECT_EQ(t->item(1, 2)->text(), "Interested");  // an unknown stage shows the first one
        EXPECT_EQ(uitest::saved_config()["pipeline"][1]["Stage"], "Pending review");  // ...but is kept until changed

        t->item(0, 0)->setText("Alpha Prime");
        EXPECT_EQ(uitest::saved_config()["pipeline"][0]["Title"], "Alpha Prime");
        EXPECT_EQ(changed.count(), 1);  // every edit is announced: the dashboard lists titles too
        t->item(0, 3)->setText(QString::fromStdString(due_in(-1)));
        EXPECT_EQ(uitest::saved_config()["pipeline"][0]["Deadline"], due_in(-1));
        EXPECT_EQ(t->item(0, 3)->background().color(), QColor(255, 200, 200));
        EXPECT_EQ(changed.count(), 2);
        t->item(2, 4)->setText("$5,000");
        EXPECT_EQ(changed.count(), 3);

        choose_stage(t, 1, "Applying");
        EXPECT_EQ(uitest::saved_config()["pipeline"][1]["Stage"], "Applying");
        EXPECT_EQ(t->item(1, 2)->text(), "Applying");
        EXPECT_EQ(changed.count(), 4);
        EXPECT_EQ(h.state->count("question"), 0);

        t->setCurrentCell(2, 0);
        h.state->questions.push_back(true);
        h.app->pipeline_tab()->findChild<QPushButton*>("remove_btn")->click();
        EXPECT_EQ(h.state->last().title, "Remove from pipeline");
        EXPECT_EQ(h.state->last().text,
                  QString::fromUtf8("Remove \u201cGamma\u201d from your pipeline? This cannot be undone."));
        EXPECT_FALSE(h.state->last().default_yes);
        EXPECT_EQ(t->rowCount(), 2);
        EXPECT_EQ(changed.count(), 5);
    }
    AppHarness again;
    QTableWidget* t = again.app->pipeline_tab()->table();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(row_texts(t, 0),
              (QStringList{"Alpha Prime", "F1", "Interested", QString::fromStdString(due_in(-1)), "$1,000", "", ""}));
    EXPECT_EQ(row_texts(t, 1), (QStringList{"Beta", "F2", "Applying", "", "", "", ""}));
}

TEST_F(PipelineTabTest, AnEditForARowThatNoLongerExistsIsIgnored) {
    write_pipeline(Json::array({entry("One", "F", "Interested"), entry("Two", "F", "Interested")}));
    AppHarness h;
    QTableWidget* t = h.app->pipeline_tab()->table();
    {
        // The list shrank while the table still shows the row.
        const QSignalBlocker unseen(&h.app->document());
        h.app->document().remove_record(Section::pipeline, 1);
    }
    t->item(1, 0)->setText("Edited");
    t->item(1, 2)->setText("Awarded");
    QApplication::processEvents();
    EXPECT_EQ(h.app->document().data()["pipeline"].size(), 1u);
    EXPECT_EQ(h.app->document().data()["pipeline"][0]["Title"], "One");
    EXPECT_EQ(h.state->count("question"), 0);
}

TEST_F(PipelineTabTest, DeadlineColoursByUrgencyWithoutCountingAsEdits) {
    const struct {
        std::string deadline;
        QColor colour;
    } cases[] = {
        {due_in(-1), QColor(255, 200, 200)},     {due_in(0), QColor(255, 235, 180)},
        {due_in(14), QColor(255, 235, 180)},     {due_in(15), QColor(210, 245, 210)},
        {"TBD", QColor(255, 255, 255)},          {"", QColor(255, 255, 255)},
        {"02/10/2020", QColor(255, 200, 200)},   {"2020-02-10", QColor(255, 200, 200)},
        {"Feb 10, 2020", QColor(255, 200, 200)},
    };
    Json pipeline = Json::array();
    // Stages play no part: an awarded grant's past deadline is red too.
    for (const auto& c : cases) pipeline.push_back(entry("G", "F", "Awarded", c.deadline));
    write_pipeline(pipeline);
    const std::string before = uitest::slurp(CONFIG_PATH());
    AppHarness h;
    QSignalSpy changed(&h.app->document(), &ui::Document::section_changed);
    QTableWidget* t = h.app->pipeline_tab()->table();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(t->item(i, 3)->background().color(), cases[i].colour) << cases[i].deadline;
    }
    h.app->pipeline_tab()->findChild<QPushButton*>("recheck_btn")->click();
    EXPECT_EQ(t->item(0, 3)->background().color(), cases[0].colour);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(uitest::slurp(CONFIG_PATH()), before);
}

TEST_F(PipelineTabTest, AwardQuestionCreatesOneObligationAndShowsAwards) {
    write_pipeline(Json::array({entry("  Food Hub  ", "USDA", "Submitted", "06/30/2030"), entry("", "X", "Applying"),
                                entry("Known Grant", "Y", "Applying"), entry("Second", "Z", "Applying", "07/01/2030")}),
                   Json{{"obligations", Json::array({Json{{"Grant", " known grant "}, {"Type", "Report"}}})}});
    AppHarness h;
    ui::PipelineTab* tab = h.app->pipeline_tab();
    QSignalSpy obligations(tab, &ui::PipelineTab::obligation_requested);
    QTableWidget* t = tab->table();
    h.app->tabs()->setCurrentIndex(3);

    // No title, or a title that already has an obligation: nothing is asked.
    choose_stage(t, 1, "Awarded");
    choose_stage(t, 2, "Awarded");
    EXPECT_EQ(h.state->count("question"), 0);

    h.state->questions.push_back(false);
    choose_stage(t, 3, "Awarded");
    EXPECT_TRUE(uitest::wait_until([&] { return h.state->count("question") == 1; }));
    EXPECT_EQ(json_array(h.app->document().data(), "obligations").size(), 1u);
    EXPECT_EQ(h.app->tabs()->currentIndex(), 3);

    h.state->questions.push_back(true);
    choose_stage(t, 0, "Awarded");
    EXPECT_TRUE(uitest::wait_until([&] { return h.state->count("question") == 2; }));
    const auto q = h.state->last("question");
    EXPECT_EQ(q.title, QString::fromUtf8("Grant awarded \u2014 congratulations!"));
    EXPECT_EQ(q.text, QString::fromUtf8("Set up reporting deadlines for \u201cFood Hub\u201d now?\n\nThis adds it to "
                                        "Awards & Reporting so you don't miss report or renewal dates."));
    EXPECT_TRUE(q.default_yes);
    EXPECT_EQ(
        uitest::saved_config()["obligations"][1].dump(),
        R"({"Grant":"Food Hub","Funder":"USDA","Type":"Report","Due Date":"06/30/2030","Status":"Not started","Notes":""})");
    // Added through the Awards table, as its own Add does: the row stored
    // without Status or Notes is brought into line by the same write.
    EXPECT_EQ(
        uitest::saved_config()["obligations"][0].dump(),
        R"({"Grant":" known grant ","Funder":"","Type":"Report","Due Date":"","Status":"Not started","Notes":""})");
    EXPECT_EQ(h.app->awards_tab()->table()->rowCount(), 2);
    EXPECT_EQ(uitest::saved_config()["pipeline"][0]["Stage"], "Awarded");
    EXPECT_EQ(obligations.count(), 1);
    EXPECT_EQ(h.app->tabs()->currentIndex(), 7);

    // Back and forth: removes nothing, and the title now has its obligation.
    h.app->tabs()->setCurrentIndex(3);
    choose_stage(t, 0, "Submitted");
    choose_stage(t, 0, "Awarded");
    QApplication::processEvents();
    EXPECT_EQ(h.state->count("question"), 2);
    EXPECT_EQ(json_array(h.app->document().data(), "obligations").size(), 2u);
}

TEST_F(PipelineTabTest, RemovalNeedsARowAndEnterKeepsTheEntry) {
    write_pipeline(Json::array({entry("", "F", "Interested")}));
    auto state = std::make_shared<testsupport::ScriptState>();
    // The real message box: Enter presses the preselected button.
    ui::GrantApp app(nullptr, std::make_unique<testsupport::ScriptedDesktop>(state));
    ui::PipelineTab* tab = app.pipeline_tab();
    QString asked;
    // A timer object rather than QTimer::singleShot with a functor, which the
    // analyzer misreads as a leak.
    QTimer press;
    press.setSingleShot(true);
    QObject::connect(&press, &QTimer::timeout, [&asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        asked = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    press.start(0);
    tab->table()->setCurrentCell(0, 0);
    tab->remove_selected();
    EXPECT_EQ(asked, QString::fromUtf8("Remove \u201cthis grant\u201d from your pipeline? This cannot be undone."));
    EXPECT_EQ(tab->table()->rowCount(), 1);
    EXPECT_EQ(json_array(app.document().data(), "pipeline").size(), 1u);
}

TEST_F(PipelineTabTest, RemoveAndDetailsWithoutACurrentRowExplain) {
    write_pipeline(Json::array({entry("A", "F", "Interested")}));
    AppHarness h;
    h.app->pipeline_tab()->remove_selected();
    EXPECT_EQ(h.state->last().kind, "information");
    EXPECT_EQ(h.state->last().title, "Remove");
    EXPECT_EQ(h.state->last().text, "Select a pipeline row first.");
    h.app->pipeline_tab()->open_details();
    EXPECT_EQ(h.state->last().title, "Select a row");
    EXPECT_EQ(h.state->last().text, "Pick a pipeline item first.");
    EXPECT_EQ(json_array(h.app->document().data(), "pipeline").size(), 1u);
}

TEST_F(PipelineTabTest, ChecklistDialogSavesTicksAndTasks) {
    const std::string title = "Emergency Food and Shelter National Board Program Phase 41";
    Json e = entry(title, "FEMA", "Applying", "");
    write_pipeline(Json::array({e, entry("Second", "G", "Interested", "03/01/2030")}));
    AppHarness h;
    ui::PipelineTab* tab = h.app->pipeline_tab();

    QString window_title, header;
    QSize size;
    int ticked_at_open = -1;
    ScopedModalRunner runner([&](QDialog& d) {
        auto& dialog = dynamic_cast<ui::ChecklistDialog&>(d);
        window_title = d.windowTitle();
        size = d.size();
        header = d.findChild<QLabel*>("details_label")->text();
        ticked_at_open = dialog.done();
        EXPECT_EQ(dialog.boxes().size(), CHECKLIST_ITEMS.size());
        for (int i : {0, 2, 4, 7, 12}) dialog.boxes()[static_cast<std::size_t>(i)]->setChecked(true);
        dialog.tasks_box()->setPlainText("  call the funder\n");
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
        return d.result();
    });
    tab->table()->setCurrentCell(0, 1);
    tab->findChild<QPushButton*>("details_btn")->click();

    EXPECT_EQ(window_title, "Application details - " + QString::fromStdString(title.substr(0, 50)));
    EXPECT_EQ(size, QSize(560, 640));
    EXPECT_EQ(header, "<b>" + QString::fromStdString(title) + "</b><br>FEMA&nbsp;|&nbsp;Deadline: N/A");
    EXPECT_EQ(ticked_at_open, 0);
    const Json saved = uitest::saved_config()["pipeline"][0];
    ASSERT_EQ(saved["checklist"].size(), 13u);
    std::size_t i = 0;
    for (const auto& [item, value] : saved["checklist"].items()) {
        EXPECT_EQ(item, CHECKLIST_ITEMS[i]);
        EXPECT_EQ(value.get<bool>(), i == 0 || i == 2 || i == 4 || i == 7 || i == 12) << item;
        ++i;
    }
    EXPECT_EQ(saved["tasks"], "call the funder");
    EXPECT_TRUE(
        log_text(h).contains("Saved checklist (5/13) for " + QString::fromStdString(title.substr(0, 40)) + "\n") ||
        log_text(h).endsWith("Saved checklist (5/13) for " + QString::fromStdString(title.substr(0, 40))));

    // Reopened, it shows what was saved; Cancel changes nothing.
    int ticked = -1;
    QString tasks;
    {
        ScopedModalRunner cancel([&](QDialog& d) {
            auto& dialog = dynamic_cast<ui::ChecklistDialog&>(d);
            ticked = dialog.done();
            tasks = dialog.tasks_box()->toPlainText();
            for (auto* b : dialog.boxes()) b->setChecked(false);
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
            return d.result();
        });
        tab->open_details();
    }
    EXPECT_EQ(ticked, 5);
    EXPECT_EQ(tasks, "call the funder");
    EXPECT_EQ(uitest::saved_config()["pipeline"][0]["checklist"], saved["checklist"]);

    // Nothing ticked: all thirteen stored as false.
    {
        ScopedModalRunner save_blank([&](QDialog& d) {
            header = d.findChild<QLabel*>("details_label")->text();
            d.accept();
            return d.result();
        });
        tab->table()->setCurrentCell(1, 0);
        tab->open_details();
    }
    EXPECT_EQ(header, "<b>Second</b><br>G&nbsp;|&nbsp;Deadline: 03/01/2030");
    const Json blank = uitest::saved_config()["pipeline"][1];
    ASSERT_EQ(blank["checklist"].size(), 13u);
    for (const auto& [item, value] : blank["checklist"].items()) EXPECT_FALSE(value.get<bool>()) << item;
    EXPECT_EQ(blank["tasks"], "");
    EXPECT_TRUE(log_text(h).endsWith("Saved checklist (0/13) for Second"));
}

// The label shows rich text, so characters such as "<" and "&" from an entry have to be escaped.
// The title's own <b> must appear as letters, while the tags around it still format.
TEST_F(PipelineTabTest, ChecklistHeaderShowsMarkupAsText) {
    ui::ChecklistDialog dialog(entry("<b>Bold</b> & more", "A<B", "Interested", "soon"));
    EXPECT_EQ(dialog.findChild<QLabel*>("details_label")->text(),
              "<b>&lt;b&gt;Bold&lt;/b&gt; &amp; more</b><br>A&lt;B&nbsp;|&nbsp;Deadline: soon");
}

TEST_F(PipelineTabTest, AddRowStartsEditingTheNewTitle) {
    write_pipeline(Json::array({entry("A", "F", "Applying")}));
    AppHarness h;
    h.app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
    h.app->tabs()->setCurrentIndex(3);
    QTableWidget* t = h.app->pipeline_tab()->table();
    h.app->pipeline_tab()->findChild<QPushButton*>("add_row_btn")->click();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->currentRow(), 1);
    EXPECT_EQ(t->currentColumn(), 0);
    EXPECT_EQ(uitest::saved_config()["pipeline"][1].dump(),
              R"({"Title":"","Funder":"","Stage":"Interested","Deadline":"","Amount":"","Link":"","Notes":""})");
    // Typing into the open editor and pressing Enter stores the title.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), t->viewport());
    QTest::keyClicks(editor, "New grant");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(
        uitest::wait_until([] { return json_text(uitest::saved_config()["pipeline"][1], "Title") == "New grant"; }));
}

TEST_F(PipelineTabTest, ClosingWithACellStillBeingEditedIsSafe) {
    write_pipeline(Json::array({entry("A", "F", "Applying")}));
    {
        AppHarness h;
        h.app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
        h.app->tabs()->setCurrentIndex(3);
        QTableWidget* t = h.app->pipeline_tab()->table();
        t->setCurrentCell(0, 1);
        t->editItem(t->item(0, 1));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->setText("Half typed");
    }
    EXPECT_EQ(uitest::saved_config()["pipeline"][0]["Funder"], "F");
}

TEST_F(PipelineTabTest, DoubleClickOnALinkOpensIt) {
    Json p = Json::array({entry("A", "F", "Applying"), entry("B", "F", "Applying")});
    p[0]["Link"] = "https://grants.example/opp/1";
    p[1]["Link"] = "ftp://example/x";
    write_pipeline(p);
    AppHarness h;
    h.app->show();
    h.app->tabs()->setCurrentIndex(3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
    QTableWidget* t = h.app->pipeline_tab()->table();
    // Clicks at the middle of the cell as drawn, so the window has to be shown and laid out first.
    const auto dclick = [t](int row, int col) {
        const QPoint at = t->visualItemRect(t->item(row, col)).center();
        // A double click arrives after the press of its first click.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    };
    dclick(0, 0);
    // Link column, but an ftp address: neither this nor the title cell before it may open
    // anything.
    dclick(1, 5);
    EXPECT_TRUE(h.state->opened_urls.empty());
    dclick(0, 5);
    ASSERT_EQ(h.state->opened_urls.size(), 1u);
    EXPECT_EQ(h.state->opened_urls[0], "https://grants.example/opp/1");
}

TEST_F(PipelineTabTest, ExportWritesTheColumnsInOrder) {
    AppHarness empty;
    empty.app->pipeline_tab()->export_pipeline();
    EXPECT_EQ(empty.state->last().title, "Nothing to export");
    EXPECT_EQ(empty.state->last().text, "No rows to export yet.");

    // The second entry lacks most columns and has two keys that are not columns. The export must
    // cope with the gaps and leave the extra keys out.
    Json p = Json::array({entry("Food & <Hub>", "USDA", "Awarded", "05/01/2030", "$5,000"),
                          Json{{"Title", "Only title"}, {"_hidden", "secret"}, {"checklist", {{"W-9", true}}}}});
    write_pipeline(p);
    AppHarness h;
    const fs::path target = testsupport::temp_home() / "pipeline.xlsx";
    h.state->files.push_back(ui::qs_path(target));
    h.app->pipeline_tab()->findChild<QPushButton*>("export_pipeline_btn")->click();
    // Two boxes were recorded by the click, the file dialog and then the completion message, so
    // the dialog is the last but one.
    const auto dialog = h.state->shown.at(h.state->shown.size() - 2);
    EXPECT_EQ(dialog.kind, "save_file");
    EXPECT_EQ(dialog.title, "Export");
    // The suggested name ends in eight digits, an underscore and four digits. The pattern is
    // anchored only at the end, so a folder may come before it.
    EXPECT_TRUE(QRegularExpression("Corvell_Grant_Pipeline_\\d{8}_\\d{4}\\.xlsx$").match(dialog.text).hasMatch())
        << dialog.text.toStdString();
    EXPECT_EQ(h.state->last().title, "Export complete");
    EXPECT_EQ(h.state->last().text, "Saved to:\n" + ui::qs_path(target));
    EXPECT_TRUE(log_text(h).endsWith("Exported 2 row(s) to: " + ui::qs_path(target)));

    const auto rows = testsupport::read_xlsx_rows(utf8_path(target));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Title", "Funder", "Stage", "Deadline", "Amount", "Link", "Notes"}));
    // Five cells and not seven: the empty Link and Notes at the end of the row do not come back
    // from the reader.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"Food & <Hub>", "USDA", "Awarded", "05/01/2030", "$5,000"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"Only title"}));
    EXPECT_EQ(uitest::slurp(target).find("secret"), std::string::npos);
}

TEST_F(PipelineTabTest, ExportFailuresAreReportedAndNotLogged) {
    write_pipeline(Json::array({entry("A", "F", "Applying")}));
    AppHarness h;
    // A folder with the name of the target file makes the write fail on any account, whatever its
    // rights.
    const fs::path folder = testsupport::temp_home() / "a_folder.xlsx";
    fs::create_directories(folder);
    h.state->files.push_back(ui::qs_path(folder));
    h.app->pipeline_tab()->export_pipeline();
    EXPECT_EQ(h.state->last().kind, "critical");
    EXPECT_EQ(h.state->last().title, "Export failed");
    EXPECT_FALSE(h.state->last().text.isEmpty());

    h.state->files.push_back("");  // cancelled: nothing more is shown
    const auto shown = h.state->shown.size();
    h.app->pipeline_tab()->export_pipeline();
    // The one new entry is the file dialog itself. After a cancel neither an error nor a success
    // box follows.
    EXPECT_EQ(h.state->shown.size(), shown + 1);

    // A target the system refuses to open for writing, even for root.
    if (std::FILE* f = std::fopen("/sys/kernel/notes", "wb")) {
        // Where the system does allow the write there is nothing to test, so the handle is just
        // closed again.
        std::fclose(f);
    } else if (errno == EACCES) {
        // Reached only when opening failed for lack of permission, which gets its own message. Any
        // other error, such as a missing path, skips this part.
        h.state->files.push_back("/sys/kernel/notes");
        h.app->pipeline_tab()->export_pipeline();
        EXPECT_EQ(h.state->last().title, "File is locked");
        EXPECT_EQ(h.state->last().text, "Close the file if it's open in Excel and retry.");
    }
    // Covers all attempts above: only an export that succeeded may be logged.
    EXPECT_FALSE(log_text(h).contains("Exported"));
}
