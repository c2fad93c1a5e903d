// Runs inside a private D-Bus session with a throwaway, unlocked keyring.
#include "core/storage/storage.h"
#include "test_files.h"
#include "ui/services/keychain_store.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace mireldev;

using testsupport::slurp;

TEST(Keyring, KeysRoundTripThroughTheCredentialStore) {
    ASSERT_TRUE(ui::install_secret_store()) << "the throwaway keyring did not answer";
    EXPECT_TRUE(secret_store().persistent());

    Json doc = Json::object();
    doc["providers"] = {{"groq", {{"api_key", "gsk_KEYRING_ROUND_TRIP"}, {"model", ""}, {"base_url", ""}}}};
    ASSERT_TRUE(store_changed_keys(doc));
    ASSERT_TRUE(save_config(doc));
    EXPECT_EQ(slurp(CONFIG_PATH()).find("KEYRING_ROUND_TRIP"), std::string::npos);

    // A new store object, as in the next run of the program.
    ui::KeychainSecretStore fresh;
    ASSERT_TRUE(fresh.probe());
    EXPECT_EQ(fresh.read("groq").value_or(""), "gsk_KEYRING_ROUND_TRIP");
    EXPECT_EQ(json_text(load_config()["providers"]["groq"], "api_key"), "gsk_KEYRING_ROUND_TRIP");

    // A cleared key is deleted from the store, not left behind.
    doc["providers"]["groq"]["api_key"] = "";
    ASSERT_TRUE(store_changed_keys(doc));
    ASSERT_TRUE(save_config(doc));
    EXPECT_FALSE(fresh.read("groq").has_value());
    set_secret_store(nullptr);
}
