// The Capital Model tab driven offscreen: the recalculation, the debounced
// save, and the actions (board report, workbook import, brief, the roads to
// the agent) with scripted dialogs.
#include "ui/tabs/capital_tab.h"

#include "core/documents/docx_reader.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "fake_context.h"
#include "loopback_server.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/agent_tab.h"
#include "ui/text_conv.h"
#include "ui/widgets/capital_chart.h"
#include "ui_test_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
using uitest::slurp;
using uitest::write_config;
namespace fs = std::filesystem;

namespace {

// Runs the tab either inside the whole window, through AppHarness, or alone on a FakeContext that
// counts saves and collects status messages, and compares what it shows with what it stores. With
// the harness the document is written first, because the window loads it while being built. An
// edit reaches the in-memory document at once and the file later, so tests read document().data()
// directly but poll stored_capital(). Dialog answers go into h.state before the action that asks
// for them; shown and last() then tell what was asked. The fixture swaps the secret store for one
// in memory around every test.
class CapitalTabTest : public ::testing::Test {
protected:
    // The store is set globally, not per window, so it has to be in place before a test builds its
    // harness or tab.
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override { set_secret_store(nullptr); }
};

// Every cell of the row must already hold an item: the pointer is used without a check.
QStringList row_texts(QTableWidget* t, int row) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->item(row, c)->text();
    return out;
}

// The label's text as the user reads it.
QString plain(QLabel* label) {
    // Rendering through QTextDocument drops the tags and turns HTML breaks into \n, so expected
    // texts can be written literally. Colours are lost on the way, which is why the colour checks
    // search text() instead.
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText().replace(QChar(0x00a0), ' ');
}

// Reads the saved document anew on each call, so it can be polled inside wait_until while a
// delayed save is still on its way.
Json stored_capital() { return uitest::saved_config()["capital"]; }

// Takes the document by value so that the flag can be added to a literal. Call it before building
// AppHarness; a document written afterwards would not be the one the window loaded.
void write_doc(Json doc) {
    doc["onboarded"] = true;
    write_config(doc.dump());
}

}  // namespace

TEST_F(CapitalTabTest, DefaultsShowTheProjectionKpisAndGap) {
    write_doc(Json::object());
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    QTableWidget* t = tab->table();
    // The columns are name, base and Years 1 to 3. Growth compounds: 2,500,000 x 1.15 = 2,875,000,
    // x 1.15 again = 3,306,250, and the third step gives 3,802,187.5, shown without its fraction.
    EXPECT_EQ(row_texts(t, 0),
              (QStringList{"Engine 1 - Individual & Digital", "$2,500,000", "$2,875,000", "$3,306,250", "$3,802,187"}));
    // The same at 8%: 1,200,000 becomes 1,296,000, then 1,399,680, then 1,511,654.4, shown as
    // $1,511,654.
    EXPECT_EQ(row_texts(t, 2), (QStringList{"Engine 3 - Grants & Institutional", "$1,200,000", "$1,296,000",
                                            "$1,399,680", "$1,511,654"}));
    EXPECT_EQ(row_texts(t, 4),
              (QStringList{"TOTAL CAPITAL RAISED", "$7,000,000", "$7,711,000", "$8,505,430", "$9,394,067"}));
    EXPECT_EQ(t->item(4, 3)->toolTip(), "Total across all engines");
    // The KPIs follow from the total row. The cumulative figure adds Years 1 to 3 and leaves the
    // base out: 7,711,000 + 8,505,430 + 9,394,067 = 25,610,497. Growth is 9,394,067 / 7,000,000,
    // or 34% above the base, and programs get 83% of Year 1, which is 6,400,130.
    EXPECT_EQ(plain(tab->kpi_label()),
              QString::fromUtf8("Year-3 total: $9,394,067 | 3-yr cumulative new capital: $25,610,497 | Growth vs "
                                "base (Yr3): 34%\nRecurring run-rate: $1,058,304 \u2192 $1,164,308 | Funds to "
                                "programs (Yr1): $6,400,130\nEngine mix (Yr1): Individual 37% \u00b7 Major 21% \u00b7 "
                                "Grants 17% \u00b7 Earned 25%"));
    // The Engine 3 base doubles as the grant target. With an empty pipeline nothing is weighted or
    // awarded, so the gap is the whole 1,200,000 and there is no average grant to divide it by.
    EXPECT_EQ(plain(tab->gap_label()),
              QString::fromUtf8("GAP | Target $1,200,000 | Weighted pipeline $0 | Awarded $0 | Gap $1,200,000\nAvg "
                                "grant $0 \u2192 to close the gap: add grants to the pipeline.\nTip: set Engine 3 "
                                "source to 'From my grant pipeline' to drive the model from real grant activity."));
    // Looks in the raw HTML, because plain() would have removed the colour that marks a gap in the
    // light theme.
    EXPECT_NE(tab->gap_label()->text().indexOf("color:#c62828"), -1);

    // Loading wrote the full record into the document; the file follows.
    EXPECT_EQ(h.app->document().data()["capital"].size(), 21u);
    // The save is delayed, so the file is polled; reading it straight after start-up could still
    // find the document without a plan.
    ASSERT_TRUE(uitest::wait_until([] { return stored_capital().size() == 21u; }, 3000));
    // Comparing the dumped text rather than the number pins the stored type as well: an integer
    // would be written as 12000, without the .0.
    EXPECT_EQ(stored_capital()["new_donors"].dump(), "12000.0");
}

TEST_F(CapitalTabTest, ControlsHaveTheirRangesDecorationsAndTooltips) {
    write_doc(Json::object());
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    struct Case {
        const char* key;
        double max;
        int decimals;
        const char* prefix;
        const char* suffix;
        double step;
    };
    // One lever of each kind: a yearly dollar base, a percentage, a plain count and a dollar
    // amount per gift. The percentage box works in percent with one decimal, while the document
    // holds the rate as a fraction, such as 0.071 for 7.1 %.
    for (const Case& c :
         {Case{"engine1_base", 1e9, 0, "$ ", "", 1000}, Case{"engine1_growth", 100, 1, "", " %", 1},
          Case{"new_donors", 1e8, 0, "", "", 100}, Case{"avg_upgrade_amount", 1e9, 0, "$ ", "", 1000}}) {
        // Names the lever in any failure below, since all the cases share the same assertions.
        SCOPED_TRACE(c.key);
        QDoubleSpinBox* box = tab->spin(c.key);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->minimum(), 0.0);
        EXPECT_EQ(box->maximum(), c.max);
        EXPECT_EQ(box->decimals(), c.decimals);
        EXPECT_EQ(box->prefix(), c.prefix);
        EXPECT_EQ(box->suffix(), c.suffix);
        EXPECT_EQ(box->singleStep(), c.step);
        // The box must show the text tooltip() holds for its key; the next check rules out that
        // both are merely empty.
        EXPECT_EQ(box->toolTip(), ui::CapitalTab::tooltip(c.key));
        EXPECT_FALSE(box->toolTip().isEmpty());
    }
    // The text, unlike value(), also shows the prefix and the grouping of thousands.
    EXPECT_EQ(tab->spin("engine1_base")->text(), "$ 2,500,000");
    EXPECT_EQ(tab->scenario_combo()->currentText(), "Base");
    EXPECT_EQ(tab->source_combo()->count(), 2);
}

TEST_F(CapitalTabTest, RatesAndGiftsAreRoundedToTheBoxesAndStoredBack) {
    // One rate that fits the box exactly and two values that do not: 0.0712 is 7.12 percent and
    // becomes 7.1, and 183.45 becomes 183 in a box without decimals.
    write_doc(
        Json{{"capital", {{"engine2_growth", 0.071}, {"engine3_growth", 0.0712}, {"avg_one_time_gift", 183.45}}}});
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    EXPECT_EQ(tab->spin("engine2_growth")->text(), "7.1 %");
    EXPECT_EQ(tab->spin("engine3_growth")->text(), "7.1 %");
    EXPECT_EQ(tab->spin("avg_one_time_gift")->text(), "$ 183");
    const Json& cap = h.app->document().data()["capital"];
    // EXPECT_EQ compares doubles exactly, so a rate that already fits must survive the trip to
    // percent and back as the very same double. If it came back a hair off, merely loading the
    // plan would change it.
    EXPECT_EQ(cap["engine2_growth"].get<double>(), 0.071);
    EXPECT_EQ(cap["engine3_growth"].get<double>(), 0.071);
    // The rounded gift replaces the stored 183.45, so the projection and the document work from
    // the number on screen.
    EXPECT_EQ(cap["avg_one_time_gift"].get<double>(), 183.0);
}

TEST_F(CapitalTabTest, UnknownStoredScenarioBecomesConservative) {
    // Both values lie outside their lists. The scenario falls back to Conservative, not to Base,
    // which a document without any scenario gets; the source falls back to manual.
    write_doc(Json{{"capital", {{"scenario", "Moonshot"}, {"engine3_source", "elsewhere"}}}});
    AppHarness h;
    EXPECT_EQ(h.app->capital_tab()->scenario_combo()->currentText(), "Conservative");
    // The fallback is written into the document too, so the stored scenario and the drop-down
    // cannot disagree.
    EXPECT_EQ(h.app->document().data()["capital"]["scenario"], "Conservative");
    EXPECT_EQ(h.app->document().data()["capital"]["engine3_source"], "manual");
}

TEST_F(CapitalTabTest, PipelineSourceWithAnEmptyPipeline) {
    write_doc(Json::object());
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    // Index 1 is the pipeline entry. Choosing it makes Engine 3 ignore its base of 1,200,000 and
    // take its figures from the pipeline, which is empty here, hence the row of zeros.
    tab->source_combo()->setCurrentIndex(1);
    EXPECT_EQ(row_texts(tab->table(), 2), (QStringList{"Engine 3 - Grants & Institutional", "$0", "$0", "$0", "$0"}));
    // The closing tip depends on the source: with manual it suggests switching to the pipeline, as
    // the defaults test shows.
    EXPECT_TRUE(plain(tab->gap_label()).endsWith("Engine 3 is currently driven by the live pipeline."));
    EXPECT_EQ(h.app->document().data()["capital"]["engine3_source"], "pipeline");
}

TEST_F(CapitalTabTest, GapLabelNeedText) {
    struct Case {
        const char* name;
        Json pipeline;
        double target;
        const char* need;
        const char* status;
    };
    // The awarded 200,000 alone covers a target of 100,000, which puts that case on track, while
    // against 1,200,000 the same grants leave a gap that can be counted in awards.
    const Json amounts =
        Json::array({{{"Stage", "Submitted"}, {"Amount", "$100,000"}}, {{"Stage", "Awarded"}, {"Amount", "$200,000"}}});
    // An awarded grant without an amount gives no average grant, so the number of awards cannot be
    // worked out and the general advice appears. A plan on track gets the same advice, as no
    // further award is needed.
    for (const Case& c : {
             Case{"no amounts", Json::array({{{"Stage", "Awarded"}}}), 1'200'000, "add grants to the pipeline", "GAP"},
             Case{"on track", amounts, 100'000, "add grants to the pipeline", "ON TRACK"},
             Case{"awards needed", amounts, 1'200'000, "~6 more award(s)", "GAP"},
         }) {
        SCOPED_TRACE(c.name);
        // A new document and a new window for every case, as the label is computed from what was
        // loaded. The target goes in as engine3_base.
        write_doc(Json{{"pipeline", c.pipeline}, {"capital", {{"engine3_base", c.target}}}});
        AppHarness h;
        const QString text = plain(h.app->capital_tab()->gap_label());
        EXPECT_TRUE(text.startsWith(c.status)) << text.toStdString();
        // The trailing period closes the match, so a need text with anything added after it would
        // not pass.
        EXPECT_NE(text.indexOf(QString("to close the gap: ") + c.need + "."), -1) << text.toStdString();
    }
}

TEST_F(CapitalTabTest, DarkThemeColoursTheStatus) {
    // A target of zero leaves no gap even with an empty pipeline, so the label takes the on-track
    // colour, here in its dark-theme shade.
    write_doc(Json{{"dark", true}, {"capital", {{"engine3_base", 0.0}}}});
    AppHarness h;
    EXPECT_NE(h.app->capital_tab()->gap_label()->text().indexOf("color:#5cc272"), -1);
}

TEST_F(CapitalTabTest, ABurstOfKeystrokesWritesOnceHalfASecondAfterTheLast) {
    // The tab stands alone on a fake context, so the counter holds this tab's saves and none from
    // the rest of the window.
    testsupport::FakeContext ctx;
    ui::CapitalTab tab(ctx);
    // Outside the window nobody loads the tab, so the test does. Loading can itself change the
    // document, which is why the counter is reset right afterwards.
    tab._load_capital_into_ui();
    ctx.saves = 0;
    QDoubleSpinBox* box = tab.spin("new_donors");
    // With the old number selected, the first key replaces it; otherwise the digits would be added
    // to 12,000.
    box->selectAll();
    QElapsedTimer since_last;
    for (const char* key : {"1", "5", "0", "0", "0"}) {
        QTest::keyClicks(box, key);
        // Restarted after every key, so the time measured further down runs from the last one. A
        // save timed from the first key would come too early and fail there.
        since_last.start();
        EXPECT_EQ(ctx.saves, 0);
    }
    EXPECT_EQ(ctx.document().data()["capital"]["new_donors"].get<double>(), 15000.0) << "in memory at once";
    ASSERT_TRUE(uitest::wait_until([&] { return ctx.saves > 0; }, 3000));
    // The clock starts just after the tab has handled the key, so it can read slightly less than
    // the full half second; 490 leaves room for that.
    EXPECT_GE(since_last.elapsed(), 490);
    // Nothing more follows.
    uitest::wait_until([] { return false; }, 700);
    // The wait above lasts longer than the save delay, so a second save still pending would have
    // been counted by now.
    EXPECT_EQ(ctx.saves, 1);
    EXPECT_EQ(stored_capital()["new_donors"].get<double>(), 15000.0);
}

TEST_F(CapitalTabTest, AFailedAutomaticSaveSaysSoInTheStatusBar) {
    testsupport::FakeContext ctx;
    ui::CapitalTab tab(ctx);
    tab._load_capital_into_ui();
    // A file where the configuration folder should be: every save fails.
    std::ofstream(CONFIG_DIR()) << "in the way";
    // The edit itself succeeds; the failure comes when the delayed save runs, so the message has
    // to be waited for.
    tab.spin("engine1_base")->setValue(3'000'000);
    ASSERT_TRUE(uitest::wait_until([&] { return !ctx.status_messages.isEmpty(); }, 3000));
    EXPECT_NE(ctx.status_messages.last().indexOf("Could not save"), -1) << ctx.status_messages.last().toStdString();
    // A failed save does not roll the edit back, so the value is still there for a later save to
    // write.
    EXPECT_EQ(ctx.document().data()["capital"]["engine1_base"].get<double>(), 3'000'000.0) << "kept in memory";
}

TEST_F(CapitalTabTest, AnEditThenClosingAtOnceIsOnDisk) {
    write_doc(Json::object());
    {
        // The inner block destroys the window before the file is read, so the value found below
        // must have been written by then.
        AppHarness h;
        h.app->capital_tab()->spin("engine4_base")->setValue(1'234'000);
        // Proves that the delayed save has not run yet. Closing therefore has to write the pending
        // change itself, as the timer would not get another chance.
        ASSERT_TRUE(h.app->capital_tab()->save_pending());
        h.app->close();
    }
    EXPECT_EQ(stored_capital()["engine4_base"].get<double>(), 1'234'000.0);
}

TEST_F(CapitalTabTest, BoardReportWordAndWebPageAndTheChartIsRemoved) {
    write_doc(Json{{"profile", {{"org", "Corvell Harbor Unit"}}}});
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    const fs::path home = testsupport::temp_home();
    // The temporary folder may already hold charts from elsewhere, so the listing is compared
    // before and after instead of being expected empty.
    const auto charts_before = QDir::temp().entryList({"cap_chart_*.png"});

    // No narrative: asked first, No by default; answering No stops.
    h.state->questions = {false};
    tab->_export_board_report();
    EXPECT_EQ(h.state->last().title, "No AI narrative yet");
    EXPECT_FALSE(h.state->last().default_yes);
    // Answering No ends the action before any file name is asked for.
    EXPECT_EQ(h.state->count("save_file"), 0);

    const QString docx = ui::qs_path(home / "board.docx");
    // One export asks three things in turn: go on without a narrative, where to save, and what to
    // do with the finished file. Each answer must be waiting before the call, since the dialogs
    // are answered from these lists.
    h.state->questions = {true};
    h.state->files = {docx};
    h.state->choices = {0};  // Open
    tab->_export_board_report();
    const auto save = h.state->last();
    EXPECT_EQ(save.title, "Board report saved");
    EXPECT_EQ(save.text, "Saved a board-ready leave-behind to:\n" + docx);
    // The scripted choice 0 stands for the first button here, Open, which is why exactly one file
    // is opened below.
    EXPECT_EQ(save.buttons, (QStringList{"Open", "Close"}));
    ASSERT_EQ(h.state->opened_files.size(), 1u);
    EXPECT_EQ(h.state->opened_files[0], docx);
    const auto paras = read_docx_paragraphs(slurp(home / "board.docx"));
    EXPECT_EQ(paras[1], "Corvell Harbor Unit");
    // A .docx is a zip archive, and zip keeps entry names uncompressed, so the picture's folder
    // can be found in the raw bytes without unpacking.
    EXPECT_NE(slurp(home / "board.docx").find("word/media/"), std::string::npos) << "the chart is in the report";
    // Without a narrative the report must not carry a heading or any other paragraph that mentions
    // the advisor.
    for (const auto& p : paras) EXPECT_EQ(p.find("Advisor"), std::string::npos);

    // An upper-case .HTML ending writes the web page.
    const QString html = ui::qs_path(home / "board.HTML");
    h.state->questions = {true};
    h.state->files = {html};
    tab->_export_board_report();
    const std::string page = slurp(home / "board.HTML");
    // rfind with start 0 can match only at the very beginning, so this checks how the page starts
    // without searching the rest.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    // The chart is embedded in the page itself. A link to the temporary PNG would break, since
    // that file is removed after the export.
    EXPECT_NE(page.find("data:image/png;base64,"), std::string::npos);

    EXPECT_EQ(QDir::temp().entryList({"cap_chart_*.png"}), charts_before) << "temporary charts are removed";
    EXPECT_EQ(h.app->statusBar()->currentMessage(), "");
}

TEST_F(CapitalTabTest, BoardReportFailureIsReported) {
    write_doc(Json::object());
    AppHarness h;
    const auto charts_before = QDir::temp().entryList({"cap_chart_*.png"});
    h.state->questions = {true};
    // The folder "missing" does not exist, so the report cannot be written although a name was
    // chosen.
    h.state->files = {ui::qs_path(testsupport::temp_home() / "missing" / "r.docx")};
    h.app->capital_tab()->_export_board_report();
    EXPECT_EQ(h.state->last().kind, "critical");
    EXPECT_EQ(h.state->last().title, "Export failed");
    // The chart is drawn before the report is written, so the failing path has to remove it as
    // well.
    EXPECT_EQ(QDir::temp().entryList({"cap_chart_*.png"}), charts_before);
    // Override cursors are stacked for the whole application; one left behind by a failed export
    // would stay on every window.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CapitalTabTest, WorkbookImportReplacesTheLeversOverTheDefaults) {
    // Both levers start away from their defaults, so the test can tell an import over the defaults
    // from one over the current plan: in the second case 99 donors would remain.
    write_doc(Json{{"capital", {{"new_donors", 99.0}, {"engine3_source", "pipeline"}}}});
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();

    h.state->files = {QString(MIRELDEV_TEST_DATA_DIR "/capital_assumptions.xlsx")};
    tab->_import_capital_xlsx();
    EXPECT_EQ(h.state->last().title, "Imported");
    EXPECT_EQ(tab->scenario_combo()->currentText(), "Stretch");
    EXPECT_EQ(tab->source_combo()->currentData().toString(), "manual");
    EXPECT_EQ(tab->spin("engine1_base")->value(), 2'000'000.0);
    EXPECT_EQ(tab->spin("engine3_growth")->text(), "7.1 %");
    EXPECT_EQ(tab->spin("new_donors")->value(), 12'000.0) << "not in the workbook: back to the default";
    // Read without waiting: the import saves directly instead of relying on the delay used for
    // typing.
    EXPECT_EQ(stored_capital()["scenario"], "Stretch") << "saved at once";
    // Reloading rounds to the boxes' precision; the rounded values follow.
    const Json& cap = h.app->document().data()["capital"];
    EXPECT_EQ(cap["engine3_growth"].get<double>(), 0.071);
    EXPECT_EQ(cap["avg_one_time_gift"].get<double>(), 183.0);
    // The first save may still hold the workbook's unrounded gift. Reloading the boxes rounds it
    // to 183, and that change reaches the file through the delayed save, so it is polled.
    ASSERT_TRUE(uitest::wait_until([] { return stored_capital()["avg_one_time_gift"].get<double>() == 183.0; }, 3000));

    // A file that is not a workbook changes nothing.
    const fs::path bad = testsupport::temp_home() / "notes.xlsx";
    std::ofstream(bad) << "not a workbook";
    h.state->files = {ui::qs_path(bad)};
    tab->_import_capital_xlsx();
    EXPECT_EQ(h.state->last().title, "Import failed");
    // Just the beginning is compared, because the reader's own reason follows it.
    EXPECT_TRUE(h.state->last().text.startsWith("Could not read that workbook:\n"));
    // Still the scenario of the successful import: a workbook that cannot be read must not reset
    // the levers first.
    EXPECT_EQ(tab->scenario_combo()->currentText(), "Stretch");
}

TEST_F(CapitalTabTest, SavingTheBrief) {
    write_doc(Json::object());
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    tab->_save_capital_brief();  // empty box: nothing
    EXPECT_EQ(h.state->count("save_file"), 0);
    // Blanks at both ends check the trimming: they are missing from the saved text, while the line
    // break inside it stays.
    tab->advisor_box()->setPlainText("  EXECUTIVE SUMMARY\nOn course.  \n");
    const fs::path out = testsupport::temp_home() / "brief.txt";
    h.state->files = {ui::qs_path(out)};
    tab->_save_capital_brief();
    // The last dialog is the "Saved" message, so the file question is the one before it. Its text
    // is the suggested file name.
    const auto dialog = h.state->shown[h.state->shown.size() - 2];
    EXPECT_EQ(dialog.title, "Save capital brief");
    EXPECT_TRUE(dialog.text.endsWith(".txt"));
    EXPECT_NE(dialog.text.indexOf("capital_brief_"), -1);
    EXPECT_EQ(slurp(out), "EXECUTIVE SUMMARY\nOn course.");
    EXPECT_EQ(h.state->last().title, "Saved");

    h.state->files = {ui::qs_path(testsupport::temp_home() / "no" / "b.txt")};
    tab->_save_capital_brief();
    EXPECT_EQ(h.state->last().title, "Save failed");
}

TEST_F(CapitalTabTest, GapGoesToTheAgentOrIsShown) {
    write_doc(Json{{"profile", {{"program", "after-school meals"}}}});
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    // A receiver stands for the Agent tab's goal box.
    QString received;
    // This connection comes on top of the window's own, so both the string here and the Agent tab
    // receive the goal.
    QObject::connect(tab, &ui::CapitalTab::agent_goal_requested, tab, [&](const QString& g) { received = g; });
    tab->_capital_find_grants();
    const QString goal =
        "Find grants and institutional funding to raise about $1,200,000 for after-school meals - our Engine 3 "
        "(Grants & Institutional) gap to target.";
    EXPECT_EQ(received, goal);
    EXPECT_EQ(h.state->last().title, "Sent to Agent");
    // The window hands it to the Agent tab's goal box and shows that tab.
    auto* agent = h.app->findChild<ui::AgentTab*>();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->goal_input()->toPlainText(), goal);
    // The Agent tab sits at index 0, so this shows that the window also switched to it.
    EXPECT_EQ(h.app->tabs()->currentIndex(), 0);

    // With nothing to receive it, the goal is shown instead.
    ui::CapitalTab lonely(*h.app);
    // Signals of this second tab are connected to nothing, which selects the other path. It uses
    // the window as its context and has to be loaded by hand before it has a target to report.
    lonely._load_capital_into_ui();
    lonely._capital_find_grants();
    EXPECT_EQ(h.state->last().title, "Grant gap");
    EXPECT_EQ(h.state->last().text, goal);
}

TEST_F(CapitalTabTest, FundingNeedsActionUsesTheStoredPlan) {
    // Should the agent get as far as a model call, it meets a closed port.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(testsupport::refused_port()) + "/v1";
    write_doc(Json{{"profile", {{"location", "Toledo, OH"}}},
                   {"capital", {{"engine3_base", 0.0}}},
                   {"service_hosts", {{"ollama_office", nowhere}}}});
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    QStringList goals;
    int runs = 0;
    QObject::connect(tab, &ui::CapitalTab::agent_goal_requested, tab, [&](const QString& g) { goals << g; });
    QObject::connect(tab, &ui::CapitalTab::agent_run_requested, tab, [&] { ++runs; });
    // The controls say otherwise, but the stored record counts.
    tab->spin("engine3_base")->setValue(5'000'000);
    {
        Json cap = h.app->document().value("capital");
        cap["engine3_base"] = 0.0;
        // Without the blocker the tab would hear of the change and update its boxes, and the two
        // values would no longer differ. It ends with the block, so later changes are announced
        // again.
        const QSignalBlocker unseen(&h.app->document());  // stored, but not shown in the controls
        h.app->document().set_capital(cap);
    }
    h.state->questions = {true};
    tab->_find_grants_for_needs();
    // A stored target of zero leaves no gap, so the goal names no amount and speaks of growing the
    // grant funding instead.
    const QString goal =
        "Find grant and institutional funding opportunities for our programs and services to raise to grow our grant "
        "funding. Prioritize funders whose priorities match our programs; we are a Corvell unit in Toledo, OH.";
    ASSERT_EQ(goals.size(), 1);
    EXPECT_EQ(goals[0], goal);
    // Searched by title, because the agent started by Yes may show dialogs of its own, and last()
    // could then be one of those.
    const auto asked = std::find_if(h.state->shown.begin(), h.state->shown.end(),
                                    [](const auto& s) { return s.title == "Find grants for our funding needs"; });
    ASSERT_NE(asked, h.state->shown.end());
    EXPECT_EQ(asked->text, "I'll point the AI agent at this goal:\n\n" + goal + "\n\nRun it now?");
    EXPECT_EQ(runs, 1);
    auto* agent = h.app->findChild<ui::AgentTab*>();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->goal_input()->toPlainText(), goal);
    // Lets the run that was started end before the plan changes, so the second half begins with no
    // worker busy.
    uitest::settle(h.app->workers());

    {
        Json cap = h.app->document().value("capital");
        cap["engine3_base"] = 1'200'000.0;
        const QSignalBlocker unseen(&h.app->document());
        h.app->document().set_capital(cap);
    }
    h.state->questions = {false};
    tab->_find_grants_for_needs();
    EXPECT_EQ(h.state->last().title, "Find grants for our funding needs");
    EXPECT_TRUE(h.state->last().text.startsWith(
        "Based on your capital plan, the grant (Engine 3) funding gap is $1,200,000.\n\n"));
    EXPECT_TRUE(h.state->last().text.endsWith("\n\nRun the grant agent now to find matching funders?"));
    // The goal is handed over even though the answer is No; declining merely prevents the run, so
    // the run count stays at 1.
    EXPECT_NE(goals[1].indexOf("to raise about $1,200,000 to close our Engine 3 (Grants & Institutional) gap to the "
                               "capital plan."),
              -1);
    EXPECT_EQ(runs, 1);
}

TEST_F(CapitalTabTest, ChartIsBuiltOnFirstShowAndFollowsEdits) {
    write_doc(Json::object());
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    EXPECT_EQ(tab->chart_view(), nullptr) << "not built while hidden";
    // Both steps are needed: a tab page becomes visible only when its window is shown and the page
    // is the current one.
    h.app->show();
    h.app->tabs()->setCurrentIndex(static_cast<int>(ui::TabId::capital));
    ASSERT_TRUE(uitest::wait_until([&] { return tab->chart_view() != nullptr; }));
    auto* chart = static_cast<ui::CapitalChart*>(tab->chart_view());
    // Values are in millions, by engine and then by year with the base at 0: Engine 1 in Year 1 is
    // 2,875,000, so 2.875.
    EXPECT_NEAR(chart->value(0, 1), 2.875, 1e-9);
    tab->spin("engine1_base")->setValue(1'000'000);
    // Checked without waiting, as an edit updates the existing chart directly and does not wait
    // for the save.
    EXPECT_NEAR(chart->value(0, 0), 1.0, 1e-9);
}

TEST_F(CapitalTabTest, ReportChartPngIsAPicture) {
    write_doc(Json::object());
    AppHarness h;
    const QString path = h.app->capital_tab()->_capital_chart_png();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("cap_chart_"));
    // A file that cannot be read as a picture gives a null image of width 0, so the size checks
    // cover decoding too.
    QImage image(path);
    EXPECT_EQ(image.width(), 988);
    EXPECT_EQ(image.height(), 468);
    // The function leaves the file to its caller, so the test has to delete it.
    QFile::remove(path);
}

TEST_F(CapitalTabTest, AdvisorWritesTheBriefOrSaysWhyNot) {
    // Declared before the harness and so destroyed after it: the window never outlives the server
    // it talks to. The server's address also goes into the document, which must be written after
    // this line.
    testsupport::LoopbackServer model;
    model.route_fixture("POST", "/v1/chat/completions", "openai/pai-chat-success-gpt-4o-mini.json");
    write_doc(Json{{"service_hosts", {{"ollama_office", model.base_url() + "/v1"}}}});
    AppHarness h;
    ui::CapitalTab* tab = h.app->capital_tab();
    auto* ai_btn = h.app->findChild<QPushButton*>("capital_ai_btn");
    auto* save_btn = h.app->findChild<QPushButton*>("capital_save_brief_btn");
    ASSERT_NE(ai_btn, nullptr);
    // With no brief in the box there is nothing to save yet.
    EXPECT_FALSE(save_btn->isEnabled());

    tab->_run_capital_advisor();
    // The call returns while the model is still working. The disabled button prevents a second
    // start, and its becoming enabled again is the sign of completion that the test waits for.
    EXPECT_EQ(ai_btn->text(), "Analyzing...");
    EXPECT_FALSE(ai_btn->isEnabled());
    ASSERT_TRUE(uitest::wait_until([&] { return ai_btn->isEnabled(); }, 30000));
    EXPECT_EQ(ai_btn->text(), "Analyze capital plan with AI");
    EXPECT_FALSE(tab->advisor_box()->toPlainText().isEmpty());
    EXPECT_TRUE(save_btn->isEnabled());
    ASSERT_EQ(model.requests().size(), 1u);
    EXPECT_NE(model.requests()[0].body.find("CAPITAL PLAN SNAPSHOT (scenario: Base)"), std::string::npos);

    // A failure keeps the previous brief and says why.
    const QString brief = tab->advisor_box()->toPlainText();
    // Replaces the earlier answer for the same path, so the next request fails without a new
    // window or document.
    model.route("POST", "/v1/chat/completions", 500, R"({"error": {"message": "model exploded"}})");
    tab->_run_capital_advisor();
    ASSERT_TRUE(uitest::wait_until([&] { return ai_btn->isEnabled(); }, 30000));
    EXPECT_EQ(h.state->last().title, "Capital Advisor failed");
    EXPECT_EQ(tab->advisor_box()->toPlainText(), brief);
    // The old brief is still in the box, so saving it must remain possible.
    EXPECT_TRUE(save_btn->isEnabled());
}
