/*
 * Runs the real application window, and some of its dialogs alone, against scripted services, and
 * checks what the user would see, save or open. A document is written to the config directory
 * before an AppHarness is built, because the window loads it at construction. Answers to file
 * dialogs are queued in the harness state beforehand, and the same state records the messages
 * shown, the links and files opened and the clipboard. Windows that run as modal dialogs are
 * handled by a ScopedModalRunner, whose callback inspects the dialog, acts on it and closes it.
 */
#include "ui/help/guide.h"

#include "core/pipeline/calendar.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "ics_strict.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/dialogs/html_dialog.h"
#include "ui/grant_app.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "ui_test_helpers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
using uitest::due_in;
using uitest::ScopedModalRunner;
using uitest::wait_until;
using uitest::write_config;
namespace fs = std::filesystem;

namespace {

class GuideTest : public ::testing::Test {
protected:
    // Each test gets its own in-memory key store, so no key passes from one test to the next or
    // reaches the system's store.
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override { set_secret_store(nullptr); }
};

// The deadline is passed through as raw text, so a test can also give one that cannot be read,
// such as "TBD".
Json grant(const std::string& title, const std::string& stage, const std::string& deadline) {
    return Json{{"Title", title}, {"Funder", "F"}, {"Stage", stage}, {"Deadline", deadline}};
}

// Sets "onboarded" because the welcome window would otherwise come up in tests that have no runner
// to close it. Call it before building the harness.
void write_pipeline(const Json& pipeline) { write_config(Json{{"onboarded", true}, {"pipeline", pipeline}}.dump()); }

QString log_text(AppHarness& h) { return h.app->search_tab()->activity_log()->toPlainText(); }

}  // namespace

// ---- start-up reminder ----

TEST_F(GuideTest, StartupReminderCountsAllAndListsFive) {
    Json p = Json::array();
    // Added from least to most late, the reverse of the expected listing, so the test also proves
    // that the reminder sorts.
    for (int i = 1; i <= 7; ++i) p.push_back(grant("Late " + std::to_string(i), "Submitted", due_in(-i)));
    // At 30 days late this entry would head the list and raise the count to 8 if awarded grants
    // were included.
    p.push_back(grant("Won long ago", "Awarded", due_in(-30)));
    write_pipeline(p);
    AppHarness h;
    // The reminder has been shown by the time the harness is constructed. The assertion stops the
    // test here if there is no warning to read below.
    ASSERT_EQ(h.state->count("warning"), 1);
    const auto box = h.state->last("warning");
    EXPECT_EQ(box.title, "Deadline reminder");
    const QStringList lines = box.text.split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], "OVERDUE (7):");
    EXPECT_EQ(lines[1], "  - Late 7  (7d late, " + QString::fromStdString(due_in(-7)) + ")");
    EXPECT_EQ(lines[5], "  - Late 3  (3d late, " + QString::fromStdString(due_in(-3)) + ")");
}

TEST_F(GuideTest, StartupReminderWithOnlyDueSoonAndWithNothing) {
    // Only the first grant counts: 3 days lies within the 14-day span, 15 days is just past it,
    // and the dotted date is skipped without an error.
    write_pipeline(Json::array({grant("Soon", "Applying", due_in(3)), grant("Far", "Applying", due_in(15)),
                                grant("Unreadable", "Applying", "14.03.2025")}));
    {
        // The block destroys this window before the document is written again for the second half.
        AppHarness h;
        ASSERT_EQ(h.state->count("warning"), 1);
        // The text keeps its leading line break even when no overdue part comes before it.
        EXPECT_EQ(h.state->last("warning").text,
                  "\nDue within 14 days (1):\n  - Soon  (3d, " + QString::fromStdString(due_in(3)) + ")");
    }
    // A declined grant is left out although its deadline has passed, so nothing remains to report
    // and no dialog may appear.
    write_pipeline(Json::array({grant("Far", "Applying", due_in(15)), grant("Lost", "Declined", due_in(-1))}));
    AppHarness quiet;
    EXPECT_EQ(quiet.state->count("warning"), 0);
}

TEST_F(GuideTest, ReminderGoesToTheTrayWhenThereIsOne) {
    DeadlineScan scan;
    // The number is the days left, negative once overdue: -2 is shown as "2d late". The deadline
    // "x" is printed as it stands, since the scan has already done the date work.
    scan.overdue.push_back({-2, grant("A", "Applying", "x")});
    const struct {
        bool tray;
        bool tray_fails;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    // The dialog must appear in all three cases; the tray message comes on top of it and does not
    // replace it.
    for (const auto& c : cases) {
        auto state = std::make_shared<testsupport::ScriptState>();
        testsupport::ScriptedDialogs dialogs(state);
        QStringList notified;
        std::function<void(const QString&, const QString&)> notify;
        // Without a tray, notify stays an empty std::function. Calling that would throw, so the
        // reminder has to test it first.
        if (c.tray) {
            notify = [&notified, &c](const QString& title, const QString& text) {
                // A failing notification must not escape from the reminder or cost the user the
                // dialog.
                if (c.tray_fails) throw std::runtime_error("no notification service");
                notified << title << text;
            };
        }
        ui::show_deadline_reminder(scan, dialogs, notify);
        EXPECT_EQ(state->count("warning"), 1);
        EXPECT_EQ(state->last().text, "OVERDUE (1):\n  - A  (2d late, x)");
        if (c.tray && !c.tray_fails) {
            // The tray text drops the two-space indent that the dialog puts before each grant.
            EXPECT_EQ(notified, (QStringList{"Grant deadlines", "OVERDUE (1):\n- A  (2d late, x)"}));
        } else {
            EXPECT_TRUE(notified.isEmpty());
        }
    }
}

// ---- welcome, help and the shared windows ----

TEST_F(GuideTest, WelcomeAppearsOncePerDocumentHoweverClosed) {
    // Three ways to leave the welcome window. Each of them must count as seen, and only "Set up
    // now" may change the selected tab.
    const struct {
        const char* how;
        int settings_tab;  // the tab selected afterwards, -1 for unchanged
    } cases[] = {{"close control", -1}, {"Close button", -1}, {"Set up now", 8}};
    for (const auto& c : cases) {
        // Removing the directory gives each case a first start, with no document and so no
        // "onboarded" flag.
        fs::remove_all(CONFIG_DIR());
        QStringList shown;
        ScopedModalRunner runner([&](QDialog& d) {
            shown << d.windowTitle();
            EXPECT_EQ(d.size(), QSize(620, 440));
            const QString html = d.findChild<QTextBrowser*>("html_browser")->toHtml();
            EXPECT_TRUE(html.contains("Two quick setup steps unlock everything:"));
            const std::string how = c.how;
            if (how == "close control")
                d.close();
            else if (how == "Close button")
                d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
            else
                d.findChild<QPushButton*>("setup_now_btn")->click();
            return d.result();
        });
        {
            AppHarness h;
            // Tab 3 is selected before the welcome window is handled, so that "unchanged" can be
            // told from a reset to the starting tab, and the move to tab 8 must come from the
            // button.
            h.app->tabs()->setCurrentIndex(3);
            EXPECT_TRUE(wait_until([&] { return json_bool(h.app->document().data(), "onboarded"); })) << c.how;
            EXPECT_EQ(shown, QStringList{"Welcome to MirelDev"}) << c.how;
            EXPECT_EQ(h.app->tabs()->currentIndex(), c.settings_tab < 0 ? 3 : c.settings_tab) << c.how;
            // The flag has to be in the file as well as in memory, or the next start would welcome
            // the user again.
            EXPECT_TRUE(json_bool(uitest::saved_config(), "onboarded")) << c.how;
        }
        // A second start on the same document, plus a direct call, must add no title to the list.
        // The runner is still in place and would record one.
        AppHarness again;
        again.app->_maybe_onboard();
        EXPECT_EQ(shown.size(), 1) << c.how;
    }
}

TEST_F(GuideTest, HelpPageOpensLinksInTheBrowser) {
    write_config(R"({"onboarded": true})");
    AppHarness h;
    QString title, html;
    QSize size;
    ScopedModalRunner runner([&](QDialog& d) {
        title = d.windowTitle();
        size = d.size();
        auto* browser = d.findChild<QTextBrowser*>("html_browser");
        html = browser->toHtml();
        // The signal is emitted directly, which stands for a click without having to find the
        // link's position on the page.
        emit browser->anchorClicked(QUrl("https://example.org/guide"));
        EXPECT_EQ(browser->source(), QUrl());  // the page itself does not navigate
        d.reject();
        return d.result();
    });
    h.app->_show_help();
    EXPECT_EQ(title, QString::fromUtf8("Help \u2014 how to win grants"));
    EXPECT_EQ(size, QSize(640, 520));
    EXPECT_TRUE(html.contains("How to win grants with this app"));
    EXPECT_TRUE(html.contains("Stuck at any point?"));
    EXPECT_EQ(h.state->opened_urls, std::vector<QString>{"https://example.org/guide"});

    // The phrases are checked in the source page, because toHtml() returns markup that
    // QTextBrowser has rewritten, with its own tags and styles.
    const QString page = ui::_help_html();
    EXPECT_GT(page.size(), 1800);
    EXPECT_LT(page.size(), 2800);
    for (const char* phrase : {"<h2 style='color:#d22630'>How to win grants with this app</h2>",
                               "<b>Set up once (Settings).</b>", "<b>Find opportunities.</b>", "<b>Prioritize.</b>",
                               "<b>Draft &amp; answer.</b>", "<b>Track &amp; hit deadlines.</b>",
                               "<b>Model the money.</b>", "background:#fdf0f1", "border-left:3px solid #d22630",
                               "color:#8a94a6", "<b>The app never submits anything and never invents facts</b>"}) {
        EXPECT_TRUE(page.contains(QString::fromUtf8(phrase))) << phrase;
    }
}

TEST_F(GuideTest, TextWindowCopiesItsText) {
    auto state = std::make_shared<testsupport::ScriptState>();
    // The copy goes to the scripted desktop, so the test reads it from the state and leaves the
    // system clipboard alone.
    testsupport::ScriptedDesktop desktop(state);
    QString title;
    QSize size;
    bool read_only = false;
    ScopedModalRunner runner([&](QDialog& d) {
        title = d.windowTitle();
        size = d.size();
        read_only = d.findChild<QPlainTextEdit*>("text_box")->isReadOnly();
        // Copying must come before the reject that ends the dialog. The values seen are kept in
        // locals and checked once the call has returned.
        d.findChild<QPushButton*>("copy_btn")->click();
        d.reject();
        return d.result();
    });
    ui::_show_text_dialog(nullptr, desktop, "AI answer", "Line one\nLine two");
    EXPECT_EQ(title, "AI answer");
    EXPECT_EQ(size, QSize(600, 400));
    EXPECT_TRUE(read_only);
    EXPECT_EQ(state->clipboard, "Line one\nLine two");
}

// ---- setup steps ----

TEST_F(GuideTest, GettingStartedSteps) {
    // The profiles differ by one field at a time. The first step needs organization, mission and
    // program together, so no_program fails it; impact_stats alone completes the second step.
    OrgProfile full;
    full.org = "Corvell";
    full.mission = "Feed people";
    full.program = "Pantry";
    OrgProfile no_program = full;
    no_program.program = "";
    OrgProfile with_stats = no_program;
    with_stats.impact_stats = "12,000 meals";
    const LlmSettings ollama{"ollama", "", "", ""};
    // A key of blanks counts as no key, so the third step stays open for this provider.
    const LlmSettings groq_no_key{"groq", "  ", "", ""};
    const LlmSettings groq_key{"groq", "gsk_1", "", ""};
    const struct {
        OrgProfile profile;
        LlmSettings llm;
        Json cfg;
        bool results;
        // Expected state of the five steps. The fourth is done through either the has_searched
        // flag (second case) or results at hand (third case). The fifth needs a pipeline entry:
        // one empty object is enough, an empty array is not.
        std::vector<bool> done;
    } cases[] = {
        {OrgProfile{}, ollama, Json::object(), false, {false, false, true, false, false}},
        {no_program, groq_no_key, Json{{"has_searched", true}}, false, {false, false, false, true, false}},
        {full, groq_key, Json{{"pipeline", Json::array({Json::object()})}}, true, {true, false, true, true, true}},
        {with_stats, ollama, Json{{"pipeline", Json::array()}}, false, {false, true, true, false, false}},
    };
    for (const auto& c : cases) {
        const auto steps = ui::_getting_started_status(c.profile, c.llm, c.cfg, c.results);
        ASSERT_EQ(steps.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(steps[i].done, c.done[i]) << i;
    }
    const auto steps = ui::_getting_started_status(full, ollama, Json::object(), false);
    EXPECT_EQ(steps[1].label, "Add your Knowledge Base (real stats &amp; history)");
    EXPECT_EQ(steps[0].hint, QString::fromUtf8("Settings \u25b8 Organization Profile"));
    EXPECT_EQ(steps[4].hint, QString::fromUtf8("Select a result \u25b8 Add to Pipeline"));

    // The window's own method takes its inputs from the loaded document, so these three profile
    // fields complete the first step.
    write_config(R"({"onboarded": true, "profile": {"org": "A", "mission": "B", "program": "C"}})");
    AppHarness h;
    EXPECT_TRUE(h.app->_getting_started_status()[0].done);
    EXPECT_TRUE(h.app->_getting_started_status()[2].done);  // Ollama needs no key
}

// ---- calendar and report files ----

TEST_F(GuideTest, CalendarExportWritesTheDatedDeadlines) {
    // With no readable date the export ends in a message before any save dialog, so no file answer
    // is queued.
    write_pipeline(Json::array({grant("No date", "Applying", "TBD")}));
    {
        AppHarness h;
        h.app->export_ics();
        EXPECT_EQ(h.state->last().kind, "information");
        EXPECT_EQ(h.state->last().title, "No dated deadlines");
        EXPECT_EQ(h.state->last().text, "Add deadlines (MM/DD/YYYY) to pipeline items first.");
    }
    // Stage does not matter here, unlike in the reminder: awarded and declined grants are both
    // exported. Both date forms are read and "TBD" is skipped, which leaves 2 of 3.
    Json p = Json::array({grant("No date", "Applying", "TBD"), grant("Food, Hub", "Awarded", "2030-03-15"),
                          grant("Shelter", "Declined", "04/01/2030")});
    write_pipeline(p);
    AppHarness h;
    const fs::path target = testsupport::temp_home() / "deadlines.ics";
    h.state->files.push_back(ui::qs_path(target));
    h.app->export_ics();
    // The last entry is the closing message, so the save dialog is the one before it.
    const auto dialog = h.state->shown.at(h.state->shown.size() - 2);
    EXPECT_EQ(dialog.kind, "save_file");
    EXPECT_EQ(dialog.title, "Export calendar");
    EXPECT_TRUE(QRegularExpression("grant_deadlines_\\d{8}\\.ics$").match(dialog.text).hasMatch());
    EXPECT_EQ(h.state->last().title, "Calendar exported");
    EXPECT_EQ(h.state->last().text, "Wrote 2 deadline(s) to:\n" + ui::qs_path(target) +
                                        "\n\nImport into Google Calendar or Outlook for a 3-day-before alert on each "
                                        "deadline.");
    const std::string text = uitest::slurp(target);
    EXPECT_EQ(text.rfind("BEGIN:VCALENDAR\r\n", 0), 0u);
    // The ending is 17 characters: 13 for END:VCALENDAR and two for each of the line breaks around
    // it.
    EXPECT_EQ(text.substr(text.size() - 17), "\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(testsupport::ics_strict_problems(text), std::vector<std::string>{});
    EXPECT_NE(text.find("UID:grant-1-20300315@"), std::string::npos);
    // iCalendar text needs a comma escaped by a backslash; a bare one would separate values.
    EXPECT_NE(text.find("SUMMARY:Grant deadline: Food\\, Hub\r\n"), std::string::npos);

    // An empty path means the user cancelled: nothing is written and no message follows.
    h.state->files.push_back("");
    const auto shown = h.state->shown.size();
    h.app->export_ics();
    EXPECT_EQ(h.state->shown.size(), shown + 1);  // only the save dialog

    // The parent folder does not exist, so opening the file fails and the user must be told why.
    h.state->files.push_back(ui::qs_path(testsupport::temp_home() / "missing" / "x.ics"));
    h.app->export_ics();
    EXPECT_EQ(h.state->last().kind, "critical");
    EXPECT_EQ(h.state->last().title, "Export failed");
    EXPECT_FALSE(h.state->last().text.isEmpty());
}

TEST_F(GuideTest, ReportIsWrittenOpenedAndLoggedAlsoFromCtrlR) {
    // The first title holds a UTF-8 letter and angle brackets: the letter must reach the page
    // unchanged, the brackets as entities.
    write_pipeline(
        Json::array({grant("Caf\xc3\xa9 <Grant>", "Applying", due_in(-2)), grant("Next", "Applying", due_in(1))}));
    AppHarness h;
    const fs::path target = testsupport::temp_home() / "report.html";
    h.state->files.push_back(ui::qs_path(target));
    // Qt matches a window's shortcuts only while that window is active, so it is shown and
    // activated before the key press.
    h.app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
    h.app->activateWindow();
    QTest::keyClick(h.app.get(), Qt::Key_R, Qt::ControlModifier);

    const auto dialog = h.state->last("save_file");
    EXPECT_EQ(dialog.title, "Save report");
    EXPECT_TRUE(QRegularExpression("grant_report_\\d{8}\\.html$").match(dialog.text).hasMatch());
    const std::string html = uitest::slurp(target);
    EXPECT_NE(html.find("Caf\xc3\xa9 &lt;Grant&gt; - " + due_in(-2) + " (2 days late)"), std::string::npos);
    EXPECT_NE(html.find("Next - " + due_in(1) + " (in 1 days)"), std::string::npos);
    EXPECT_EQ(h.state->opened_files, std::vector<QString>{ui::qs_path(target)});
    EXPECT_TRUE(log_text(h).endsWith("Report written: " + ui::qs_path(target)));

    h.state->files.push_back(ui::qs_path(testsupport::temp_home() / "missing" / "r.html"));
    // A failed report must neither open a file nor log success, so both counts stay at the one
    // from the first run.
    h.app->generate_report();
    EXPECT_EQ(h.state->last().kind, "critical");
    EXPECT_EQ(h.state->last().title, "Report failed");
    EXPECT_EQ(h.state->opened_files.size(), 1u);
    EXPECT_EQ(log_text(h).count("Report written"), 1);
}
