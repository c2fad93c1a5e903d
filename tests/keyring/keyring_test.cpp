#include "ui/services/keychain_store.h"

#include <gtest/gtest.h>

TEST(Keyring, Probe) {
    mireldev::ui::KeychainSecretStore store;
    EXPECT_TRUE(store.probe());
}
