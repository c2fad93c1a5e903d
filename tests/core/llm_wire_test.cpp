/*
 * Checks the pure text side of talking to a language model: a target and a prompt become a
 * request, and a reply body, HTTP status or transport failure becomes text or an error message.
 * Every test starts from a target carrying the same key, so a leak shows up as that string in a
 * URL or message. Request tests compare the dumped JSON whole, reply and status tests run tables
 * of recorded and handwritten bodies, and the last tests pin the masking of secrets. The tests
 * work on values held in memory and need no particular order of running.
 */
#include "core/ai/llm_wire.h"

#include "loopback_server.h"

#include <gtest/gtest.h>
#include <string>

using namespace mireldev;
using testsupport::fixture_text;

namespace {
// A distinctive key: it must never surface in any message.
const std::string KEY = "sk-SECRET-4d9f1c7e-never-show-me";

// The default label matters: messages for the OpenAI-compatible kind name the service by it, which
// is why OpenAI and Ollama fixtures below also expect "Groq". Messages for the other two kinds use
// fixed names and ignore it. Tests that depend on the address or model overwrite these defaults.
LlmTarget target(ProviderKind kind, std::string label = "Groq") {
    LlmTarget t;
    t.kind = kind;
    t.label = std::move(label);
    t.base_url = "http://127.0.0.1:1/v1";
    t.model = "llama3";
    t.key = KEY;
    return t;
}

// Names are compared with exact case and the first match wins, so a builder that changes the
// spelling of a header name fails its test even though HTTP itself ignores case.
std::string header(const LlmRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.headers) {
        if (k == name) return v;
    }
    // A marker instead of an empty string keeps a header that is missing apart from one sent with
    // an empty value.
    return "<absent>";
}

// Turns the throwing reader into a function that returns a string. Only LlmError is caught, so any
// other exception escapes and fails the running test. A result other than "<no error>" therefore
// shows that reply_text failed with the expected type.
std::string message_of(const LlmTarget& t, const std::string& body) {
    try {
        reply_text(t, body);
    } catch (const LlmError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(LlmRequests, AnthropicBodyAndHeaders) {
    LlmTarget t = target(ProviderKind::anthropic);
    // For this kind the base address is already the complete endpoint and must come back
    // unchanged, while the other two builders append a path to theirs.
    t.base_url = "http://127.0.0.1:1/v1/messages";
    // With no model set, the Anthropic builder has to fill in a default, seen below as
    // "claude-sonnet-5". The OpenAI-compatible builder leaves an empty model empty.
    t.model = "";
    const LlmRequest r = anthropic_request(t, "Be brief.", "Hello", 700);
    EXPECT_EQ(r.url, "http://127.0.0.1:1/v1/messages");
    EXPECT_EQ(header(r, "x-api-key"), KEY);
    EXPECT_EQ(header(r, "anthropic-version"), "2023-06-01");
    // Comparing the dumped text pins the member order and rules out extra members. A JSON type
    // that sorted its keys would put "max_tokens" before "model" and fail here.
    EXPECT_EQ(r.body.dump(), R"({"model":"claude-sonnet-5","max_tokens":700,"system":"Be brief.",)"
                             R"("messages":[{"role":"user","content":"Hello"}]})");
    EXPECT_EQ(r.connect_timeout, ANTHROPIC_TIMEOUT);
    // The read time-out differs by kind, 150 s here against 900 s for OpenAI-compatible services
    // and 180 s for Gemini, while the overall deadline is one shared constant.
    EXPECT_EQ(r.read_timeout, std::chrono::seconds(150));
    EXPECT_EQ(r.deadline, LLM_REQUEST_DEADLINE);
}

TEST(LlmRequests, OpenAiCompatibleBodyAndHeaders) {
    LlmTarget t = target(ProviderKind::openai);
    // Zero, one or two trailing slashes must lead to the same endpoint, so the builder has to
    // strip all of them before it appends "/chat/completions".
    for (const char* base : {"http://127.0.0.1:1/v1", "http://127.0.0.1:1/v1/", "http://127.0.0.1:1/v1//"}) {
        t.base_url = base;
        EXPECT_EQ(openai_request(t, "s", "p", 1).url, "http://127.0.0.1:1/v1/chat/completions");
    }
    // The accented letter must reach the body as it is. A dump that escaped everything outside
    // ASCII would print a backslash sequence and not match.
    const LlmRequest r = openai_request(t, "System text", "Prompt \u00e9", 2000);
    EXPECT_EQ(header(r, "Authorization"), "Bearer " + KEY);
    EXPECT_EQ(r.body.dump(),
              "{\"model\":\"llama3\",\"max_tokens\":2000,\"messages\":[{\"role\":\"system\",\"content\":\"System "
              "text\"},{\"role\":\"user\",\"content\":\"Prompt \u00e9\"}]}");
    EXPECT_EQ(r.connect_timeout, std::chrono::seconds(10));
    EXPECT_EQ(r.read_timeout, std::chrono::seconds(900));
    EXPECT_EQ(r.deadline, LLM_REQUEST_DEADLINE);

    // An empty key must leave out the Authorization header altogether instead of sending a bare
    // "Bearer ". The check for an empty list also means that this builder puts no other header
    // there, so adding one breaks this test.
    t.key = "";
    t.model = "";
    const LlmRequest keyless = openai_request(t, "s", "p", 5);
    EXPECT_TRUE(keyless.headers.empty());
    EXPECT_EQ(keyless.body.at("model"), "");
}

TEST(LlmRequests, GeminiKeyInHeaderNeverInAddress) {
    LlmTarget t = target(ProviderKind::gemini);
    t.base_url = "http://127.0.0.1:1/v1beta/";
    t.model = "gemini-2.0-flash";
    const LlmRequest r = gemini_request(t, "Sys", "Ask", 300);
    // The model goes into the path and not into the body, and the slash at the end of the base
    // address must not be doubled.
    EXPECT_EQ(r.url, "http://127.0.0.1:1/v1beta/models/gemini-2.0-flash:generateContent");
    EXPECT_EQ(r.url.find(KEY), std::string::npos);
    EXPECT_EQ(header(r, "x-goog-api-key"), KEY);
    EXPECT_EQ(r.body.dump(),
              R"({"systemInstruction":{"parts":[{"text":"Sys"}]},)"
              R"("contents":[{"role":"user","parts":[{"text":"Ask"}]}],"generationConfig":{"maxOutputTokens":300}})");
    EXPECT_EQ(r.read_timeout, std::chrono::seconds(180));
    EXPECT_EQ(r.deadline, LLM_REQUEST_DEADLINE);

    // A typed model name stays one path segment.
    t.model = "../x?key=1#f g";
    // Each reserved character is percent-encoded: "/" becomes %2F, "?" %3F, "=" %3D, "#" %23 and
    // the space %20, while the dots stay. Left raw, the slash would start another segment, and "?"
    // or "#" would push ":generateContent" out of the path.
    EXPECT_EQ(gemini_request(t, "", "", 1).url,
              "http://127.0.0.1:1/v1beta/models/..%2Fx%3Fkey%3D1%23f%20g:generateContent");
}

// One row of the reply table. The flag decides how `expected` is read, so a row with the right
// text but the wrong flag fails.
struct ReplyCase {
    const char* name;
    ProviderKind kind;
    std::string body;
    std::string expected;  // the text, or the error message
    bool fails;
};

// GoogleTest finds this overload through the namespace of the argument, so it must stay beside the
// type. Without it a failing row would be printed as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class LlmReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(LlmReplies, ReadsTextOrFailsInTheUsersWords) {
    const ReplyCase& c = GetParam();
    const LlmTarget t = target(c.kind);
    // Both branches also catch the opposite outcome: a reply that should fail but is read gives
    // "<no error>", and one that should be read but throws ends the test with the exception.
    if (c.fails) {
        EXPECT_EQ(message_of(t, c.body), c.expected) << c.name;
    } else {
        EXPECT_EQ(reply_text(t, c.body), c.expected) << c.name;
    }
}

const std::string EMPTY_GEMINI = "Google Gemini returned an empty response (it may have blocked the content).";
// The two Gemini texts separate a well-formed reply that holds no text from a body of the wrong
// shape. Only the first one mentions blocked content.
const std::string GEMINI_FORMAT = "Google Gemini returned an unexpected response format.";
const std::string GROQ_FORMAT = "Groq returned an unexpected response format.";

// Text pieces are joined with a newline and only then trimmed at the outer ends: " One" and "Two
// \n" give "One\nTwo", while "A " and " B" keep their inner spaces as "A \n B". Blocks that are
// not text are skipped, and a reply with nothing left counts as empty. Absent or empty "choices"
// also count as empty, but a wrong type is a format error. Null content differs by kind: empty for
// Anthropic, a format error for the OpenAI-compatible reader.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, LlmReplies,
    ::testing::Values(
        ReplyCase{"anthropic hello", ProviderKind::anthropic,
                  fixture_text("anthropic/genai-messages-success-hello-2024.json"), "Hello!", false},
        ReplyCase{"anthropic text", ProviderKind::anthropic, fixture_text("anthropic/pai-messages-success-text.json"),
                  "The capital of France is Paris.", false},
        ReplyCase{"anthropic text and tool use", ProviderKind::anthropic,
                  fixture_text("anthropic/pai-messages-success-text-and-tool-use.json"),
                  "I'll help you find the capital city using the available tools.", false},
        ReplyCase{"anthropic two texts and a non-text block", ProviderKind::anthropic,
                  R"({"content":[{"type":"text","text":" One"},{"type":"tool_use","id":"t","input":{}},)"
                  R"({"type":"text","text":"Two \n"}]})",
                  "One\nTwo", false},
        ReplyCase{"anthropic only a tool call", ProviderKind::anthropic,
                  R"({"content":[{"type":"tool_use","id":"t","input":{}}]})", "Anthropic returned an empty response.",
                  true},
        ReplyCase{"anthropic blank text", ProviderKind::anthropic, R"({"content":[{"type":"text","text":" \n "}]})",
                  "Anthropic returned an empty response.", true},
        ReplyCase{"anthropic null content", ProviderKind::anthropic, R"({"content":null})",
                  "Anthropic returned an empty response.", true},
        ReplyCase{"openai hello", ProviderKind::openai, fixture_text("openai/genai-chat-success-gpt-3.5-hello.json"),
                  "Hello! How can I assist you today?", false},
        ReplyCase{"groq", ProviderKind::openai, fixture_text("groq/pai-chat-success.json"),
                  "The capital of France is Paris.", false},
        ReplyCase{"ollama", ProviderKind::openai, fixture_text("ollama/pai-v1-chat-local-qwen3-json-schema.json"),
                  "{ \"city\": \"Paris\", \"country\": \"France\" }", false},
        ReplyCase{"openai null content", ProviderKind::openai,
                  fixture_text("openai/genai-chat-success-tool-calls-content-null.json"), GROQ_FORMAT, true},
        ReplyCase{"openai no choices", ProviderKind::openai, R"({"choices":[]})", "Groq returned an empty response.",
                  true},
        ReplyCase{"openai choices absent", ProviderKind::openai, R"({"id":"x"})", "Groq returned an empty response.",
                  true},
        ReplyCase{"openai blank content", ProviderKind::openai, R"({"choices":[{"message":{"content":"  "}}]})",
                  "Groq returned an empty response.", true},
        ReplyCase{"openai not JSON", ProviderKind::openai, "<html>Bad gateway</html>", GROQ_FORMAT, true},
        ReplyCase{"openai choices not a list", ProviderKind::openai, R"({"choices":{"a":1}})", GROQ_FORMAT, true},
        ReplyCase{"openai message missing", ProviderKind::openai, R"({"choices":[{"index":0}]})", GROQ_FORMAT, true},
        ReplyCase{"openai array body", ProviderKind::openai, "[1]", GROQ_FORMAT, true},
        ReplyCase{"gemini hello", ProviderKind::gemini, fixture_text("gemini/genai-generatecontent-success-hello.json"),
                  "Hello there!", false},
        ReplyCase{"gemini text", ProviderKind::gemini, fixture_text("gemini/pai-generatecontent-success-text.json"),
                  "The capital of France is Paris.", false},
        ReplyCase{"gemini two parts", ProviderKind::gemini,
                  R"({"candidates":[{"content":{"parts":[{"text":"A "},{"text":" B"}]}}]})", "A \n B", false},
        ReplyCase{"gemini prompt blocked, no candidates", ProviderKind::gemini,
                  fixture_text("gemini/issue-200-prompt-blocked-prohibited-content-no-candidates-reformatted.json"),
                  EMPTY_GEMINI, true},
        ReplyCase{"gemini candidate without parts", ProviderKind::gemini,
                  fixture_text("gemini/pai-generatecontent-blocked-safety-no-parts.json"), EMPTY_GEMINI, true},
        ReplyCase{"gemini harassment block", ProviderKind::gemini,
                  fixture_text("gemini/pai-generatecontent-blocked-safety-harassment.json"), EMPTY_GEMINI, true},
        ReplyCase{"gemini candidate without content", ProviderKind::gemini,
                  R"({"candidates":[{"finishReason":"SAFETY"}]})", EMPTY_GEMINI, true},
        ReplyCase{"gemini not JSON", ProviderKind::gemini, "oops", GEMINI_FORMAT, true},
        ReplyCase{"gemini text not text", ProviderKind::gemini,
                  R"({"candidates":[{"content":{"parts":[{"text":5}]}}]})", GEMINI_FORMAT, true},
        ReplyCase{"gemini parts not a list", ProviderKind::gemini, R"({"candidates":[{"content":{"parts":"x"}}]})",
                  GEMINI_FORMAT, true}));

// Local reasoning models begin their reply with their thinking in a <think>
// block; only what follows it is the answer.
TEST(LlmReplies, LeadingReasoningIsLeftOut) {
    struct Case {
        const char* reply;
        const char* expected;  // null: the reply as it is
    };
    // White space before the tag and the case of its letters do not matter, and the first closing
    // tag ends the reasoning, so "<think>a</think>b</think>c" leaves "b</think>c". What remains is
    // trimmed. If the block never closes or nothing follows it, the whole reply is kept, so that
    // the user never gets an empty answer from a reply that had text.
    for (const Case& c : {
             Case{"<think>The user wants a letter.</think>\n\nDear funder,", "Dear funder,"},
             Case{" \n<think>\nplan\n</think>Dear funder,\n", "Dear funder,"},
             Case{"<THINK>plan</Think> Dear funder,", "Dear funder,"},
             Case{"<think>\n\n</think>\n\nDear funder,", "Dear funder,"},
             Case{"<think>a</think>b</think>c", "b</think>c"},
             Case{"<think>a plan that never closes. Dear funder,", nullptr},
             Case{"<think>nothing but reasoning</think>", nullptr},
             Case{"<think>nothing but reasoning</think> \n ", nullptr},
             Case{"Dear funder, <think>an aside</think> thanks", nullptr},
             Case{"<thinker>Dear funder,", nullptr},
             Case{"", nullptr},
         }) {
        // All cases share one test, so the trace is what tells which reply failed.
        SCOPED_TRACE(c.reply);
        // A null expectation is swapped for the input here and never reaches the comparison. For
        // those cases the reply must come back untouched, including its trailing white space.
        EXPECT_EQ(without_reasoning(c.reply), c.expected ? c.expected : c.reply);
    }
}

TEST(LlmReplies, AnthropicMalformedBodyGivesTheReadersOwnText) {
    const LlmTarget t = target(ProviderKind::anthropic);
    // The key is planted in the body because a parser's message may quote what it was reading.
    const std::string not_json = message_of(t, "<html>" + KEY + "</html>");
    EXPECT_NE(not_json.find("parse error"), std::string::npos) << not_json;
    EXPECT_EQ(not_json.find(KEY), std::string::npos) << not_json;
    // Only fragments are matched here, since the full wording belongs to the JSON reader. A string
    // in place of the block list is a type error.
    EXPECT_NE(message_of(t, R"({"content":"text"})").find("type"), std::string::npos);
    // A text block that lacks its "text" member is an error naming that member, unlike a reply
    // without text blocks, which counts as empty.
    EXPECT_NE(message_of(t, R"({"content":[{"type":"text"}]})").find("'text'"), std::string::npos);
    EXPECT_NE(message_of(t, "[]"), "<no error>");
}

// A hostile or broken server must not crash the program with a reply
// nested far deeper than any real one.
TEST(LlmReplies, AbsurdlyNestedBodiesFailCleanly) {
    // The brackets balance, so this is valid JSON of 100,000 levels and a syntax check alone would
    // not reject it. Code that recurses once per level could exhaust the stack and take down the
    // whole test program.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const ProviderKind kind : {ProviderKind::anthropic, ProviderKind::openai, ProviderKind::gemini}) {
        EXPECT_NE(message_of(target(kind), deep), "<no error>");
        // The detail reader must give nothing here and must not throw, because it runs while
        // another failure is already being worded.
        EXPECT_EQ(error_detail(kind, deep), "");
    }
}

// One row of the status table; `expected` is the complete message, including the trailing space
// that stays when no detail is found.
struct StatusCase {
    const char* name;
    ProviderKind kind;
    int status;
    std::string body;
    std::string expected;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class LlmStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LlmStatus, WordsTheFailure) {
    const StatusCase& c = GetParam();
    const std::string message = status_message(target(c.kind), c.status, c.body);
    EXPECT_EQ(message, c.expected) << c.name;
    // This is not covered by the comparison above: a row whose expected text contained the key by
    // mistake would pass there and fail here.
    EXPECT_EQ(message.find(KEY), std::string::npos) << c.name;
}

// Statuses 401 and 429 have fixed wording that ignores the body, and Gemini treats 400 and 403
// like 401. An OpenAI-compatible 404 names the model from the target, here "llama3", not the one
// in the body. Other statuses give the service, the number and whatever detail the body yields. An
// "error" that is plain text is used as detail for the OpenAI-compatible kind but not for
// Anthropic. JSON without a usable message leaves the detail empty, while a body that is not JSON
// is quoted.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, LlmStatus,
    ::testing::Values(
        StatusCase{"anthropic 401", ProviderKind::anthropic, 401,
                   fixture_text("anthropic/issue-401-authentication-error.json"),
                   "Anthropic rejected the API key (401). Check it in Settings."},
        StatusCase{"anthropic 429", ProviderKind::anthropic, 429,
                   fixture_text("anthropic/issue-429-rate-limit-reformatted-org-redacted.json"),
                   "Rate limited by Anthropic (429). Try again shortly."},
        StatusCase{"anthropic 404", ProviderKind::anthropic, 404,
                   fixture_text("anthropic/pai-messages-404-not-found.json"),
                   "Anthropic error 404: model: claude-sonet-4-5"},
        StatusCase{"anthropic 400", ProviderKind::anthropic, 400,
                   fixture_text("anthropic/pai-messages-400-invalid-request.json"),
                   "Anthropic error 400: This model does not support effort level 'xhigh'. Supported levels: high, "
                   "low, max, medium."},
        StatusCase{"anthropic 529", ProviderKind::anthropic, 529, fixture_text("anthropic/issue-529-overloaded.json"),
                   "Anthropic error 529: Overloaded"},
        StatusCase{"anthropic error as text", ProviderKind::anthropic, 500, R"({"error":"boom"})",
                   "Anthropic error 500: "},
        StatusCase{"openai 401", ProviderKind::openai, 401, fixture_text("openai/issue-401-invalid-api-key.json"),
                   "Groq rejected the API key (401). Check it in Settings."},
        StatusCase{"groq 401", ProviderKind::openai, 401, fixture_text("groq/issue-401-invalid-api-key.json"),
                   "Groq rejected the API key (401). Check it in Settings."},
        StatusCase{"openai 404", ProviderKind::openai, 404, fixture_text("openai/pai-chat-404-model-not-found.json"),
                   "Groq has no model 'llama3' (404). Pick or type a valid model name in Settings."},
        StatusCase{"ollama 404", ProviderKind::openai, 404,
                   fixture_text("ollama/qimen-v1-chat-404-model-not-found.json"),
                   "Groq has no model 'llama3' (404). Pick or type a valid model name in Settings."},
        StatusCase{"openai 429", ProviderKind::openai, 429,
                   fixture_text("openai/rosnik-429-rate-limit-exceeded-tokens-2023-10.json"),
                   "Rate limited by Groq (429). Try again shortly."},
        StatusCase{"openrouter 429", ProviderKind::openai, 429,
                   fixture_text("openrouter/pai-chat-429-upstream-rate-limited.json"),
                   "Rate limited by Groq (429). Try again shortly."},
        StatusCase{"openai 400", ProviderKind::openai, 400, fixture_text("openai/pai-chat-400-code-null.json"),
                   "Groq error 400: Web search options not supported with this model."},
        StatusCase{"openai error as text", ProviderKind::openai, 500, R"({"error":"model is loading"})",
                   "Groq error 500: model is loading"},
        StatusCase{"openai no error object", ProviderKind::openai, 503, R"({"detail":"x"})", "Groq error 503: "},
        StatusCase{"openai error without message", ProviderKind::openai, 502, R"({"error":{"code":7}})",
                   "Groq error 502: "},
        StatusCase{"openai body not JSON", ProviderKind::openai, 502, "<html><body>Bad gateway</body></html>",
                   "Groq error 502: <html><body>Bad gateway</body></html>"},
        StatusCase{"openai echoed key", ProviderKind::openai, 400, R"({"error":{"message":"bad key )" + KEY + R"("}})",
                   "Groq error 400: bad key ***"},
        StatusCase{"gemini 400", ProviderKind::gemini, 400, fixture_text("gemini/issue-400-api-key-invalid.json"),
                   "Google Gemini rejected the request/key (400). Check the API key in Settings."},
        StatusCase{"gemini 401", ProviderKind::gemini, 401, "{}",
                   "Google Gemini rejected the request/key (401). Check the API key in Settings."},
        StatusCase{"gemini 403 blocked", ProviderKind::gemini, 403,
                   fixture_text("gemini/issue-403-api-key-service-blocked.json"),
                   "Google Gemini rejected the request/key (403). Check the API key in Settings."},
        StatusCase{"gemini 403 permission", ProviderKind::gemini, 403,
                   fixture_text("gemini/issue-403-caller-no-permission.json"),
                   "Google Gemini rejected the request/key (403). Check the API key in Settings."},
        StatusCase{"gemini 429", ProviderKind::gemini, 429, fixture_text("gemini/issue-429-quota-exceeded-help.json"),
                   "Rate limited by Google Gemini (429). Try again shortly."},
        StatusCase{"gemini 404", ProviderKind::gemini, 404,
                   fixture_text("gemini/pai-generatecontent-404-model-not-found.json"),
                   "Google Gemini error 404: models/gemini-3.6-flahs is not found for API version v1beta, or is not "
                   "supported for generateContent. Call ModelService.ListModels to see the list of available models "
                   "and their supported methods."},
        StatusCase{"gemini 500 text", ProviderKind::gemini, 500, "Internal error",
                   "Google Gemini error 500: Internal error"}));

TEST(LlmStatus, NonJsonDetailIsCutAt200Characters) {
    std::string body;
    for (int i = 0; i < 300; ++i) body += "\u00e9";  // two bytes each
    // The body is 300 letters in 600 bytes. Counting characters keeps 200 letters, or 400 bytes;
    // counting bytes would keep only 100 letters. The prefix is not part of the 200, and no
    // ellipsis is added.
    const std::string message = status_message(target(ProviderKind::openai), 500, body);
    std::string expected = "Groq error 500: ";
    for (int i = 0; i < 200; ++i) expected += "\u00e9";
    EXPECT_EQ(message, expected);
}

TEST(LlmNetwork, NamesTheServiceAndHidesTheKey) {
    LlmTarget t = target(ProviderKind::openai, "Ollama");
    t.base_url = "http://office:11434/v1";
    // Only the OpenAI-compatible message includes the address, which differs from one setup to the
    // next; the Anthropic and Gemini messages give just the name.
    EXPECT_EQ(network_message(t, "connection refused"),
              "Network error contacting Ollama at http://office:11434/v1: connection refused");
    EXPECT_EQ(network_message(target(ProviderKind::anthropic), "timeout"),
              "Network error contacting Anthropic: timeout");
    // Only the key is replaced, so the rest of the address in the transport's own text stays
    // readable.
    EXPECT_EQ(network_message(target(ProviderKind::gemini), "failed for https://h/?key=" + KEY),
              "Network error contacting Google Gemini: failed for https://h/?key=***");
}

TEST(LlmNetwork, WithoutSecret) {
    // Neighbouring occurrences are masked one by one, so "KEYKEY" turns into six stars, not three.
    EXPECT_EQ(without_secret("a KEYKEY b KEY", "KEY"), "a ****** b ***");
    // An empty secret matches at every position, so it has to be handled apart and leave the text
    // alone.
    EXPECT_EQ(without_secret("nothing", ""), "nothing");
    // The mask itself contains this secret. Each of the three stars becomes three, giving nine,
    // which works only if the search resumes after the inserted mask; otherwise it would find its
    // own output again without end.
    EXPECT_EQ(without_secret("***x", "*"), "*********x");
    // What is left of a key at the end of a cut text: six characters or more
    // of its start are masked, fewer are too likely to be chance.
    EXPECT_EQ(without_secret("detail: sk-abcdef", "sk-abcdefghij"), "detail: ***");
    // Twelve of the thirteen characters are present, the longest start that is not yet the whole
    // key.
    EXPECT_EQ(without_secret("detail: sk-abcdefghi", "sk-abcdefghij"), "detail: ***");
    // These two lines pin the limit: "sk-abc" has six characters and is masked, "sk-ab" has five
    // and stays.
    EXPECT_EQ(without_secret("detail: sk-abc", "sk-abcdefghij"), "detail: ***");
    EXPECT_EQ(without_secret("detail: sk-ab", "sk-abcdefghij"), "detail: sk-ab");
    // The start of a key counts only at the very end of the text. Here nine characters match, but
    // more text follows, so nothing was cut off and nothing is masked.
    EXPECT_EQ(without_secret("sk-abcdef then more", "sk-abcdefghij"), "sk-abcdef then more");
}
}  // namespace
