// What a user sees and touches across the window: readable colours in both
// themes, a wheel that scrolls pages instead of changing settings, every tab
// title in view, a window that fits the screen, the log's newest line, and
// files the user asked for.
#include "core/storage/secret_store.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/grant_app.h"
#include "ui/style_sheets.h"
#include "ui/tabs/search_tab.h"
#include "ui/window_geometry.h"
#include "ui_test_helpers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <cmath>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
namespace fs = std::filesystem;

namespace {

// Fixture for tests that show real windows, some of them in the dark theme.
class WindowUxTest : public testsupport::WindowFixture {
protected:
    void TearDown() override {
        WindowFixture::TearDown();
        // The palette belongs to the whole application and outlives any one window, so a theme's
        // colours would otherwise carry over into the next test.
        qApp->setPalette(QPalette());
    }
};

// WCAG 2 relative luminance and contrast, computed here independently of the
// program's own helper.
double lum(const QColor& c) {
    // Undoes the sRGB gamma of one channel in the range 0 to 1: linear near black, a power curve
    // above 0.04045.
    const auto ch = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double x = lum(a);
    const double y = lum(b);
    // Lighter over darker, so the order of the arguments does not matter. The result runs from 1
    // for equal colours to 21 for black on white, (1 + 0.05) / (0 + 0.05).
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// A wheel notch as the windowing system delivers it: spontaneous, so Qt
// gives focus by wheel and passes an ignored event on to the parents.
void wheel(QWidget* target, int dy) {
    const QPoint local = target->rect().center();
    // The vertical angle is in eighths of a degree, so 120 is one notch of a common wheel.
    // Positive turns away from the user and scrolls up, negative scrolls down.
    QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The flag has no public setter on the event; this Qt Test helper reaches it. The event then
    // goes through notify, because sendEvent would clear the flag again.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
    QCoreApplication::processEvents();
}

QScrollArea* page_area(ui::GrantApp& app) {
    // Looks only at direct children of the current tab's page, so a scroll area nested deeper is
    // not picked up. Select the tab first; the result is null when the page has no such child.
    return app.tabs()->currentWidget()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
}

Json search_rows() {
    Json rows = Json::array();
    const char* const sources[] = {"Grants.gov", "GrantWatch", "Curated", "ProPublica"};
    // The remainders mix the cases: rows 0 and 1 share one title and funder under different
    // sources, every third row is forecasted, even rows have no deadline, rows 3, 7 and 11 have no
    // link, and rows 0, 5 and 10 have notes that miss the profile's words.
    for (int i = 0; i < 12; ++i) {
        rows.push_back({{"Source", sources[i % 4]},
                        {"Title", i < 2 ? "Food Pantry Equipment" : "Grant number " + std::to_string(i)},
                        {"Funder", i < 2 ? "USDA" : "Funder " + std::to_string(i)},
                        {"Status", i % 3 ? "posted" : "forecasted"},
                        {"Close Date", i % 2 ? uitest::due_in(10 + i) : ""},
                        {"Link", i % 4 == 3 ? "" : "https://www.grants.gov/search-results-detail/" + std::to_string(i)},
                        {"Notes", i % 5 ? "food pantry equipment refrigeration" : "unrelated"}});
    }
    return rows;
}

}  // namespace

TEST_F(WindowUxTest, EveryResultCellIsReadableInBothThemesShadedRowsIncluded) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Title and funder equal those of result rows 0 and 1, which is what gets these two rows
        // shaded. The config is written before the harness so the window starts in the theme under
        // test.
        uitest::write_config(
            Json{{"dark", dark},
                 {"profile", {{"program", "food pantry equipment"}}},
                 {"pipeline",
                  Json::array({{{"Title", "Food Pantry Equipment"}, {"Funder", "USDA"}, {"Stage", "Interested"}}})}}
                .dump());
        AppHarness h;
        ui::SearchTab* tab = h.app->search_tab();
        tab->_on_results(search_rows());
        QTableWidget* table = tab->results_table();
        const QColor table_bg = ui::theme_colour(dark, "table_bg");
        const QColor table_text = ui::theme_colour(dark, "table_text");
        int shaded = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                const QTableWidgetItem* item = table->item(r, c);
                ASSERT_NE(item, nullptr);
                const QBrush bg = item->background();
                const QBrush fg = item->foreground();
                // An item without a brush of its own is painted in the theme's table colours, so
                // those stand in for it. The brush's own colour would be meaningless here.
                const QColor back = bg.style() == Qt::NoBrush ? table_bg : bg.color();
                const QColor text = fg.style() == Qt::NoBrush ? table_text : fg.color();
                // The shade is the same pale green in both themes, so the dark theme's normal
                // light text could not be read on it.
                if (back == QColor(225, 245, 225)) ++shaded;
                // 4.5 to 1 is the WCAG AA minimum for text of normal size.
                EXPECT_GE(contrast(text, back), 4.5)
                    << "row " << r << " column " << c << " " << text.name().toStdString() << " on "
                    << back.name().toStdString();
            }
        }
        // Proves that the loop really met shaded cells: both matching rows, across all columns.
        // Without it the contrast check could pass on a table with no shading at all.
        EXPECT_EQ(shaded, 2 * table->columnCount());
    }
}

TEST_F(WindowUxTest, WheelOverUnfocusedListsAndSpinBoxesScrollsThePageAndChangesNothing) {
    // Onboarded: the welcome, closed at once by the test's dialog runner,
    // would take the window's activation whenever its timer fell.
    uitest::write_config(Json{{"onboarded", true},
                              {"saved_searches", Json::array({{{"term", "food pantry"}, {"state", "WA"}},
                                                              {{"term", "shelter"}, {"state", ""}}})}}
                             .dump());
    AppHarness h;
    ui::GrantApp& app = *h.app;
    // Low enough that the Settings page is taller than its view; the assertion on the scroll bar's
    // maximum below confirms it.
    app.resize(1000, 620);
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    app.activateWindow();
    // A widget has keyboard focus only in the active window, so both focus checks below depend on
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));

    app.open_settings();
    auto* provider = app.findChild<QComboBox*>("provider_combo");
    auto* amount = app.findChild<QSpinBox*>("amount_input");
    ASSERT_TRUE(provider && amount);
    // A known value to compare with, set in code so that the box does not gain focus.
    amount->setValue(25000);
    QScrollArea* area = page_area(app);
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0) << "the Settings page must scroll at this size";
    // The list type is spelled out because the two pointers have different types and none could be
    // deduced from them.
    for (QWidget* control : std::initializer_list<QWidget*>{provider, amount}) {
        // Scrolls the page itself, so it must come before the position is read; otherwise its
        // movement would be taken for the wheel's.
        area->ensureWidgetVisible(control);
        const int before = area->verticalScrollBar()->value();
        const QString provider_before = provider->currentText();
        wheel(control, -120);
        EXPECT_EQ(provider->currentText(), provider_before) << control->objectName().toStdString();
        EXPECT_EQ(amount->value(), 25000);
        EXPECT_FALSE(control->hasFocus()) << "a wheel notch must not take the focus";
        EXPECT_GT(area->verticalScrollBar()->value(), before) << "the page scrolls instead";
    }

    // Once the user has picked a control, the wheel is its own again.
    area->ensureWidgetVisible(amount);
    amount->setFocus();
    ASSERT_TRUE(uitest::wait_until([&] { return amount->hasFocus(); }));
    wheel(amount, 120);
    // Only asks for some change, so the test does not depend on the box's step size.
    EXPECT_NE(amount->value(), 25000);

    // The tab has to change before page_area is called, which looks in the current page.
    app.tabs()->setCurrentIndex(2);
    auto* saved = app.findChild<QComboBox*>("saved_combo");
    ASSERT_NE(saved, nullptr);
    page_area(app)->ensureWidgetVisible(saved);
    // Down and then up would end on index 0 even if the list had moved in between. The empty
    // search box, the idle state and the empty log are what show that no entry was picked on the
    // way.
    wheel(saved, -120);
    wheel(saved, 120);
    EXPECT_EQ(saved->currentIndex(), 0);
    EXPECT_TRUE(app.search_tab()->search_input()->text().isEmpty());
    EXPECT_FALSE(app.search_tab()->busy());
    EXPECT_TRUE(app.search_tab()->activity_log()->toPlainText().isEmpty()) << "no saved search ran";
}

TEST_F(WindowUxTest, AllNineTabTitlesFitTheBarAtTheDefaultWidth) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        uitest::write_config(Json{{"dark", dark}}.dump());
        AppHarness h;
        h.app->resize(1200, 760);
        h.app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
        QTabBar* bar = h.app->tabs()->tabBar();
        ASSERT_EQ(bar->count(), 9);
        for (int i = 0; i < bar->count(); ++i) {
            // A tab that has been scrolled or pushed off the bar has a rectangle reaching outside
            // the bar's own.
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << h.app->tab_title(i).toStdString();
        }
        // QTabBar shows its arrow buttons only when the tabs overflow, so a visible one means that
        // some title is out of view.
        for (const QToolButton* scroller : bar->findChildren<QToolButton*>()) EXPECT_FALSE(scroller->isVisible());
    }
}

// Pure arithmetic on rectangles, so it needs no window or fixture. The wanted rectangle is the
// content area; the frame's margins come on top and must fit the screen as well.
TEST(WindowGeometry, KeepsItsPlaceWhereItFitsAndIsPulledOntoSmallerScreens) {
    const QRect wanted(80, 50, 1200, 760);
    const QMargins frame(8, 32, 8, 8);
    const QSize minimum(900, 600);
    const struct {
        const char* screen;
        QRect available;
        QRect expected;
    } cases[] = {
        {"1920x1080", {0, 0, 1920, 1080}, wanted},
        {"1440x900", {0, 0, 1440, 900}, wanted},
        {"1280x800: the status bar ran off the bottom", {0, 0, 1280, 800}, {72, 32, 1200, 760}},
        {"1366x768", {0, 0, 1366, 768}, {80, 32, 1200, 728}},
        {"1366x768 with a 40 px task bar", {0, 0, 1366, 728}, {80, 32, 1200, 688}},
        {"task bar on the left", {60, 0, 1220, 800}, {72, 32, 1200, 760}},
        {"smaller than the minimum size", {0, 0, 800, 600}, {8, 32, 900, 600}},
        {"1280x1024: only the right border would be off", {0, 0, 1280, 1024}, {72, 50, 1200, 760}},
    };
    for (const auto& c : cases) {
        const QRect got = ui::fit_window_geometry(wanted, frame, c.available, minimum);
        EXPECT_EQ(got, c.expected) << c.screen;
        EXPECT_GE(got.width(), minimum.width()) << c.screen;
        EXPECT_GE(got.height(), minimum.height()) << c.screen;
    }
}

TEST_F(WindowUxTest, TheLogShowsItsNewestLineWhole) {
    AppHarness h;
    h.app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
    h.app->tabs()->setCurrentIndex(2);
    QPlainTextEdit* log = h.app->search_tab()->activity_log();
    // Thirteen lines in all with the one added below, meant to be more than the log shows at once
    // so that it has to scroll.
    for (int i = 0; i < 12; ++i) h.app->_log("Line " + QString::number(i));
    h.app->_log("Added to pipeline: Food Pantry Equipment");
    QCoreApplication::processEvents();
    QTextCursor last(log->document()->lastBlock());
    // In viewport coordinates: a negative top means the line starts above the visible part. The
    // bottom of a QRect is its last pixel row, hence the height minus one in the check below.
    const QRect line = log->cursorRect(last);
    EXPECT_GE(line.top(), 0);
    EXPECT_LE(line.bottom(), log->viewport()->height() - 1)
        << "last line " << line.top() << ".." << line.bottom() << ", viewport " << log->viewport()->height();
}

TEST_F(WindowUxTest, LongProfileFieldsShowTheirStart) {
    const std::string long_text(200, 'x');
    uitest::write_config(Json{{"profile",
                               {{"contact", "Dana Lee, " + long_text},
                                {"mission", "To serve " + long_text},
                                {"program", "Food pantry " + long_text}}}}
                             .dump());
    AppHarness h;
    h.app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
    for (const char* name : {"contact_input", "mission_input", "program_input"}) {
        auto* edit = uitest::find<QLineEdit>(h.app.get(), name);
        ASSERT_NE(edit, nullptr);
        // A line edit scrolls to keep its cursor in view, and setting text leaves the cursor at
        // the end. Position 0 therefore means that the start of a long value is showing.
        EXPECT_EQ(edit->cursorPosition(), 0) << name;
    }
    // Typed by the user: once they move on, the field shows its start again.
    h.app->open_settings();
    auto* mission = h.app->findChild<QLineEdit*>("mission_input");
    mission->setText(QString::fromStdString("Another mission " + long_text));
    // Real key presses, since text set from code does not count as the user's edit. They land at
    // the end, where setText left the cursor.
    QTest::keyClicks(mission, " and more");
    // Shows the cursor was away from the start, so the zero after Return is the field's doing.
    ASSERT_GT(mission->cursorPosition(), 0);
    QTest::keyClick(mission, Qt::Key_Return);
    EXPECT_EQ(mission->cursorPosition(), 0);
}

TEST_F(WindowUxTest, DraftOptionsFoldAwayAndTheDocumentRemembers) {
    AppHarness h;
    auto* group = uitest::find<QGroupBox>(h.app.get(), "draft_options_group");
    ASSERT_NE(group, nullptr);
    // Nothing has been saved yet, so this is the default: open.
    EXPECT_TRUE(group->isChecked());
    h.app->show();
    h.app->tabs()->setCurrentIndex(2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.app.get()));
    auto* answer = h.app->findChild<QWidget*>("answer_question_btn");
    ASSERT_TRUE(answer && answer->isVisible());
    // A page that fits its window: the room the group gives up goes to the
    // results.
    h.app->resize(1200, 1000);
    QTableWidget* table = h.app->search_tab()->results_table();
    // While the page still scrolls, folding would only shorten the scroll range and the table need
    // not grow. Both heights are measured after this point for that reason.
    ASSERT_TRUE(uitest::wait_until([&] { return page_area(*h.app)->verticalScrollBar()->maximum() == 0; }));
    const int open_height = group->height();
    const int table_height = table->height();
    group->setChecked(false);
    ASSERT_TRUE(uitest::wait_until([&] { return !answer->isVisible() && group->height() < open_height / 2; }));
    // The table must gain more than half of the group's open height. The folded group keeps some
    // height of its own, so the full amount is not expected.
    EXPECT_GT(table->height(), table_height + open_height / 2);
    // The fallback is true, so a key that was never saved fails here as well.
    EXPECT_FALSE(json_bool(uitest::saved_config(), "draft_options_open", true));

    // Every control survives the fold, and the next start opens folded.
    h.app.reset();
    AppHarness again;
    auto* folded = uitest::find<QGroupBox>(again.app.get(), "draft_options_group");
    ASSERT_NE(folded, nullptr);
    EXPECT_FALSE(folded->isChecked());
    for (const char* name :
         {"draft_type_combo", "funder_q_input", "autofetch_check", "match_doc_input", "match_file_btn", "match_url_btn",
          "clear_doc_btn", "answer_question_btn", "compliance_btn"}) {
        // findChild also finds hidden widgets, so this checks that folding keeps the controls
        // rather than deleting them.
        EXPECT_NE(again.app->findChild<QWidget*>(name), nullptr) << name;
    }
    auto* splitter = again.app->findChild<QWidget*>("results_splitter");
    ASSERT_NE(splitter, nullptr);
    EXPECT_TRUE(splitter->isAncestorOf(again.app->search_tab()->results_table()));
    EXPECT_TRUE(splitter->isAncestorOf(again.app->search_tab()->activity_log()));
}

TEST_F(WindowUxTest, ReportSaysSoWhenNoBrowserOpensIt) {
    AppHarness h;
    const fs::path target = testsupport::temp_home() / "report.html";
    // Queued as the answer to the file dialog, so the report is written there without a user.
    h.state->files.push_back(QString::fromStdString(target.native()));
    // Makes the scripted opening of the report fail, as on a machine with no browser.
    h.state->open_result = false;
    h.app->generate_report();
    // The file must exist even though nothing could open it, and the message has to give its path
    // so the user can find it.
    ASSERT_TRUE(fs::exists(target));
    EXPECT_TRUE(h.app->status_bar()->currentMessage().contains("no web browser"));
    EXPECT_TRUE(h.app->status_bar()->currentMessage().contains(QString::fromStdString(target.native())));
}
