#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "loopback_server.h"
#include "scripted_services.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/settings_tab.h"
#include "ui_test_helpers.h"

#include <QPushButton>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;

namespace {

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_secret_store(std::make_shared<MemorySecretStore>());
        write_doc(Json::object());
    }
    void TearDown() override { set_secret_store(nullptr); }

    void write_doc(Json doc) {
        doc["service_hosts"] = {{"updates", server.base_url()}};
        save_config(doc);
    }
    void feed(const std::string& body, int status = 200) { server.route("GET", "/mireldev/latest.json", status, body); }

    testsupport::LoopbackServer server;
};

}  // namespace

TEST_F(UpdateTest, SameVersionIsSilentAutomaticallyAndUpToDateOnDemand) {
    feed(R"({"version": "9.5.0"})");
    AppHarness h;
    h.app->_check_for_updates();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_TRUE(h.state->shown.empty());
    h.app->_check_updates_clicked();
    EXPECT_FALSE(h.app->settings_tab()->update_btn()->isEnabled());
    EXPECT_EQ(h.app->settings_tab()->update_btn()->text(), "Checking...");
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_TRUE(h.app->settings_tab()->update_btn()->isEnabled());
    EXPECT_EQ(h.app->settings_tab()->update_btn()->text(), "Check for updates");
    EXPECT_EQ(h.state->last().title, "You're up to date");
    EXPECT_EQ(h.state->last().text, "MirelDev 9.5.0 is the latest version.");
}

TEST_F(UpdateTest, SkippedVersionSilencesOnlyTheAutomaticCheck) {
    feed(R"({"version": " 9.6.0 ", "notes": "  Faster search.  "})");
    {
        AppHarness h;
        h.state->choices.push_back(1);  // "Skip this version"
        h.app->_check_for_updates();
        ASSERT_TRUE(uitest::settle(h.app->workers()));
        const auto box = h.state->last();
        EXPECT_EQ(box.title, "Update available");
        EXPECT_EQ(box.text, QString::fromUtf8("MirelDev 9.6.0 is available \u2014 you have 9.5.0."));
        EXPECT_EQ(box.informative, "Faster search.");
        EXPECT_EQ(box.buttons, (QStringList{"Download", "Skip this version", "Later"}));
        EXPECT_EQ(load_config()["skip_update"], "9.6.0");
    }
    AppHarness h;
    h.app->_check_for_updates();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_TRUE(h.state->shown.empty());
    h.state->choices.push_back(2);  // "Later"
    h.app->_check_updates_clicked();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(h.state->last().title, "Update available");
    EXPECT_EQ(load_config()["skip_update"], "");
}

TEST_F(UpdateTest, DownloadOpensOnlyWebAddresses) {
    const struct {
        std::string body;
        std::string opened_suffix;
    } cases[] = {{R"({"version": "9.6.0", "url": "https://downloads.example/mireldev-9.6.0.exe"})",
                  "https://downloads.example/mireldev-9.6.0.exe"},
                 {R"({"version": "9.6.0"})", "/mireldev/"},
                 {R"({"version": "9.6.0", "url": "file:///C:/Windows/System32/calc.exe"})", "/mireldev/"}};
    for (const auto& c : cases) {
        feed(c.body);
        AppHarness h;
        h.state->choices = {0, 1};  // "Download", then "Keep it open"
        h.app->_check_updates_clicked();
        ASSERT_TRUE(uitest::settle(h.app->workers()));
        ASSERT_EQ(h.state->opened_urls.size(), 1u) << c.body;
        EXPECT_TRUE(h.state->opened_urls[0].endsWith(QString::fromStdString(c.opened_suffix))) << c.body;
        EXPECT_TRUE(h.state->opened_urls[0].startsWith("http")) << c.body;
        EXPECT_EQ(h.state->last().title, "Close MirelDev to finish the update?");
        EXPECT_TRUE(h.state->last().informative.isEmpty() == false);
    }
}

TEST_F(UpdateTest, CloseForUpdateSavesAndCloses) {
    feed(R"({"version": "9.6.0"})");
    AppHarness h;
    h.app->show();
    h.state->choices = {0, 0};  // "Download", then "Close MirelDev"
    h.app->_check_updates_clicked();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_FALSE(h.app->isVisible());
    EXPECT_EQ(load_config()["provider"], "ollama");  // the close saved the settings
}

TEST_F(UpdateTest, FailedManualCheckExplainsAndAutomaticStaysSilent) {
    feed("gone", 404);
    AppHarness h;
    h.app->_check_for_updates();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_TRUE(h.state->shown.empty());
    h.app->_check_updates_clicked();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    const auto box = h.state->last();
    EXPECT_EQ(box.kind, "warning");
    EXPECT_EQ(box.title, "Couldn't check for updates");
    EXPECT_EQ(box.text, "MirelDev couldn't reach the update server.");
    EXPECT_TRUE(box.informative.startsWith("You can check by hand at " + QString::fromStdString(server.base_url()) +
                                           "/mireldev/\n\nDetails: "));
    EXPECT_TRUE(box.informative.contains("404"));
}
