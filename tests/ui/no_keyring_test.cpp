// Where no credential store answers, keys stay in memory for this run only
// and are written nowhere.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "scripted_services.h"
#include "temp_home.h"
#include "ui/grant_app.h"
#include "ui/services/keychain_store.h"
#include "ui_support.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace mireldev;

TEST(NoKeyring, KeysStayInMemoryAndTheWindowSaysSo) {
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mireldev-test-bus", 1);

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(ui::install_secret_store());
    EXPECT_LT(timer.elapsed(), 10000);  // bounded, never a hang
    EXPECT_FALSE(secret_store().persistent());

    Json doc = Json::object();
    doc["providers"] = {{"openai", {{"api_key", "sk-NO-BUS-SECRET"}, {"model", ""}, {"base_url", ""}}}};
    ASSERT_TRUE(store_changed_keys(doc));
    ASSERT_TRUE(save_config(doc));
    std::ostringstream text;
    text << std::ifstream(CONFIG_PATH(), std::ios::binary).rdbuf();
    EXPECT_EQ(text.str().find("NO-BUS-SECRET"), std::string::npos);
    // Nothing else in the home folder holds it either.
    for (const auto& e : std::filesystem::recursive_directory_iterator(testsupport::temp_home())) {
        if (!e.is_regular_file()) continue;
        std::ostringstream s;
        s << std::ifstream(e.path(), std::ios::binary).rdbuf();
        EXPECT_EQ(s.str().find("NO-BUS-SECRET"), std::string::npos) << e.path();
    }
    // Still usable for this run.
    EXPECT_EQ(json_text(uitest::saved_config()["providers"]["openai"], "api_key"), "sk-NO-BUS-SECRET");
    {
        testsupport::AppHarness h;
        EXPECT_FALSE(h.app->keys_remembered());
    }

    set_secret_store(nullptr);
    if (old)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
