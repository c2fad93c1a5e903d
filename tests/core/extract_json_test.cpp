/*
 * Checks extract_json, which pulls one JSON value out of free-form reply text and gives null when
 * it finds none. A table of small replies runs through one parameterised check, and two further
 * tests cover size and nesting depth. Null serves as the "nothing found" mark throughout, so the
 * result needs no separate flag.
 */
#include "core/ai/extract_json.h"

#include <gtest/gtest.h>
#include <string>

using mireldev::extract_json;
using mireldev::Json;

namespace {
struct ExtractCase {
    const char* name;
    std::string reply;
    Json expected;  // null: nothing found
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExtractCase. A failing case is then shown by its name rather than as a dump of the struct's
// bytes.
void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }

class ExtractJson : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractJson, FindsThePayload) {
    const ExtractCase& c = GetParam();
    EXPECT_EQ(extract_json(c.reply), c.expected) << c.name;
}

const Json PLAN = Json::parse(R"({"keywords": ["food", "pantry"], "state": "OH"})");

// Text that parses as a whole wins: the fenced PLAN stays an object although it holds an array.
// Only with prose around it does the array take precedence. With two arrays, the stretch from the
// first [ to the last ] is `[1], "b": [2]`, which is no JSON, so the object is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractJson,
    ::testing::Values(
        ExtractCase{"empty", "", nullptr}, ExtractCase{"blanks", "  \n\t ", nullptr},
        ExtractCase{"plain object", R"({"a": 1})", Json{{"a", 1}}},
        ExtractCase{"json fence", "```json\n{\"keywords\": [\"food\", \"pantry\"], \"state\": \"OH\"}\n```", PLAN},
        ExtractCase{"bare fence", "```\n[1, 2, 3]\n```", Json::array({1, 2, 3})},
        ExtractCase{"fence with blanks around", "  \n```json  \n {\"a\": true} \n```  \n", Json{{"a", true}}},
        // The tag is matched in lower case only; the spans still find the payload.
        ExtractCase{"JSON tag in capitals", "```JSON\n{\"a\": 1}\n```", Json{{"a", 1}}},
        ExtractCase{"sentence then array", "Here are the picks: [3, 1, 2]", Json::array({3, 1, 2})},
        ExtractCase{"sentence then object without arrays", "Sure! {\"best\": 2, \"why\": \"fit\"} Hope it helps.",
                    Json{{"best", 2}, {"why", "fit"}}},
        // Arrays first: the inner array of the object wins.
        ExtractCase{"sentence then object holding an array", "Plan: {\"keywords\": [\"food\", \"pantry\"]}",
                    Json::array({"food", "pantry"})},
        ExtractCase{"object with two arrays falls back to the object", "Plan: {\"a\": [1], \"b\": [2]} done",
                    Json{{"a", Json::array({1})}, {"b", Json::array({2})}}},
        ExtractCase{"no brackets or braces", "I could not find anything suitable.", nullptr},
        ExtractCase{"only a number", "42", 42}, ExtractCase{"number after trimming", " \n 3.5 \n", 3.5},
        ExtractCase{"a JSON text", "\"hello\"", "hello"},
        ExtractCase{"nested fences", "```json\n```json\n{\"a\": [1, 2]}\n```\n```", Json::array({1, 2})},
        ExtractCase{"fence only at the very start", "Answer:\n```json\n{\"a\": 1}\n```", Json{{"a", 1}}},
        ExtractCase{"unbalanced array", "The list: [1, 2, 3", nullptr},
        ExtractCase{"unbalanced object", "{\"a\": 1", nullptr},
        ExtractCase{"closing before opening", "] then [", nullptr},
        ExtractCase{"unbalanced array, balanced object", "[ and then {\"a\": 2}", Json{{"a", 2}}},
        ExtractCase{"broken array and object", "[1, 2 and {\"a\": }", nullptr},
        ExtractCase{"lone fence", "```", nullptr}, ExtractCase{"empty fenced block", "```json\n```", nullptr},
        ExtractCase{"non-ASCII text", "Réponse : [\"café\", \"naïve\"]", Json::array({"café", "naïve"})}));

TEST(ExtractJsonLarge, HugeReplyWithProseAround) {
    Json rows = Json::array();
    for (int i = 0; i < 20000; ++i) rows.push_back(Json{{"rank", i}, {"title", "Grant number " + std::to_string(i)}});
    // The array sits behind 50000 filler characters and has prose after it, so neither end of the
    // reply is the payload. Comparing with rows shows that all 20000 entries come through.
    const std::string reply = std::string(50000, 'x') + " here you go: " + rows.dump() + " and that is all.";
    EXPECT_EQ(extract_json(reply), rows);
}

// A value nested this deep would overflow the stack of any caller that
// copies or prints it: it counts as no JSON at all.
TEST(ExtractJsonLarge, AbsurdNestingIsNotJson) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(extract_json("Result: " + nested(200000)).is_null());
    EXPECT_TRUE(extract_json(std::string(200000, '{') + "1").is_null());
    // Fifty levels must still be accepted, while the 200000 above must not; any change to the
    // depth limit has to stay between the two.
    EXPECT_TRUE(extract_json("Result: " + nested(50)).is_array());
    // Brackets inside texts, after an escaped quote too, do not count.
    const Json texts = Json::array({"say \"" + std::string(300, '[') + "\"", std::string(300, '{')});
    EXPECT_EQ(extract_json(texts.dump()), texts);
}
}  // namespace
