#pragma once
// Every test runs with a fresh temporary HOME, so the data document of one
// test never leaks into another and nothing touches the real home folder.
#include <filesystem>
#include <gtest/gtest.h>

namespace testsupport {

class TempHomeListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override;
    void OnTestEnd(const ::testing::TestInfo& info) override;

private:
    std::filesystem::path m_home;
};

// The HOME of the running test.
std::filesystem::path temp_home();

// Installs the listener and the environment shared by every test binary
// (NO_PROXY for loopback). Call from main after InitGoogleTest.
void install_common_test_environment();

}  // namespace testsupport
