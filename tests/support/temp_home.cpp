/*
 * Gives each test a HOME of its own: a listener creates the folder and sets HOME before the test,
 * then removes it afterwards. The installer must run before the tests start.
 */
#include "temp_home.h"

#include <cstdlib>
#include <random>
#include <system_error>

namespace testsupport {

namespace {
std::filesystem::path g_current;
}

void TempHomeListener::OnTestStart(const ::testing::TestInfo&) {
    std::random_device rd;
    m_home = std::filesystem::temp_directory_path() / ("mireldev-home-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_home);
    ::setenv("HOME", m_home.c_str(), 1);
    g_current = m_home;
}

void TempHomeListener::OnTestEnd(const ::testing::TestInfo&) {
    std::error_code ec;
    // With an error code, a folder that cannot be removed does not throw out of the listener.
    std::filesystem::remove_all(m_home, ec);
    g_current.clear();
}

std::filesystem::path temp_home() { return g_current; }

void install_common_test_environment() {
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::unsetenv("http_proxy");
    ::unsetenv("https_proxy");
    ::unsetenv("HTTP_PROXY");
    ::unsetenv("HTTPS_PROXY");
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempHomeListener);
}

}  // namespace testsupport
