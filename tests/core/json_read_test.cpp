/*
 * Runs read_json over a table of texts and checks whether each is classed as ok, too_deep or
 * not_json. Two helpers build nested arrays and objects of a chosen depth, so cases can sit
 * exactly on JSON_MAX_DEPTH, one level past it and far beyond it.
 */
#include "core/util/json.h"

#include <gtest/gtest.h>

using namespace mireldev;

namespace {
std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// objects(2) gives {"a":{"a":1}}. The innermost value is a number, so the nesting depth equals the
// argument.
std::string objects(std::size_t depth) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += "{\"a\":";
    out += "1";
    out += std::string(depth, '}');
    return out;
}
}  // namespace

TEST(ReadJson, OneDepthLimitForEveryInput) {
    // The two NUL cases pass a length, since a std::string built from a plain literal stops at the
    // NUL: 8 characters of JSON, the NUL and 7 more make 16.
    const struct {
        const char* name;
        std::string text;
        JsonReadStatus status;
    } cases[] = {
        {"at the limit", arrays(JSON_MAX_DEPTH), JsonReadStatus::ok},
        {"objects at the limit", objects(JSON_MAX_DEPTH), JsonReadStatus::ok},
        {"one level more", arrays(JSON_MAX_DEPTH + 1), JsonReadStatus::too_deep},
        {"100,000 nested arrays", arrays(100000), JsonReadStatus::too_deep},
        {"100,000 nested objects", objects(100000), JsonReadStatus::too_deep},
        {"deep inside a member", "{\"x\": 1, \"deep\": " + arrays(100000) + "}", JsonReadStatus::too_deep},
        {"brackets inside text do not count", "[\"" + std::string(100000, '[') + "\"]", JsonReadStatus::ok},
        {"100,000 unclosed arrays", std::string(100000, '['), JsonReadStatus::not_json},
        {"trailing text", "{\"a\": 1} {\"b\": 2}", JsonReadStatus::not_json},
        {"NUL and garbage after the value", std::string("{\"a\": 1}\0garbage", 16), JsonReadStatus::not_json},
        {"lone NUL after the value", std::string("{\"a\": 1}\0", 9), JsonReadStatus::not_json},
        {"trailing blanks", "{\"a\": 1}\r\n\t ", JsonReadStatus::ok},
        {"empty", "", JsonReadStatus::not_json},
    };
    for (const auto& c : cases) {
        const JsonRead r = read_json(c.text);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.error.empty(), r.ok()) << c.name;
        if (!r.ok()) {
            EXPECT_TRUE(r.value.is_null()) << c.name;
        }
    }
}
