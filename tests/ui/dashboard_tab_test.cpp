// The Dashboard tab on the real window: the setup card, the KPI cards and
// summary, the deadline table's order and urgency colours, the link hand-off,
// the charts and their theme, every refresh trigger, and "What should I do
// next?" against a loopback model server.
#include "ui/tabs/dashboard_tab.h"

#include "core/ai/advisory_prompts.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "loopback_server.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/grant_app.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/settings_tab.h"
#include "ui/text_conv.h"
#include "ui/widgets/dashboard_charts.h"
#include "ui_test_helpers.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
using testsupport::Reply;
using uitest::due_in;
using uitest::write_config;

namespace {

// Used both to register the reply and to count requests in chats(). It has to equal the path the
// app builds from the "/v1" base in hosts(), or the server would have no reply for the call and
// the count would stay at zero.
const std::string kChat = "/v1/chat/completions";
// The answer text inside the success fixture. The tests compare the output box with it exactly, so
// a changed fixture needs a changed constant.
const QString kReplyText = "Hello! How can I assist you today?";

// Adds nothing to WindowFixture. It names the suite and gives NextActionTest a base whose SetUp it
// can extend.
class DashboardTest : public testsupport::WindowFixture {};

// Builds one pipeline record. Deadline and amount are free text as a user would type them, so
// "TBD" or "$1,000" goes in unparsed, and the funder follows from the title: "Pantry" gives "Fund
// of Pantry".
Json entry(const std::string& title, const std::string& stage, const std::string& deadline,
           const std::string& amount = "", const std::string& link = "") {
    return Json{{"Title", title},   {"Funder", "Fund of " + title},
                {"Stage", stage},   {"Deadline", deadline},
                {"Amount", amount}, {"Link", link},
                {"Notes", ""}};
}

// A document with the pipeline, the welcome already seen, and `extra` keys.
void write_doc(const Json& pipeline, Json doc = Json::object()) {
    // These two assignments overwrite keys of the same name in `doc`. The tests write the document
    // before they build an AppHarness, because the window starts from what is stored at that
    // moment.
    doc["pipeline"] = pipeline;
    doc["onboarded"] = true;
    write_config(doc.dump());
}

ui::DashboardTab* dash(AppHarness& h) { return h.app->dashboard_tab(); }

// Looks a widget up by object name inside the Dashboard tab only. Widgets on other tabs, such as
// "goal_input", have to be searched for from the window.
template <class W>
W* find(AppHarness& h, const char* name) {
    auto* w = dash(h)->findChild<W*>(name);
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. A missing
    // widget is reported by name and the null pointer is still returned.
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The five KPI numbers, left to right.
QStringList kpis(AppHarness& h) {
    QStringList out;
    // The order is that of the child widgets, which LayoutCardsAndButtons pins through the
    // captions. Callers rely on it: index 0 is the tracked count and index 1 the requested sum.
    for (auto* card : dash(h)->findChildren<QFrame*>("kpiCard")) {
        out << card->findChild<QLabel*>("kpiNumber")->text();
    }
    return out;
}

// Reads the display text through the view's own model, so the rows come in the order the user sees
// them.
QStringList column(QTableView* t, int col) {
    QStringList out;
    for (int r = 0; r < t->model()->rowCount(); ++r) out << t->model()->index(r, col).data().toString();
    return out;
}

// A cell without a background role gives an invalid QColor here. Tests for "no colour" therefore
// look at the QVariant itself.
QColor background(QTableView* t, int row, int col) {
    return t->model()->index(row, col).data(Qt::BackgroundRole).value<QColor>();
}

// Brings the Dashboard to the front and waits for its charts, which do not exist before the tab is
// first shown. Tests that read bars call this first.
void show_dashboard(AppHarness& h) {
    h.app->resize(1200, 900);
    h.app->show();
    h.app->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(uitest::wait_until([&] { return dash(h)->charts_built(); }));
}

// Returns one total per category, whichever bar series the chart uses. Where categories sit in
// separate sets, the sum gives the visible height: sets {2, 0} and {0, 1} become {2, 1}.
std::vector<qreal> bars(QChart* chart) {
    std::vector<qreal> out;
    for (auto* series : chart->series()) {
        QList<QBarSet*> sets;
        // QBarSeries and QStackedBarSeries are siblings under QAbstractBarSeries, so at most one
        // of the two casts succeeds for a series.
        if (auto* b = qobject_cast<QBarSeries*>(series)) sets = b->barSets();
        if (auto* s = qobject_cast<QStackedBarSeries*>(series)) sets = s->barSets();
        // Also skips series that are not bars, and keeps sets[0] below from reading an empty list.
        if (sets.empty()) continue;
        for (int i = 0; i < sets[0]->count(); ++i) {
            qreal v = 0;
            for (auto* set : sets) v += set->at(i);
            out.push_back(v);
        }
    }
    return out;
}

}  // namespace

TEST_F(DashboardTest, LayoutCardsAndButtons) {
    write_doc(Json::array());
    AppHarness h;
    EXPECT_EQ(h.app->tab_title(1), QString::fromUtf8("\U0001F4CA  Dashboard"));
    QStringList captions;
    for (auto* card : dash(h)->findChildren<QFrame*>("kpiCard")) {
        captions << card->findChild<QLabel*>("kpiCaption")->text();
        EXPECT_EQ(card->layout()->contentsMargins(), QMargins(14, 11, 14, 11));
        EXPECT_EQ(card->layout()->spacing(), 2);
    }
    EXPECT_EQ(captions,
              (QStringList{"TRACKED", "REQUESTED", "AWARDED", "WIN RATE", QString::fromUtf8("DUE \u2264 14 DAYS")}));
    QStringList accents;
    // Same left-to-right order as the captions above, so the first colour belongs to TRACKED and
    // the last to the due count.
    for (auto* n : dash(h)->findChildren<QLabel*>("kpiNumber")) accents << n->styleSheet();
    EXPECT_EQ(accents, (QStringList{"color: #1b4f8c;", "color: #d22630;", "color: #2e8b57;", "color: #dd8a1e;",
                                    "color: #c0563a;"}));
    // The helper is static and hands the number label back through the pointer. A new card shows
    // an en dash until a refresh puts a figure in it.
    QLabel* number = nullptr;
    QFrame* card = ui::DashboardTab::_make_kpi_card("X", "#123456", &number);
    EXPECT_EQ(number->text(), QString::fromUtf8("\u2013"));
    // This card was never placed in the tab, so the test deletes it. The label is read before that
    // because it goes away with the card.
    delete card;

    auto* table = find<QTableView>(h, "deadline_table");
    QStringList headers;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        headers << table->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Title", "Funder", "Stage", "Deadline", "Days left"}));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);

    for (const char* name : {"refresh_dashboard_btn", "export_ics_btn", "report_btn", "review_draft_btn",
                             "next_action_btn", "finish_setup_btn", "how_it_works_btn", "find_grants_btn"}) {
        EXPECT_TRUE(find<QPushButton>(h, name)->isEnabled()) << name;
    }
    // isHidden() is used because the window is not shown here. isVisible() would be false for
    // every widget and prove nothing.
    EXPECT_TRUE(find<QProgressBar>(h, "review_progress")->isHidden());
    EXPECT_TRUE(find<QProgressBar>(h, "insights_progress")->isHidden());
    EXPECT_EQ(find<QPushButton>(h, "find_grants_btn")->toolTip(),
              "Reads your capital plan's grant funding gap and launches the AI agent to find matching funders.");
    // Qt reads a single & in a group box title as a shortcut mark, so a literal one is stored
    // doubled. The replace turns it back into what the user sees.
    EXPECT_EQ(find<QGroupBox>(h, "ai_insights_group")->title().replace("&&", "&"), "AI Insights & Actions");
    EXPECT_GE(find<QPlainTextEdit>(h, "insights_output")->minimumHeight(), 150);
    // Charts wait until the tab is first shown.
    EXPECT_FALSE(dash(h)->charts_built());
}

TEST_F(DashboardTest, SetupCardCountsStepsAndHidesWhenAllAreDone) {
    // This document completes all five steps, although it names no provider: that step is already
    // ticked in the list checked below.
    write_doc(Json::array({entry("Pantry", "Interested", "")}), Json{{"has_searched", true},
                                                                     {"profile",
                                                                      {{"org", "Corvell Food Bank"},
                                                                       {"mission", "Feed"},
                                                                       {"program", "Pantry"},
                                                                       {"impact_stats", "45,000 meals"}}}});
    AppHarness h;
    auto* group = find<QGroupBox>(h, "getting_started_group");
    EXPECT_TRUE(group->isHidden());

    // Emptying the organization name undoes just the profile step, although mission and program
    // are still filled in. The count drops from 5/5 to 4/5 and the card comes back.
    h.app->settings_tab()->findChild<QLineEdit*>("org_input")->clear();
    h.app->_refresh_dashboard();
    EXPECT_FALSE(group->isHidden());
    const QString text = find<QLabel>(h, "getting_started_label")->text();
    EXPECT_TRUE(text.startsWith("<b>4/5 complete.</b> Finish setup to unlock complete, submission-ready drafts:<br>"))
        << text.toStdString();
    EXPECT_TRUE(
        text.contains(QString::fromUtf8("<div>\u2b1c&nbsp; Set up your organization profile &nbsp;<span "
                                        "style='color:#8a94a6;'>&mdash; Settings \u25b8 Organization "
                                        "Profile</span></div>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("<div>\u2705&nbsp; Choose an AI provider</div>")));

    find<QPushButton>(h, "finish_setup_btn")->click();
    // The target is taken as the last tab instead of a fixed number, so a tab inserted before
    // Settings does not break the check.
    EXPECT_EQ(h.app->tabs()->currentIndex(), h.app->tabs()->count() - 1);
}

TEST_F(DashboardTest, DeadlinesKpisSummaryAndContext) {
    // Records are stored out of date order on purpose, with days left of 15, 14, none, -1, none
    // and -3. The table has to sort them itself.
    write_doc(Json::array({
        entry("Fifteen", "Interested", due_in(15), "$1,000"), entry("Fourteen", "Applying", due_in(14), "$25,000"),
        entry("Someday", "Interested", "TBD", "$4,000"), entry("Declined late", "Declined", due_in(-1), "$10,000"),
        entry("Won", "Awarded", "", "$5,000"), Json{{"Deadline", due_in(-3)}},  // no title field at all
    }));
    AppHarness h;
    auto* table = find<QTableView>(h, "deadline_table");
    // Ascending by days left. "TBD" and the empty deadline get no row, and a missing title shows
    // as an empty cell.
    EXPECT_EQ(column(table, 0), (QStringList{"", "Declined late", "Fourteen", "Fifteen"}));
    EXPECT_EQ(column(table, 4), (QStringList{"-3", "-1", "14", "15"}));
    // The record without a stage is shown, and counted further down, as Interested.
    EXPECT_EQ(column(table, 2), (QStringList{"Interested", "Declined", "Applying", "Interested"}));
    EXPECT_EQ(column(table, 3)[1], QString::fromStdString(due_in(-1)));
    // The colour covers the whole row, so each of the five columns is checked. Days 14 and 15 sit
    // on either side of the orange limit.
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(background(table, 1, c), QColor(255, 200, 200)) << c;                     // declined, yesterday: red
        EXPECT_EQ(background(table, 2, c), QColor(255, 235, 180)) << c;                     // 14 days: orange
        EXPECT_FALSE(table->model()->index(3, c).data(Qt::BackgroundRole).isValid()) << c;  // 15 days: none
    }

    // TBD counts only among the tracked; the past and 14-day deadlines are due.
    EXPECT_EQ(kpis(h), (QStringList{"6", "$45,000", "$5,000", "50%", "3"}));
    EXPECT_EQ(find<QLabel>(h, "summary_label")->text(),
              "<b>6</b> opportunities tracked &nbsp;|&nbsp; Interested: <b>3</b> &nbsp;Applying: <b>1</b> "
              "&nbsp;Submitted: <b>0</b> &nbsp;Awarded: <b>1</b> &nbsp;Declined: <b>1</b><br>Total requested: "
              "<b>$45,000</b> &nbsp;|&nbsp; Total awarded: <b>$5,000</b> &nbsp;|&nbsp; Win rate (decided): "
              "<b>50%</b>");

    // The data the AI prompt is built from. Each deadline is a [title, days] pair, negative days
    // go to "overdue", 14 still counts as "soon", and 15 is in neither list. The missing title
    // becomes "untitled" here, unlike the empty cell in the table.
    const Json ctx = dash(h)->_dashboard_context();
    EXPECT_EQ(ctx["overdue"], Json::parse(R"([["untitled", -3], ["Declined late", -1]])"));
    EXPECT_EQ(ctx["soon"], Json::parse(R"([["Fourteen", 14]])"));
    // Compared as text so that the order of the keys is pinned too: the stages follow the
    // pipeline, not the alphabet.
    EXPECT_EQ(ctx["counts"].dump(), R"({"Interested":3,"Applying":1,"Submitted":0,"Awarded":1,"Declined":1})");
    EXPECT_EQ(ctx["total_requested"], 45000.0);
    EXPECT_EQ(ctx["total_awarded"], 5000.0);
    EXPECT_EQ(ctx["win"], 50.0);
    EXPECT_EQ(ctx["drafts"], 0);
    EXPECT_EQ(ctx["org"], "");
    EXPECT_EQ(ctx["profile_gaps"],
              Json::parse(R"(["organization name", "mission", "program need", "location", "typical request amount"])"));
    // No capital plan stored: the default one, whose Engine 3 target is 1,200,000.
    EXPECT_EQ(ctx["engine3"]["target"], 1200000.0);
}

TEST_F(DashboardTest, DatesOfEveryFormAreOrderedByDay) {
    // Fixed dates are fine here because only their order is checked, not the days left. The dotted
    // form is not recognised, so that record gets no row.
    write_doc(Json::array({entry("Tenth", "Interested", "2026-03-10"), entry("Ninth", "Interested", "03/09/2026"),
                           entry("Unreadable", "Interested", "14.03.2026")}));
    AppHarness h;
    auto* table = find<QTableView>(h, "deadline_table");
    EXPECT_EQ(column(table, 0), (QStringList{"Ninth", "Tenth"}));
    // The cells keep the deadline as it was typed. Parsing serves the ordering and does not
    // rewrite the text.
    EXPECT_EQ(column(table, 3), (QStringList{"03/09/2026", "2026-03-10"}));
}

TEST_F(DashboardTest, EmptyPipelineShowsZeros) {
    write_doc(Json::array());
    AppHarness h;
    // With nothing decided the win rate has a zero divisor, and it has to come out as 0%.
    EXPECT_EQ(kpis(h), (QStringList{"0", "$0", "$0", "0%", "0"}));
    EXPECT_EQ(find<QTableView>(h, "deadline_table")->model()->rowCount(), 0);
    show_dashboard(h);
    // An empty pipeline keeps its categories: five stages and two funding bars at zero, not an
    // empty chart.
    EXPECT_EQ(bars(dash(h)->charts()->stage_chart()), (std::vector<qreal>{0, 0, 0, 0, 0}));
    EXPECT_EQ(bars(dash(h)->charts()->funding_chart()), (std::vector<qreal>{0, 0}));
}

TEST_F(DashboardTest, ChartsFollowThePipelineAndTheTheme) {
    // B has no amount, so it raises the stage count but adds nothing to the funding. Requested is
    // 3,000 + 2,000 = 5,000, since an awarded grant counts as requested as well.
    write_doc(Json::array(
        {entry("A", "Interested", "", "$3,000"), entry("B", "Interested", ""), entry("C", "Awarded", "", "$2,000")}));
    AppHarness h;
    show_dashboard(h);
    auto* charts = dash(h)->charts();
    EXPECT_EQ(charts->stage_chart()->title(), "Pipeline by stage");
    EXPECT_EQ(charts->funding_chart()->title(), "Funding ($)");
    EXPECT_EQ(charts->stage_chart()->titleFont().pointSizeF(), 9.0);
    EXPECT_EQ(bars(charts->stage_chart()), (std::vector<qreal>{2, 0, 0, 1, 0}));
    EXPECT_EQ(bars(charts->funding_chart()), (std::vector<qreal>{5000, 2000}));
    EXPECT_EQ(charts->background(), QColor("#ffffff"));
    EXPECT_EQ(charts->stage_chart()->backgroundBrush().color(), QColor("#ffffff"));

    // No refresh or wait follows, so the theme change has to reach the charts directly from the
    // checkbox.
    h.app->settings_tab()->findChild<QCheckBox*>("dark_check")->setChecked(true);
    EXPECT_EQ(charts->background(), QColor("#21262d"));
    EXPECT_EQ(charts->foreground(), QColor("#e7eaf0"));
    EXPECT_EQ(charts->funding_chart()->plotAreaBackgroundBrush().color(), QColor("#21262d"));
    EXPECT_EQ(charts->funding_chart()->titleBrush().color(), QColor("#e7eaf0"));

    // A refresh redraws with the current figures.
    h.app->document().add_record(Section::pipeline, entry("D", "Declined", "", "$1,000"));
    h.app->_refresh_dashboard();
    // The declined record fills the last stage bar and lifts requested from 5,000 to 6,000.
    // Awarded stays at 2,000.
    EXPECT_EQ(bars(charts->stage_chart()), (std::vector<qreal>{2, 0, 0, 1, 1}));
    EXPECT_EQ(bars(charts->funding_chart()), (std::vector<qreal>{6000, 2000}));
}

TEST_F(DashboardTest, EveryTriggerRefreshes) {
    write_doc(Json::array(), Json{{"dark", false}});
    AppHarness h;
    h.app->show();
    // Qt shortcuts respond only in an active window, so the window is exposed and activated before
    // F5 is sent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
    h.app->activateWindow();
    const auto tracked = [&] { return kpis(h).value(0); };
    // Added behind the dashboard's back: only the trigger redraws it.
    const auto add = [&](const char* title) {
        // The blocker lasts until the lambda returns. Signals work normally again when the trigger
        // under test fires.
        const QSignalBlocker unseen(&h.app->document());
        h.app->document().add_record(Section::pipeline, entry(title, "Interested", ""));
    };
    EXPECT_EQ(tracked(), "0");

    add("F5");
    QTest::keyClick(h.app.get(), Qt::Key_F5);
    EXPECT_EQ(tracked(), "1");

    add("Button");
    find<QPushButton>(h, "refresh_dashboard_btn")->click();
    EXPECT_EQ(tracked(), "2");

    add("Shown");
    // A tab widget reports a change only when the index really changes, so this has to be the
    // first switch to the Dashboard in this test.
    h.app->tabs()->setCurrentIndex(1);
    EXPECT_EQ(tracked(), "3");

    // The Pipeline tab's own edits: a new row, then an amount.
    h.app->pipeline_tab()->add_row();
    EXPECT_EQ(tracked(), "4");
    QTableWidget* pipeline = h.app->pipeline_tab()->table();
    // Column 4 holds the amount. None of the other records has one, so this cell alone makes up
    // the requested total.
    pipeline->item(0, 4)->setText("$7,000");
    EXPECT_EQ(kpis(h).value(1), "$7,000");

    const auto backup = testsupport::temp_home() / "backup.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the restore reads it.
    std::ofstream(backup) << Json{{"pipeline", Json::array({entry("Restored", "Interested", due_in(2))})}}.dump();
    // The file choice and the "yes" are queued beforehand, because restore_data() asks for both
    // while it runs.
    h.state->files.push_back(ui::qs_path(backup));
    h.state->questions.push_back(true);
    h.app->restore_data();
    // The backup replaces the pipeline instead of being merged into it: four records become one.
    EXPECT_EQ(tracked(), "1");
    EXPECT_EQ(column(find<QTableView>(h, "deadline_table"), 0), QStringList{"Restored"});
}

TEST_F(DashboardTest, DoubleClickOpensOnlyWebLinks) {
    write_doc(Json::array({entry("Web", "Interested", due_in(1), "", "https://grants.example.org/apply"),
                           entry("Script", "Interested", due_in(2), "", "javascript:alert(1)"),
                           entry("Hyper", "Interested", due_in(3), "", "httpx://odd"),
                           entry("None", "Interested", due_in(4))}));
    AppHarness h;
    auto* table = find<QTableView>(h, "deadline_table");
    EXPECT_EQ(table->model()->index(0, 4).data(Qt::UserRole).toString(), "https://grants.example.org/apply");
    // Each row is clicked in a different column, so the link has to be found from any cell and not
    // just from the title.
    for (int row = 0; row < 4; ++row) emit table->doubleClicked(table->model()->index(row, row % 5));
    EXPECT_EQ(h.state->opened_urls, std::vector<QString>{"https://grants.example.org/apply"});
}

TEST_F(DashboardTest, ExportButtonsUseTheCalendarAndReport) {
    write_doc(Json::array({entry("Dated", "Interested", due_in(20))}));
    AppHarness h;
    const auto ics = testsupport::temp_home() / "d.ics";
    h.state->files.push_back(ui::qs_path(ics));
    find<QPushButton>(h, "export_ics_btn")->click();
    EXPECT_EQ(h.state->last().title, "Calendar exported");
    EXPECT_NE(uitest::slurp(ics).find("SUMMARY:Grant deadline: Dated"), std::string::npos);

    const auto html = testsupport::temp_home() / "r.html";
    h.state->files.push_back(ui::qs_path(html));
    find<QPushButton>(h, "report_btn")->click();
    // Asks for the last save dialog by kind, so other recorded interactions do not get in the way.
    EXPECT_EQ(h.state->last("save_file").title, "Save report");
    EXPECT_NE(uitest::slurp(html).find("Grant Pipeline Report"), std::string::npos);
    // One opened file after both exports: the report is opened once saved, the calendar is only
    // written.
    EXPECT_EQ(h.state->opened_files.size(), 1u);
}

TEST_F(DashboardTest, TheCapitalPlanFeedsTheContextAndTheFundingNeedsButton) {
    // Target 100,000 (the manual Engine 3 base); nothing weighted yet.
    write_doc(Json::array(), Json{{"capital", {{"engine3_base", 100000}}}});
    AppHarness h;
    const Json engine3 = dash(h)->_dashboard_context()["engine3"];
    EXPECT_EQ(engine3["target"], 100000);
    // With an empty pipeline nothing is subtracted, so the gap equals the target.
    EXPECT_EQ(engine3["gap"], 100000);

    // The button points the agent at the gap and asks before it runs.
    h.state->questions.push_back(false);
    auto* btn = find<QPushButton>(h, "find_grants_btn");
    ASSERT_TRUE(btn->isEnabled());
    btn->click();
    EXPECT_EQ(h.state->last().title, "Find grants for our funding needs");
    EXPECT_NE(h.state->last().text.indexOf("funding gap is $100,000."), -1) << h.state->last().text.toStdString();
    auto* goal = h.app->findChild<QPlainTextEdit*>("goal_input");
    ASSERT_NE(goal, nullptr);
    EXPECT_NE(goal->toPlainText().indexOf("to raise about $100,000 to close our Engine 3"), -1)
        << goal->toPlainText().toStdString();
    EXPECT_EQ(h.app->findChild<QTabWidget*>("tabs")->currentIndex(), 0);
}

// Adds a loopback model server with a slow successful reply, so the AI button can be tested while
// a request is in flight.
class NextActionTest : public DashboardTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        Reply slow;
        slow.body = testsupport::fixture_text("openai/pai-chat-success-gpt-4o-mini.json");
        // The delay keeps the first request open long enough to see the busy state and to try a
        // second start.
        slow.delay = std::chrono::milliseconds(400);
        model.route("POST", kChat, slow);
    }
    // Points the "ollama_office" service at the loopback server. It has to be in the document
    // before the window is built.
    Json hosts() const { return Json{{"ollama_office", model.base_url() + "/v1"}}; }
    // Counts by path, so other requests the app may send to this server are left out.
    std::size_t chats() const {
        std::size_t n = 0;
        for (const auto& r : model.requests()) n += r.path == kChat;
        return n;
    }
    // A fixture member, so each test starts with a fresh request log, and the server outlives the
    // window created in the test body.
    testsupport::LoopbackServer model;
};

TEST_F(NextActionTest, PromptCarriesTheDashboardAndTwoClicksSendOneRequest) {
    // One deadline for each case: 2 days past, 3 days ahead, and 40 days ahead, which is outside
    // the two-week range.
    write_doc(Json::array({entry("Late grant", "Submitted", due_in(-2)), entry("Soon grant", "Applying", due_in(3)),
                           entry("Later grant", "Interested", due_in(40))}),
              Json{{"service_hosts", hosts()}, {"profile", {{"org", "Corvell Food Bank"}}}});
    AppHarness h;
    auto* btn = find<QPushButton>(h, "next_action_btn");
    auto* out = find<QPlainTextEdit>(h, "insights_output");
    btn->click();
    EXPECT_EQ(btn->text(), "Thinking...");
    EXPECT_FALSE(btn->isEnabled());
    EXPECT_FALSE(find<QProgressBar>(h, "insights_progress")->isHidden());
    // click() does nothing on a disabled button, so the direct call after it is what reaches the
    // method's own check for a running request.
    btn->click();
    dash(h)->_ai_next_actions();  // ignored while one runs
    // The button is enabled again once the run is over, so the request count and the output are
    // read only after this.
    ASSERT_TRUE(uitest::wait_until([&] { return btn->isEnabled(); }));
    EXPECT_EQ(chats(), 1u);
    EXPECT_EQ(out->toPlainText(), kReplyText);
    EXPECT_EQ(btn->text(), QString::fromUtf8("\u2728  What should I do next?"));
    EXPECT_TRUE(find<QProgressBar>(h, "insights_progress")->isHidden());

    const Json body = Json::parse(model.last_request().body);
    EXPECT_EQ(body["max_tokens"], 1200);
    EXPECT_EQ(body["messages"][0]["content"], next_action_system());
    // Message 0 is the fixed system text and message 1 the prompt filled from the dashboard
    // context.
    const std::string prompt = body["messages"][1]["content"];
    for (const char* line : {"Organization: Corvell Food Bank\n",
                             "Profile still missing: mission, program need, location, typical request amount\n",
                             "Grant pipeline: 3 tracked (Interested 1, Applying 1, Submitted 1)\n",
                             "Drafts prepared: 0\n", "OVERDUE deadlines (1): Late grant (2 days past)\n",
                             "Deadlines within 2 weeks (1): Soon grant (in 3 days)\n"}) {
        EXPECT_NE(prompt.find(line), std::string::npos) << line << "\n--- prompt:\n" << prompt;
    }
    // The 40-day grant is not named in the prompt, though it still counts in "3 tracked" above.
    EXPECT_EQ(prompt.find("Later grant"), std::string::npos);
    EXPECT_EQ(prompt.find("No imminent deadlines"), std::string::npos);
}

TEST_F(NextActionTest, FailureKeepsThePreviousAnswerAndAMissingKeyStartsNothing) {
    write_doc(Json::array(), Json{{"service_hosts", hosts()}});
    AppHarness h;
    auto* btn = find<QPushButton>(h, "next_action_btn");
    auto* out = find<QPlainTextEdit>(h, "insights_output");
    btn->click();
    // Waits for the answer itself, so there is a known text in the box before the failure is
    // provoked.
    ASSERT_TRUE(uitest::wait_until([&] { return out->toPlainText() == kReplyText; }));

    // Routing the same path again replaces the successful reply with a 429 for the next click.
    model.route_fixture("POST", kChat, "openai/issue-429-rate-limit-requests-per-min-2023-reformatted.json", 429);
    btn->click();
    ASSERT_TRUE(uitest::wait_until([&] { return h.state->count("critical") == 1; }));
    EXPECT_EQ(h.state->last().title, "AI insights failed");
    EXPECT_EQ(h.state->last().text, "Rate limited by Ollama (429). Try again shortly.");
    EXPECT_EQ(out->toPlainText(), kReplyText);
    EXPECT_TRUE(btn->isEnabled());

    // A baseline instead of a fixed number: what matters is that the count does not grow from
    // here.
    const std::size_t before = chats();
    // Overwrites the stored document, so the second window starts with the openai provider, for
    // which this test stores no key.
    write_doc(Json::array(), Json{{"service_hosts", hosts()}, {"provider", "openai"}});
    AppHarness keyless;
    find<QPushButton>(keyless, "next_action_btn")->click();
    // Read straight after the click with no wait, so the missing key has to be noticed before any
    // request starts.
    EXPECT_EQ(keyless.state->last().title, "Choose an AI provider");
    EXPECT_EQ(keyless.state->last().text, "To use AI insights, pick an AI provider in Settings.");
    EXPECT_EQ(chats(), before);
}
