// The window builds the shown tab with itself and every other tab on its
// first need, and asks the credential store only once it is up.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "scripted_services.h"
#include "test_files.h"
#include "ui/grant_app.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/search_tab.h"
#include "ui/tabs/settings_tab.h"
#include "ui/widgets/dashboard_charts.h"
#include "ui/widgets/tab_bar.h"
#include "ui/widgets/wrapped_label.h"
#include "ui_support.h"

#include <QApplication>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace mireldev;
using ui::TabId;

namespace {

class LazyTabsTest : public testsupport::WindowFixture {};

// A document with one grant at Interested and one Awarded.
bool save_two_grants() {
    const auto entry = [](const std::string& title, const std::string& stage) {
        // With "onboarded" set below and no deadlines here, neither the welcome window nor the
        // reminder interrupts a test.
        return Json{{"Title", title},     {"Funder", "F"}, {"Stage", stage}, {"Deadline", ""},
                    {"Amount", "$1,000"}, {"Link", ""},    {"Notes", ""}};
    };
    Json doc = Json::object();
    doc["onboarded"] = true;
    doc["pipeline"] = Json::array({entry("Grant A", "Interested"), entry("Grant B", "Awarded")});
    return save_config(doc);
}

// A store that persists keys, as the credential store does.
class LastingStore final : public SecretStore {
public:
    // This answer is what sets the class apart from MemorySecretStore: once such a store is
    // attached, the settings page hides its note that keys are not remembered. The keys themselves
    // stay in memory.
    bool persistent() const override { return true; }
    std::optional<std::string> read(const std::string& id) override { return m_keys.read(id); }
    bool write(const std::string& id, const std::string& secret) override { return m_keys.write(id, secret); }
    void remove(const std::string& id) override { m_keys.remove(id); }

private:
    // The keys live as long as this object, so a test that reads them after the window is gone
    // must hold its own pointer to the store.
    MemorySecretStore m_keys;
};

}  // namespace

TEST_F(LazyTabsTest, OnlyTheShownTabIsBuiltUntilATabIsNeeded) {
    ASSERT_TRUE(save_two_grants());
    testsupport::AppHarness h;
    ui::GrantApp& app = *h.app;
    for (int i = 0; i < ui::TAB_COUNT; ++i) {
        // tab_built() only reports. The tab accessors used further down build what they return, so
        // they would spoil this check.
        EXPECT_EQ(app.tab_built(static_cast<TabId>(i)), i == static_cast<int>(TabId::agent)) << i;
    }

    // A change of the document does not build the tabs that show it; a line
    // logged before the Search tab exists still shows in its log.
    app.document().set_value("seen", true);
    app.document().add_record(Section::drafts, Json{{"Title", "early"}});
    app.log("logged early");
    EXPECT_FALSE(app.tab_built(TabId::pipeline));
    EXPECT_FALSE(app.tab_built(TabId::dashboard));
    EXPECT_TRUE(app.search_tab()->activity_log()->toPlainText().contains("logged early"));

    // Choosing a tab builds it from the document, even with the window hidden.
    app.tabs()->setCurrentIndex(static_cast<int>(TabId::pipeline));
    ASSERT_TRUE(app.tab_built(TabId::pipeline));
    // Both saved grants are there although the document was loaded long before the tab existed.
    EXPECT_EQ(app.pipeline_tab()->table()->rowCount(), 2);

    // A grant sent to the pipeline lands there; the dashboard, still unbuilt,
    // counts it when it is first shown.
    ASSERT_TRUE(app.add_grant_to_pipeline({{"Title", "Grant C"}, {"Funder", "G"}}));
    // The open table follows the document without being built again: two saved grants and the new
    // one.
    EXPECT_EQ(app.pipeline_tab()->table()->rowCount(), 3);
    EXPECT_FALSE(app.tab_built(TabId::dashboard));
    app.tabs()->setCurrentIndex(static_cast<int>(TabId::dashboard));
    ASSERT_TRUE(app.tab_built(TabId::dashboard));
    // Several labels may share this name; the one found here has to be the count of tracked
    // grants. It reads 3, which includes Grant C, added while the dashboard was unbuilt.
    QLabel* tracked = app.dashboard_tab()->findChild<QLabel*>("kpiNumber");
    ASSERT_NE(tracked, nullptr);
    EXPECT_EQ(tracked->text(), "3");
}

TEST_F(LazyTabsTest, ATabFirstShownInTheVisibleWindowAppearsAtOnce) {
    testsupport::AppHarness h;
    ui::GrantApp& app = *h.app;
    app.show();
    ASSERT_TRUE(uitest::wait_until([&] { return app.isVisible(); }));
    for (int i = 1; i < ui::TAB_COUNT; ++i) {
        app.tabs()->setCurrentIndex(i);
        // The empty name matches any widget, and the search stops at direct children, so this is
        // the page placed in the tab's holder and not something deeper inside it.
        QWidget* page = app.tabs()->currentWidget()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(page, nullptr) << i;
        // Qt does not show a child that is added to an already visible parent until it is told to.
        // No events are processed since the tab change, so the page must be visible at once.
        EXPECT_TRUE(page->isVisible()) << i;
        // A child that was never laid out keeps Qt's default height of 30, so more than 100 proves
        // that the layout has run.
        EXPECT_GT(page->height(), 100) << i;
    }
}

TEST_F(LazyTabsTest, TheKeyStoreAttachedAfterTheWindowFillsKeysAndTakesAClearTextKey) {
    // A key left empty in the file lives in the store; one written in clear
    // text by an old version still stands in the file.
    testsupport::write_config(R"({"onboarded": true, "provider": "groq", "providers": {
        "groq": {"api_key": "", "model": "llama-3.3-70b-versatile", "base_url": ""},
        "openai": {"api_key": "sk-CLEAR", "model": "", "base_url": ""}}})");
    testsupport::AppHarness h;
    ui::GrantApp& app = *h.app;
    auto* key_input = uitest::find<QLineEdit>(&app, "apikey_input");
    auto* not_remembered = uitest::find<QLabel>(&app, "key_store_label");
    // Before the store is attached, the key is unknown and the note about keys not being
    // remembered stands.
    EXPECT_EQ(key_input->text(), "");
    EXPECT_FALSE(not_remembered->isHidden());

    bool ran = false;
    // Works like a real start: the store is filled, installed, and only then attached, because
    // attaching reads the installed store. The flag shows when this has run.
    app.after_first_paint([&] {
        auto store = std::make_shared<LastingStore>();
        store->write("groq", "gsk_STORED");
        set_secret_store(store);
        app.attach_key_store();
        ran = true;
    });
    // Registering the work must not run it, as the window has not been painted yet.
    EXPECT_FALSE(ran);
    app.show();
    ASSERT_TRUE(uitest::wait_until([&] { return ran; }));

    EXPECT_EQ(key_input->text(), "gsk_STORED");
    EXPECT_EQ(app.llm().api_key, "gsk_STORED");
    EXPECT_TRUE(not_remembered->isHidden());
    EXPECT_TRUE(app.status_bar()->currentMessage().startsWith("AI ready: Groq"))
        << app.status_bar()->currentMessage().toStdString();
    // The clear-text key belongs to a provider that is not the selected one, so every provider's
    // key has to be moved and not just the active one.
    EXPECT_EQ(secret_store().read("openai").value_or(""), "sk-CLEAR");
    // The change gives flush() something to write; the file on disk must then no longer hold the
    // key.
    app.document().set_value("seen", true);
    ASSERT_TRUE(app.document().flush());
    EXPECT_EQ(testsupport::slurp(CONFIG_PATH()).find("sk-CLEAR"), std::string::npos);
}

TEST_F(LazyTabsTest, TheTabBarMeasuresATitleAgainWhenTheTitleOrTheStyleChanges) {
    testsupport::AppHarness h;
    QTabBar* bar = h.app->tabs()->tabBar();
    const QString title = bar->tabText(1);
    const int plain = bar->tabRect(1).width();
    // The bar may keep measured widths, but a new title has to replace the kept one. The 50 pixels
    // of margin rule out a difference by rounding.
    bar->setTabText(1, title + " and a much longer title");
    EXPECT_GT(bar->tabRect(1).width(), plain + 50);
    bar->setTabText(1, title);
    // The old title must give exactly the old width, so no trace of the longer one may remain.
    EXPECT_EQ(bar->tabRect(1).width(), plain);
    // The rule is appended so that the existing sheet stays in force and the later padding wins.
    // Neither title nor font changes, so only a reaction to the style change can widen the tab.
    qApp->setStyleSheet(qApp->styleSheet() + "\nQTabBar::tab { padding: 9px 40px; }");
    EXPECT_GT(bar->tabRect(1).width(), plain + 50);
}

TEST_F(LazyTabsTest, KeysFromTheStoreReachASettingsTabBuiltLater) {
    testsupport::write_config(R"({"onboarded": true, "provider": "groq", "providers": {
        "groq": {"api_key": "", "model": "llama-3.3-70b-versatile", "base_url": ""}}})");
    testsupport::AppHarness h;
    ui::GrantApp& app = *h.app;
    auto store = std::make_shared<LastingStore>();
    store->write("groq", "gsk_STORED");
    set_secret_store(store);
    // Attaching must update the AI settings and the status line without building the settings tab
    // just to fill its field.
    app.attach_key_store();
    EXPECT_FALSE(app.tab_built(TabId::settings));
    EXPECT_EQ(app.llm().api_key, "gsk_STORED");
    EXPECT_TRUE(app.status_bar()->currentMessage().startsWith("AI ready: Groq"));

    app.open_settings();
    ASSERT_TRUE(app.tab_built(TabId::settings));
    // The tab missed the moment of attaching, so it has to take the key and the state of the note
    // from the window when it is built.
    EXPECT_EQ(uitest::find<QLineEdit>(&app, "apikey_input")->text(), "gsk_STORED");
    EXPECT_TRUE(uitest::find<QLabel>(&app, "key_store_label")->isHidden());
}

// Settings is first built while the window is up: nothing of it may open as
// a window of its own (its no-keyring note once did, for a moment), which
// takes the activation from the main window.
TEST_F(LazyTabsTest, OpeningSettingsLeavesTheWindowActive) {
    testsupport::write_config(R"({"onboarded": true})");
    testsupport::AppHarness h;
    ui::GrantApp& app = *h.app;
    app.show();
    app.activateWindow();
    // The test is about keeping the activation, so the window must really hold it before settings
    // opens.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app));
    ASSERT_FALSE(app.tab_built(TabId::settings));
    app.open_settings();
    ASSERT_TRUE(app.tab_built(TabId::settings));
    // Activation changes arrive as events. The second pass handles what the first one may have
    // queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(app.isActiveWindow());
    EXPECT_EQ(QGuiApplication::focusWindow(), app.windowHandle());
    // The note must be visible inside the page; if it were hidden, the checks above would pass
    // without having tried the case.
    EXPECT_TRUE(uitest::find<QLabel>(&app, "key_store_label")->isVisible());
}

// The bar describes a tab to the style itself, to spare laying its title
// out; the description must stay what Qt's own bar gives, in every state.
TEST_F(LazyTabsTest, TheTabBarDescribesEachTabAsQtsOwnBarDoes) {
    testsupport::AppHarness h;
    h.app->show();
    ASSERT_TRUE(uitest::wait_until([&] { return h.app->isVisible(); }));
    // The comparison needs the bar's own class, so the test stops here if the window uses a plain
    // QTabBar.
    auto* bar = dynamic_cast<ui::TabBar*>(h.app->tabs()->tabBar());
    ASSERT_NE(bar, nullptr);
    // Compares field by field, as QStyleOptionTab has no equality operator. The trace names the
    // state and the tab in a failure. Call it again after every change to the bar.
    const auto same = [&](const char* when) {
        for (int i = 0; i < bar->count(); ++i) {
            SCOPED_TRACE(std::string(when) + ", tab " + std::to_string(i));
            const QStyleOptionTab ours = bar->described(i);
            const QStyleOptionTab stock = bar->stock_option(i);
            EXPECT_EQ(ours.state, stock.state);
            EXPECT_EQ(ours.rect, stock.rect);
            EXPECT_EQ(ours.text, stock.text);
            EXPECT_EQ(ours.position, stock.position);
            EXPECT_EQ(ours.selectedPosition, stock.selectedPosition);
            EXPECT_EQ(ours.features, stock.features);
            EXPECT_EQ(ours.cornerWidgets, stock.cornerWidgets);
            EXPECT_EQ(ours.shape, stock.shape);
            EXPECT_EQ(ours.iconSize, stock.iconSize);
            EXPECT_EQ(ours.documentMode, stock.documentMode);
            EXPECT_EQ(ours.tabIndex, stock.tabIndex);
            EXPECT_EQ(ours.palette, stock.palette);
        }
    };
    same("at start");

    bar->setCurrentIndex(3);
    same("another tab current");

    const QPoint over = bar->tabRect(2).center();
    // The event is sent straight to the bar, so the result does not depend on where the real
    // pointer is.
    QHoverEvent hover(QEvent::HoverMove, over, bar->mapToGlobal(over), QPointF(-1, -1));
    QCoreApplication::sendEvent(bar, &hover);
    // Makes sure the hover took effect; otherwise both descriptions could agree on a tab that is
    // not hovered at all. The sunken check below serves the same purpose.
    EXPECT_TRUE(bar->described(2).state & QStyle::State_MouseOver);
    same("pointer over a tab");
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), over);
    QCoreApplication::sendEvent(bar, &leave);
    same("pointer gone");

    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(4).center());
    EXPECT_TRUE(bar->described(4).state & QStyle::State_Sunken);
    same("tab pressed");
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(4).center());
    same("tab released");

    // A disabled tab and a coloured one reach the parts of the description that the steps before
    // leave at their defaults, such as the palette.
    bar->setTabEnabled(5, false);
    bar->setTabTextColor(6, Qt::darkGreen);
    same("a tab disabled, one coloured");
    bar->setTabEnabled(5, true);

    // Eliding: titles cut to fit a narrow bar.
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideRight);
    h.app->resize(h.app->minimumSize());
    ASSERT_TRUE(uitest::wait_until([&] { return h.app->width() == h.app->minimumWidth(); }));
    bool cut = false;
    // At least one title must differ from its full text, or the last comparison would say nothing
    // about eliding.
    for (int i = 0; i < bar->count(); ++i) cut = cut || bar->stock_option(i).text != bar->tabText(i);
    EXPECT_TRUE(cut) << "no title is cut at this width";
    same("elided");
}

// The label lays its text out itself; it must wrap as QLabel wraps the same
// text, and measure again when the text or the font changes.
TEST_F(LazyTabsTest, AWrappedLabelWrapsAsQLabelDoesAndFollowsItsText) {
    const QString words = QString("text that wraps over several lines ").repeated(6).trimmed();
    ui::WrappedLabel ours(QString(), words);
    QLabel stock(words);
    stock.setWordWrap(true);
    // The widths run from very narrow to very wide, so many line breaks and few or none are both
    // compared with QLabel.
    for (const int width : {60, 120, 300, 700, 2000}) {
        EXPECT_EQ(ours.heightForWidth(width), stock.heightForWidth(width)) << width;
    }
    EXPECT_EQ(ours.minimumSizeHint().width(), stock.minimumSizeHint().width());

    const int several = ours.heightForWidth(300);
    ours.setText("Short");
    EXPECT_LT(ours.heightForWidth(300), several);
    // Puts the long text back, so that the font is the only difference from the height measured
    // first.
    ours.setText(words);
    QFont big = ours.font();
    big.setPointSizeF(big.pointSizeF() * 2);
    ours.setFont(big);
    EXPECT_GT(ours.heightForWidth(300), several);
}

TEST_F(LazyTabsTest, ClosingBeforeTheFirstPaintStillMovesAClearTextKeyToTheStore) {
    testsupport::write_config(R"({"onboarded": true, "provider": "openai", "providers": {
        "openai": {"api_key": "sk-CLEAR", "model": "", "base_url": ""}}})");
    // Created outside the block, so the store can be read after the window and its harness are
    // gone.
    auto store = std::make_shared<LastingStore>();
    {
        testsupport::AppHarness h;
        h.app->after_first_paint([&] {
            set_secret_store(store);
            h.app->attach_key_store();
        });
        // The window is never shown, so no first paint will come. Closing must run the waiting
        // work itself and then save, or the key would stay in the file.
        h.app->close();
    }
    EXPECT_EQ(store->read("openai").value_or(""), "sk-CLEAR");
    EXPECT_EQ(testsupport::slurp(CONFIG_PATH()).find("sk-CLEAR"), std::string::npos);
}

TEST_F(LazyTabsTest, ChartsOfATabFirstShownAfterStartAreOnScreen) {
    ASSERT_TRUE(save_two_grants());
    testsupport::AppHarness h;
    ui::GrantApp& app = *h.app;
    app.show();
    ASSERT_TRUE(uitest::wait_until([&] { return app.isVisible(); }));
    app.tabs()->setCurrentIndex(static_cast<int>(TabId::dashboard));
    ui::DashboardTab* dash = app.dashboard_tab();
    // The charts are built some time after their tab, so charts_built() is asked first and
    // charts() is used only once it is true.
    ASSERT_TRUE(uitest::wait_until([&] { return dash->charts_built() && dash->charts()->isVisible(); }));
    // Being visible is not enough: charts without a layout would be too small to read, so a real
    // size is required as well.
    EXPECT_GT(dash->charts()->height(), 100);
    EXPECT_GT(dash->charts()->width(), 400);
}
