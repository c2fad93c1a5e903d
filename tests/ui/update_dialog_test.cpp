/*
 * Tests the update check from the request to the message box, with a loopback server in place of
 * the update host. The fixture saves a document that points the "updates" service at that server,
 * so a window built afterwards asks it for the feed. A test sets the feed, queues the button
 * choices, starts an automatic or an on-demand check, and lets the workers settle before it reads
 * the boxes shown. The two kinds of check share the feed but differ in what they tell the user:
 * the automatic one stays silent where the on-demand one explains.
 */
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "core/updates/update_check.h"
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

// The server is a member, so it is listening before SetUp needs its address, and it outlives the
// windows, which are locals of the test bodies.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_secret_store(std::make_shared<MemorySecretStore>());
        write_doc(Json::object());
    }
    void TearDown() override { set_secret_store(nullptr); }

    // Works on its own copy of the document and sets service_hosts in it, so a window built later
    // sends its update requests to this server.
    void write_doc(Json doc) {
        doc["service_hosts"] = {{"updates", server.base_url()}};
        save_config(doc);
    }
    void feed(const std::string& body, int status = 200) { server.route("GET", "/mireldev/latest.json", status, body); }

    testsupport::LoopbackServer server;
};

// Both versions come from APP_VERSION, so the tests survive a version change. The newer one raises
// the first part by one: running 1.4.2 would give 2.0.0.
const std::string RUNNING(APP_VERSION);
// A release after the running one, whatever that is.
const std::string NEWER = std::to_string(version_tuple(APP_VERSION).front() + 1) + ".0.0";

Json feed_of(const std::string& version) { return Json{{"version", version}}; }

}  // namespace

TEST_F(UpdateTest, SameVersionIsSilentAutomaticallyAndUpToDateOnDemand) {
    feed(feed_of(RUNNING).dump());
    AppHarness h;
    h.app->_check_for_updates();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_TRUE(h.state->shown.empty());
    h.app->_check_updates_clicked();
    // Read before settle, while the check is still under way. The button is locked for that time
    // and must come back with its old text.
    EXPECT_FALSE(h.app->settings_tab()->update_btn()->isEnabled());
    EXPECT_EQ(h.app->settings_tab()->update_btn()->text(), "Checking...");
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_TRUE(h.app->settings_tab()->update_btn()->isEnabled());
    EXPECT_EQ(h.app->settings_tab()->update_btn()->text(), "Check for updates");
    EXPECT_EQ(h.state->last().title, "You're up to date");
    EXPECT_EQ(h.state->last().text, QString::fromStdString("MirelDev " + RUNNING + " is the latest version."));
}

TEST_F(UpdateTest, SkippedVersionSilencesOnlyTheAutomaticCheck) {
    // The spaces around version and notes must be trimmed. The skipped version is stored and
    // compared as plain text, so a stray space would keep it from matching later.
    feed(Json{{"version", " " + NEWER + " "}, {"notes", "  Faster search.  "}}.dump());
    {
        // The inner scope ends this window before the next one is built, so the second can know of
        // the skip only from the saved document.
        AppHarness h;
        h.state->choices.push_back(1);  // "Skip this version"
        h.app->_check_for_updates();
        ASSERT_TRUE(uitest::settle(h.app->workers()));
        const auto box = h.state->last();
        EXPECT_EQ(box.title, "Update available");
        EXPECT_EQ(box.text,
                  QString::fromStdString("MirelDev " + NEWER + " is available \u2014 you have " + RUNNING + "."));
        EXPECT_EQ(box.informative, "Faster search.");
        EXPECT_EQ(box.buttons, (QStringList{"Download", "Skip this version", "Later"}));
        EXPECT_EQ(uitest::saved_config()["skip_update"], NEWER);
    }
    AppHarness h;
    h.app->_check_for_updates();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_TRUE(h.state->shown.empty());
    h.state->choices.push_back(2);  // "Later"
    h.app->_check_updates_clicked();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_EQ(h.state->last().title, "Update available");
    // An on-demand check offers the version in spite of the skip, and afterwards the skip is
    // forgotten.
    EXPECT_EQ(uitest::saved_config()["skip_update"], "");
}

TEST_F(UpdateTest, DownloadOpensOnlyWebAddresses) {
    // An https address is opened as given. A feed with no address, or with a file: address, leads
    // to the server's own /mireldev/ page instead. Only the ending is compared because the
    // loopback address is part of the opened one.
    const struct {
        std::string body;
        std::string opened_suffix;
    } cases[] = {{Json{{"version", NEWER}, {"url", "https://downloads.example/mireldev-next.exe"}}.dump(),
                  "https://downloads.example/mireldev-next.exe"},
                 {feed_of(NEWER).dump(), "/mireldev/"},
                 {Json{{"version", NEWER}, {"url", "file:///C:/Windows/System32/calc.exe"}}.dump(), "/mireldev/"}};
    for (const auto& c : cases) {
        feed(c.body);
        // A new window for each case starts with no opened addresses, so the count of 1 below
        // belongs to this case alone.
        AppHarness h;
        // The boxes take the choices in order: the first goes to the update box, the second to the
        // question about closing.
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
    feed(feed_of(NEWER).dump());
    AppHarness h;
    // The window has to be on screen first. One that was never shown is not visible either, and
    // the check below would prove nothing.
    h.app->show();
    h.state->choices = {0, 0};  // "Download", then "Close MirelDev"
    h.app->_check_updates_clicked();
    ASSERT_TRUE(uitest::settle(h.app->workers()));
    EXPECT_FALSE(h.app->isVisible());
    // The document from SetUp has no provider, so this value was written after the window started.
    EXPECT_EQ(uitest::saved_config()["provider"], "ollama");  // the close saved the settings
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
    // The address offered for a check by hand follows the configured update host, here the
    // loopback server.
    EXPECT_TRUE(box.informative.startsWith("You can check by hand at " + QString::fromStdString(server.base_url()) +
                                           "/mireldev/\n\nDetails: "));
    EXPECT_TRUE(box.informative.contains("404"));
}
