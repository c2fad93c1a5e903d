#include "core/updates/update_check.h"

#include "core/http/http_session.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

using namespace mireldev;

TEST(VersionTuple, ReadsDigitsOfEachPiece) {
    const struct {
        const char* text;
        std::vector<long long> parts;
    } cases[] = {{"9.4.1", {9, 4, 1}},
                 {"v9.6", {9, 6}},
                 {"9.5.0-beta", {9, 5, 0}},
                 {"10.0.0rc1", {10, 0, 1}},
                 {"", {0}},
                 {"abc", {0}},
                 {"1..2", {1, 0, 2}},
                 {"99999999999999999999999", {9223372036854775807LL}}};
    for (const auto& c : cases) EXPECT_EQ(version_tuple(c.text), c.parts) << c.text;
}

TEST(VersionTuple, ComparesElementByElement) {
    const struct {
        const char* candidate;
        const char* running;
        bool newer;
    } cases[] = {{"9.10.0", "9.9.9", true}, {"9.10.0", "9.9.0", true},  {"9.5", "9.5.0", false},
                 {"9.5.0", "9.5", true},    {"9.5.0", "9.5.0", false},  {"10.0.0rc1", "10.0.0", true},
                 {"9.4.9", "9.5.0", false}, {"garbage", "9.5.0", false}};
    for (const auto& c : cases) EXPECT_EQ(version_newer(c.candidate, c.running), c.newer) << c.candidate;
}

// The version the program reports and compares with the feed is the one the
// build and its package are made as.
TEST(AppVersion, IsTheProjectsVersion) { EXPECT_EQ(APP_VERSION, MIRELDEV_PROJECT_VERSION); }

TEST(UpdateFeed, ReportsNewerVersionsAndKeepsOtherFields) {
    testsupport::LoopbackServer server;
    Json hosts = {{"updates", server.base_url()}};
    const struct {
        std::string body;
        bool newer;
    } cases[] = {{R"({"version": "9.6.0", "url": "https://x/dl", "extra": 1})", true},
                 {R"({"version": " 9.5.0 "})", false},
                 {R"({"version": 10})", true},
                 {R"({"notes": "no version"})", false}};
    for (const auto& c : cases) {
        server.route("GET", "/mireldev/latest.json", 200, c.body);
        auto session = new_session(hosts);
        const Json r = check_update_feed(*session, update_feed_url(hosts), "9.5.0");
        EXPECT_EQ(r["_newer"], c.newer) << c.body;
        EXPECT_EQ(r["_error"], "") << c.body;
    }
    EXPECT_EQ(server.last_request().header("User-Agent").empty(), false);
}

TEST(UpdateFeed, FailuresBecomeAnErrorRecord) {
    testsupport::LoopbackServer server;
    Json hosts = {{"updates", server.base_url()}};
    const struct {
        int status;
        std::string body;
        std::string error_contains;
    } cases[] = {{404, "missing", "404"},
                 {200, "[1, 2]", "unexpected feed format"},
                 {200, "{not json", "parse"},
                 {200, R"({"version": "9.6.0"} trailing)", "parse"},
                 // Adding `_newer` to a feed holding a value nested this deep
                 // used to copy it recursively and overflow the stack.
                 {200, R"({"version": "9.6.0", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
                  "nested deeper"}};
    for (const auto& c : cases) {
        server.route("GET", "/mireldev/latest.json", c.status, c.body);
        auto session = new_session(hosts);
        const Json r = check_update_feed(*session, update_feed_url(hosts), "9.5.0");
        EXPECT_EQ(r.size(), 2u);
        EXPECT_EQ(r["_newer"], false);
        EXPECT_NE(json_text(r, "_error").find(c.error_contains), std::string::npos) << r.dump();
    }
    Json refused = {{"updates", "http://127.0.0.1:" + std::to_string(testsupport::refused_port())}};
    auto session = new_session(refused);
    const Json r = check_update_feed(*session, update_feed_url(refused), "9.5.0");
    EXPECT_FALSE(json_text(r, "_error").empty());
}

// One byte every 300 ms never trips the 8 s wait for data; the check's total
// deadline (30 s, shortened here) ends it.
TEST(UpdateFeed, TricklingServerEndsAtTheDeadline) {
    testsupport::LoopbackServer server;
    Json hosts = {{"updates", server.base_url()}};
    testsupport::Reply trickle;
    trickle.body = std::string(200, ' ') + R"({"version": "9.6.0"})";
    trickle.trickle = std::chrono::milliseconds(300);
    server.route("GET", "/mireldev/latest.json", trickle);
    auto session = new_session(hosts);
    const auto start = std::chrono::steady_clock::now();
    const Json r = check_update_feed(*session, update_feed_url(hosts), "9.5.0", std::chrono::milliseconds(1500));
    EXPECT_EQ(r["_newer"], false);
    EXPECT_EQ(json_text(r, "_error"), "timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    server.stop();
}
