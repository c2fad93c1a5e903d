// The window builds the shown tab and Settings with itself and every other
// tab on its first need, and asks the credential store only once it is up.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "scripted_services.h"
#include "test_files.h"
#include "ui/grant_app.h"
#include "ui/tabs/dashboard_tab.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/tabs/search_tab.h"
#include "ui/widgets/dashboard_charts.h"
#include "ui_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace mireldev;
using ui::TabId;

namespace {

class LazyTabsTest : public ::testing::Test {
protected:
    void SetUp() override { set_secret_store(std::make_shared<MemorySecretStore>()); }
    void TearDown() override {
        set_secret_store(nullptr);
        qApp->setStyleSheet(QString());
    }
};

// A document with one grant at Interested and one Awarded.
bool save_two_grants() {
    const auto entry = [](const std::string& title, const std::string& stage) {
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
    bool persistent() const override { return true; }
    std::optional<std::string> read(const std::string& id) override { return m_keys.read(id); }
    bool write(const std::string& id, const std::string& secret) override { return m_keys.write(id, secret); }
    void remove(const std::string& id) override { m_keys.remove(id); }

private:
    MemorySecretStore m_keys;
};

}  // namespace

TEST_F(LazyTabsTest, OnlyTheShownTabAndSettingsAreBuiltUntilATabIsNeeded) {
    ASSERT_TRUE(save_two_grants());
    testsupport::AppHarness h;
    ui::GrantApp& app = *h.app;
    for (int i = 0; i < ui::TAB_COUNT; ++i) {
        const auto which = static_cast<TabId>(i);
        EXPECT_EQ(app.tab_built(which), which == TabId::agent || which == TabId::settings) << i;
    }

    // What another tab asks of a tab not built yet waits for it; a line
    // logged before the Search tab exists still shows in its log.
    app.refresh_tab(TabId::pipeline);
    app.refresh_tab(TabId::dashboard);
    app.log("logged early");
    EXPECT_FALSE(app.tab_built(TabId::pipeline));
    EXPECT_FALSE(app.tab_built(TabId::dashboard));
    EXPECT_TRUE(app.search_tab()->activity_log()->toPlainText().contains("logged early"));

    // Choosing a tab builds it from the document, even with the window hidden.
    app.tabs()->setCurrentIndex(static_cast<int>(TabId::pipeline));
    ASSERT_TRUE(app.tab_built(TabId::pipeline));
    EXPECT_EQ(app.pipeline_tab()->table()->rowCount(), 2);

    // A grant sent to the pipeline lands there; the dashboard, still unbuilt,
    // counts it when it is first shown.
    ASSERT_TRUE(app.add_grant_to_pipeline({{"Title", "Grant C"}, {"Funder", "G"}}));
    EXPECT_EQ(app.pipeline_tab()->table()->rowCount(), 3);
    EXPECT_FALSE(app.tab_built(TabId::dashboard));
    app.tabs()->setCurrentIndex(static_cast<int>(TabId::dashboard));
    ASSERT_TRUE(app.tab_built(TabId::dashboard));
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
        QWidget* page = app.tabs()->currentWidget()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(page, nullptr) << i;
        EXPECT_TRUE(page->isVisible()) << i;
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
    EXPECT_EQ(key_input->text(), "");
    EXPECT_FALSE(not_remembered->isHidden());

    bool ran = false;
    app.after_first_paint([&] {
        auto store = std::make_shared<LastingStore>();
        store->write("groq", "gsk_STORED");
        set_secret_store(store);
        app.attach_key_store();
        ran = true;
    });
    EXPECT_FALSE(ran);
    app.show();
    ASSERT_TRUE(uitest::wait_until([&] { return ran; }));

    EXPECT_EQ(key_input->text(), "gsk_STORED");
    EXPECT_EQ(app.llm().api_key, "gsk_STORED");
    EXPECT_TRUE(not_remembered->isHidden());
    EXPECT_TRUE(app.status_bar()->currentMessage().startsWith("AI ready: Groq"))
        << app.status_bar()->currentMessage().toStdString();
    EXPECT_EQ(secret_store().read("openai").value_or(""), "sk-CLEAR");
    ASSERT_TRUE(app.save());
    EXPECT_EQ(testsupport::slurp(CONFIG_PATH()).find("sk-CLEAR"), std::string::npos);
}

TEST_F(LazyTabsTest, TheTabBarMeasuresATitleAgainWhenTheTitleOrTheStyleChanges) {
    testsupport::AppHarness h;
    QTabBar* bar = h.app->tabs()->tabBar();
    const QString title = bar->tabText(1);
    const int plain = bar->tabRect(1).width();
    bar->setTabText(1, title + " and a much longer title");
    EXPECT_GT(bar->tabRect(1).width(), plain + 50);
    bar->setTabText(1, title);
    EXPECT_EQ(bar->tabRect(1).width(), plain);
    qApp->setStyleSheet(qApp->styleSheet() + "\nQTabBar::tab { padding: 9px 40px; }");
    EXPECT_GT(bar->tabRect(1).width(), plain + 50);
}

TEST_F(LazyTabsTest, ClosingBeforeTheFirstPaintStillMovesAClearTextKeyToTheStore) {
    testsupport::write_config(R"({"onboarded": true, "provider": "openai", "providers": {
        "openai": {"api_key": "sk-CLEAR", "model": "", "base_url": ""}}})");
    auto store = std::make_shared<LastingStore>();
    {
        testsupport::AppHarness h;
        h.app->after_first_paint([&] {
            set_secret_store(store);
            h.app->attach_key_store();
        });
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
    ASSERT_TRUE(uitest::wait_until([&] { return dash->charts_built() && dash->charts()->isVisible(); }));
    EXPECT_GT(dash->charts()->height(), 100);
    EXPECT_GT(dash->charts()->width(), 400);
}
