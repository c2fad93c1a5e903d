/*
 * Drives the LLM client against a loopback HTTP server that plays the AI services, and checks both
 * what the client sends and what it hands back. A typical test routes a canned reply to a
 * provider's path, builds settings whose address leads to that server, makes the call, then
 * compares the answer or the exact error text and inspects the recorded request. Failing calls
 * mostly go through one helper that also checks that the API key is absent from the message. The
 * groups cover successful replies, service errors, transport failures, checks made before sending,
 * and how settings choose address, model and headers.
 */
#include "core/ai/llm_client.h"

#include "core/http/http_session.h"
#include "core/util/utf8.h"
#include "loopback_server.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace mireldev;
using testsupport::fixture_text;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

namespace {
// A distinctive key: no message on any path may contain it.
const std::string KEY = "sk-SECRET-4d9f1c7e-never-show-me";

// Points the hosts at the one loopback server. The ollama_office entry carries /v1 itself, while
// the others are bare hosts to which the provider's own path is added, such as /openai/v1 for
// Groq. The keys are host names, not provider names: "google" is reached through google_gemini.
Json hosts_for(const LoopbackServer& server) {
    const std::string base = server.base_url();
    return Json{{"anthropic", base}, {"openai", base},     {"google_gemini", base},
                {"groq", base},      {"openrouter", base}, {"ollama_office", base + "/v1"}};
}

// Settings as the Settings tab builds them: the base address is the
// registry's (with the test hosts) unless one is given.
LlmSettings settings(const std::string& provider, const std::string& key, const LoopbackServer& server,
                     const std::string& model = "") {
    LlmSettings s;
    s.provider = provider;
    s.api_key = key;
    s.model = model;
    // Storing the resolved address here lets later calls reach the test server even when they pass
    // no hosts to call_llm. Anthropic is the exception: it ignores this field, so its calls must
    // pass hosts_for(server) as well.
    s.base_url = provider_spec(provider, hosts_for(server)).base_url;
    return s;
}

// Runs the call and returns the text of the LlmError it must throw. Another exception type, or no
// exception, is recorded as a test failure and gives an empty string, so the caller's own
// comparison still runs. ADD_FAILURE is used because the fatal ASSERT macros can't be used in a
// function that returns a value.
std::string llm_error(const std::function<void()>& call) {
    try {
        call();
    } catch (const LlmError& e) {
        // Handlers are tried in order, so the specific type has to stand before std::exception.
        // The key check sits here so that tests using this helper get it without asking.
        std::string message = e.what();
        EXPECT_EQ(message.find(KEY), std::string::npos) << message;
        return message;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not an LlmError: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no LlmError thrown";
    return {};
}

// Fields not set here keep the defaults of Reply; the stall and trickle tests change delay, stall
// or trickle on the result afterwards.
Reply body_reply(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Reply fixture_reply(int status, const std::string& fixture) { return body_reply(status, fixture_text(fixture)); }

const std::string SYSTEM = "You write grant proposals.";
const std::string PROMPT = "Draft a letter of inquiry for a food pantry.";

// The complete body expected from an OpenAI-style call. max_tokens is fixed at 2000, so it fits
// only calls that pass 2000 or leave the limit at its default. Comparing whole objects also
// catches a field that should not be there.
Json openai_body(const std::string& model) {
    return Json{{"model", model},
                {"max_tokens", 2000},
                {"messages", Json::array({Json{{"role", "system"}, {"content", SYSTEM}},
                                          Json{{"role", "user"}, {"content", PROMPT}}})}};
}

// ---- success through every provider, with the request checked ----

struct SuccessCase {
    const char* provider;
    // Empty means that no key is configured. The table takes the other values from KEY.c_str(),
    // which stays valid because KEY is constant and lives as long as the program.
    const char* key;
    const char* path;  // where the request must go
    const char* fixture;
    // The expected answer. An empty string tells the test to read it from
    // choices[0].message.content of the fixture, so it can be used only with OpenAI-shaped
    // fixtures.
    const char* text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// SuccessCase. It names the case in test output in place of a raw byte dump.
void PrintTo(const SuccessCase& c, std::ostream* os) { *os << c.provider << " " << c.fixture; }

class LlmSuccess : public ::testing::TestWithParam<SuccessCase> {};

TEST_P(LlmSuccess, SendsExactlyTheProtocolAndReadsTheReply) {
    const SuccessCase& c = GetParam();
    LoopbackServer server;
    server.route("POST", c.path, fixture_reply(200, c.fixture));
    // The session is owned here and lent to the call as a plain pointer, so it must outlive the
    // call. Its presence is what makes the User-Agent check below hold; a call with nullptr sends
    // no such header.
    auto session = new_session();
    const LlmSettings s = settings(c.provider, c.key, server);

    std::string expected = c.text;
    if (expected.empty()) {  // long replies: the fixture's own text, trimmed
        const Json fixture = Json::parse(fixture_text(c.fixture));
        // The client returns the reply without surrounding blanks, so the fixture's text has to be
        // trimmed the same way before comparing.
        expected = trim(fixture.at("choices").at(0).at("message").at("content").get<std::string>());
    }
    EXPECT_EQ(call_llm(s, SYSTEM, PROMPT, session.get(), 2000, hosts_for(server)), expected);

    // A fatal check, since the assertions below read the last request and mean nothing if none
    // arrived. It also rules out a second, hidden request.
    ASSERT_EQ(server.request_count(), 1u);
    const RecordedRequest req = server.last_request();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, c.path);
    EXPECT_TRUE(req.params.empty()) << "nothing travels in the query";
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("User-Agent"), user_agent()) << "the session's shared headers are sent";
    const Json body = Json::parse(req.body);
    EXPECT_FALSE(body.contains("temperature"));
    EXPECT_FALSE(body.contains("stream"));

    // Looked up without the test hosts, because only the kind and the default model are used here
    // and not the address.
    const ProviderSpec spec = provider_spec(c.provider);
    const std::string key = c.key;
    // The three protocols differ in where the key and the system text travel, so each branch
    // checks its own key header, that another protocol's header is absent, and the entire body.
    switch (spec.kind) {
        case ProviderKind::anthropic:
            EXPECT_EQ(req.header("x-api-key"), KEY);
            EXPECT_EQ(req.header("anthropic-version"), "2023-06-01");
            EXPECT_FALSE(req.headers.count("Authorization"));
            // The settings leave the model empty, so this is the default model. The system text is
            // a top-level field here, not a message with the role "system".
            EXPECT_EQ(body, (Json{{"model", "claude-sonnet-5"},
                                  {"max_tokens", 2000},
                                  {"system", SYSTEM},
                                  {"messages", Json::array({Json{{"role", "user"}, {"content", PROMPT}}})}}));
            break;
        case ProviderKind::gemini:
            EXPECT_EQ(req.header("x-goog-api-key"), KEY);
            EXPECT_FALSE(req.headers.count("Authorization"));
            // The body holds no model: for Gemini it is part of the path, which was compared
            // above.
            EXPECT_EQ(body,
                      (Json{{"systemInstruction", Json{{"parts", Json::array({Json{{"text", SYSTEM}}})}}},
                            {"contents",
                             Json::array({Json{{"role", "user"}, {"parts", Json::array({Json{{"text", PROMPT}}})}}})},
                            {"generationConfig", Json{{"maxOutputTokens", 2000}}}}));
            break;
        case ProviderKind::openai:
            // Taken by the Ollama case that has no key: the header must be missing altogether, not
            // sent as a bare "Bearer ".
            if (key.empty()) {
                EXPECT_FALSE(req.headers.count("Authorization"));
            } else {
                EXPECT_EQ(req.header("Authorization"), "Bearer " + key);
            }
            EXPECT_FALSE(req.headers.count("x-api-key"));
            EXPECT_EQ(body, openai_body(spec.default_model));
            break;
    }
}

// Ollama appears twice, without and with a key, to reach both sides of the Authorization check.
// The paths show how the bases differ: /v1 for OpenAI and Ollama, /openai/v1 for Groq, /api/v1 for
// OpenRouter.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, LlmSuccess,
    ::testing::Values(
        SuccessCase{"ollama", "", "/v1/chat/completions", "ollama/pai-v1-chat-ollama-cloud-prompted-output.json",
                    "{\"name\":\"Loki\",\"animal\":\"cat\",\"age\":3}"},
        SuccessCase{"ollama", KEY.c_str(), "/v1/chat/completions", "ollama/pai-v1-chat-local-qwen3-json-schema.json",
                    "{ \"city\": \"Paris\", \"country\": \"France\" }"},
        SuccessCase{"groq", KEY.c_str(), "/openai/v1/chat/completions", "groq/genai-chat-success-llama3-8b.json", ""},
        SuccessCase{"openrouter", KEY.c_str(), "/api/v1/chat/completions", "openrouter/pai-chat-success.json", ""},
        SuccessCase{"openai", KEY.c_str(), "/v1/chat/completions", "openai/pai-chat-success-gpt-4o-mini.json", ""},
        SuccessCase{"anthropic", KEY.c_str(), "/v1/messages", "anthropic/genai-messages-success-hello-2024.json",
                    "Hello!"},
        SuccessCase{"google", KEY.c_str(), "/v1beta/models/gemini-2.0-flash:generateContent",
                    "gemini/genai-generatecontent-success-hello.json", "Hello there!"}));

// Reasoning models served locally put their thinking before the answer.
TEST(LlmReasoning, OnlyTheAnswerIsReturned) {
    const std::string thinking = "<think>\nThe user wants a letter of inquiry. Keep it short.\n</think>\n\n";
    // The line break and the square brackets must survive: only the think block and the blank
    // lines after it are to go, not anything that merely looks like markup.
    const std::string answer = "Dear funder,\nWe ask for [amount].";
    struct Case {
        const char* provider;
        const char* path;
        Json body;
    };
    // One case for each protocol, because the answer text sits in a different place in each reply:
    // choices[0].message.content, content[0].text, and candidates[0].content.parts[0].text.
    for (const Case& c : {
             Case{"ollama", "/v1/chat/completions",
                  Json{{"choices",
                        Json::array({Json{{"index", 0},
                                          {"finish_reason", "stop"},
                                          {"message", {{"role", "assistant"}, {"content", thinking + answer}}}}})}}},
             Case{"anthropic", "/v1/messages",
                  Json{{"content", Json::array({Json{{"type", "text"}, {"text", thinking + answer}}})}}},
             Case{"google", "/v1beta/models/gemini-2.0-flash:generateContent",
                  Json{{"candidates",
                        Json::array(
                            {Json{{"content", {{"parts", Json::array({Json{{"text", thinking + answer}}})}}}}})}}},
         }) {
        // Adds the provider to the output of a failing check, which would otherwise not tell the
        // loop's rounds apart.
        SCOPED_TRACE(c.provider);
        LoopbackServer server;
        server.route("POST", c.path, body_reply(200, c.body.dump()));
        const LlmSettings s = settings(c.provider, KEY, server);
        EXPECT_EQ(call_llm(s, SYSTEM, PROMPT, nullptr, 2000, hosts_for(server)), answer);
    }
}

// ---- failures from the service, in the user's words, never with the key ----

struct FailureCase {
    const char* provider;
    const char* path;
    int status;
    const char* fixture;  // or a literal body when it does not name a file
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.provider << " " << c.status << " " << c.fixture; }

class LlmFailure : public ::testing::TestWithParam<FailureCase> {};

// Compares the whole message, so a changed word fails. 401 and 429 get fixed wording that drops
// the service's own text, whereas statuses such as 503 or 529 show it after the number.
TEST_P(LlmFailure, WordsItForTheUser) {
    const FailureCase& c = GetParam();
    LoopbackServer server;
    const std::string fixture = c.fixture;
    // A literal body must therefore not contain ".json", or it would be looked up as a fixture.
    const bool is_file = fixture.find(".json") != std::string::npos;
    server.route("POST", c.path, is_file ? fixture_reply(c.status, fixture) : body_reply(c.status, fixture));
    // std::string makes this a comparison of text; two char pointers would be compared by address.
    // The custom provider has no default model, so it is given one for the 404 message to name.
    const LlmSettings s = settings(c.provider, KEY, server, c.provider == std::string("custom") ? "llama3" : "");
    LlmSettings with_base = s;
    // Fills in the address for an entry that has none of its own, as with custom. The trailing
    // slash is deliberate: the request still has to arrive at /v1/chat/completions.
    if (with_base.base_url.empty()) with_base.base_url = server.base_url() + "/v1/";
    const std::string message =
        llm_error([&] { call_llm(with_base, SYSTEM, PROMPT, nullptr, 500, hosts_for(server)); });
    EXPECT_EQ(message, c.message);
    // This holds for 429, 503 and 529 too, the statuses for which a client might be expected to
    // try again.
    EXPECT_EQ(server.request_count(), 1u) << "no retry";
}

// Status 200 can still be a failure, in two ways. A well-formed reply with no text, such as
// {"choices":[]} or only a tool_use block, is "empty"; a reply that isn't JSON or has the wrong
// type in a place, such as "candidates":"none", is an "unexpected response format". The 404
// wording also varies: OpenAI-style services name the configured model, while Anthropic and Gemini
// pass on the service's text. Gemini treats 400 like 403, as a problem with the key, but OpenAI
// shows the detail of a 400.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, LlmFailure,
    ::testing::Values(
        // Anthropic
        FailureCase{"anthropic", "/v1/messages", 401, "anthropic/issue-401-authentication-error.json",
                    "Anthropic rejected the API key (401). Check it in Settings."},
        FailureCase{"anthropic", "/v1/messages", 429, "anthropic/issue-429-rate-limit-reformatted-org-redacted.json",
                    "Rate limited by Anthropic (429). Try again shortly."},
        FailureCase{"anthropic", "/v1/messages", 404, "anthropic/pai-messages-404-not-found.json",
                    "Anthropic error 404: model: claude-sonet-4-5"},
        FailureCase{"anthropic", "/v1/messages", 529, "anthropic/issue-529-overloaded.json",
                    "Anthropic error 529: Overloaded"},
        FailureCase{"anthropic", "/v1/messages", 200, R"({"content":[{"type":"tool_use","id":"x","input":{}}]})",
                    "Anthropic returned an empty response."},
        // OpenAI-compatible servers
        FailureCase{"openai", "/v1/chat/completions", 401, "openai/issue-401-invalid-api-key.json",
                    "OpenAI rejected the API key (401). Check it in Settings."},
        FailureCase{"groq", "/openai/v1/chat/completions", 401, "groq/issue-401-invalid-api-key.json",
                    "Groq rejected the API key (401). Check it in Settings."},
        FailureCase{"openrouter", "/api/v1/chat/completions", 401, "openrouter/issue-401-no-auth-credentials.json",
                    "OpenRouter rejected the API key (401). Check it in Settings."},
        FailureCase{"openai", "/v1/chat/completions", 404, "openai/pai-chat-404-model-not-found.json",
                    "OpenAI has no model 'gpt-4o-mini' (404). Pick or type a valid model name in Settings."},
        FailureCase{"groq", "/openai/v1/chat/completions", 404, "groq/pai-chat-404-model-not-found.json",
                    "Groq has no model 'llama-3.3-70b-versatile' (404). Pick or type a valid model name in Settings."},
        FailureCase{"ollama", "/v1/chat/completions", 404, "ollama/qimen-v1-chat-404-model-not-found.json",
                    "Ollama has no model 'llama3.1:8b' (404). Pick or type a valid model name in Settings."},
        FailureCase{"custom", "/v1/chat/completions", 404, "ollama/qimen-v1-chat-404-model-not-found.json",
                    "Custom has no model 'llama3' (404). Pick or type a valid model name in Settings."},
        FailureCase{"openai", "/v1/chat/completions", 429,
                    "openai/issue-429-insufficient-quota-2023-12-reformatted.json",
                    "Rate limited by OpenAI (429). Try again shortly."},
        FailureCase{"openrouter", "/api/v1/chat/completions", 429, "openrouter/pai-chat-429-upstream-rate-limited.json",
                    "Rate limited by OpenRouter (429). Try again shortly."},
        FailureCase{"openai", "/v1/chat/completions", 400, "openai/pai-chat-400-unsupported-value.json",
                    "OpenAI error 400: Unsupported value: 'messages[0].role' does not support 'system' with this "
                    "model."},
        FailureCase{"openai", "/v1/chat/completions", 200, "openai/genai-chat-success-tool-calls-content-null.json",
                    "OpenAI returned an unexpected response format."},
        FailureCase{"groq", "/openai/v1/chat/completions", 200, "<html>gateway</html>",
                    "Groq returned an unexpected response format."},
        FailureCase{"ollama", "/v1/chat/completions", 200, R"({"choices":[]})", "Ollama returned an empty response."},
        FailureCase{"ollama", "/v1/chat/completions", 503, "Service Unavailable",
                    "Ollama error 503: Service Unavailable"},
        // Gemini
        FailureCase{"google", "/v1beta/models/gemini-2.0-flash:generateContent", 400,
                    "gemini/issue-400-api-key-invalid.json",
                    "Google Gemini rejected the request/key (400). Check the API key in Settings."},
        FailureCase{"google", "/v1beta/models/gemini-2.0-flash:generateContent", 403,
                    "gemini/issue-403-api-key-service-blocked.json",
                    "Google Gemini rejected the request/key (403). Check the API key in Settings."},
        FailureCase{"google", "/v1beta/models/gemini-2.0-flash:generateContent", 403,
                    "gemini/issue-403-caller-no-permission.json",
                    "Google Gemini rejected the request/key (403). Check the API key in Settings."},
        FailureCase{"google", "/v1beta/models/gemini-2.0-flash:generateContent", 429,
                    "gemini/issue-429-resource-exhausted-minimal.json",
                    "Rate limited by Google Gemini (429). Try again shortly."},
        FailureCase{"google", "/v1beta/models/gemini-2.0-flash:generateContent", 404,
                    "gemini/pai-generatecontent-404-model-not-found.json",
                    "Google Gemini error 404: models/gemini-3.6-flahs is not found for API version v1beta, or is not "
                    "supported for generateContent. Call ModelService.ListModels to see the list of available models "
                    "and their supported methods."},
        FailureCase{"google", "/v1beta/models/gemini-2.0-flash:generateContent", 200,
                    "gemini/issue-200-prompt-blocked-prohibited-content-no-candidates-reformatted.json",
                    "Google Gemini returned an empty response (it may have blocked the content)."},
        FailureCase{"google", "/v1beta/models/gemini-2.0-flash:generateContent", 200,
                    "gemini/pai-generatecontent-blocked-safety-no-parts.json",
                    "Google Gemini returned an empty response (it may have blocked the content)."},
        FailureCase{"google", "/v1beta/models/gemini-2.0-flash:generateContent", 200, R"({"candidates":"none"})",
                    "Google Gemini returned an unexpected response format."}));

// A server that echoes the key back in its error text does not get it shown.
TEST(LlmFailureDetail, EchoedKeyIsHidden) {
    LoopbackServer server;
    // Three ways for the key to come back: inside a JSON error message, in a 200 reply that can't
    // be parsed, and in a plain-text error body.
    server.route("POST", "/openai/v1/chat/completions",
                 body_reply(400, R"({"error":{"message":"Key )" + KEY + R"( is not valid here"}})"));
    server.route("POST", "/v1/messages", body_reply(200, "<html>" + KEY + "</html>"));
    server.route("POST", "/v1beta/models/gemini-2.0-flash:generateContent", body_reply(500, "bad " + KEY));
    EXPECT_EQ(llm_error([&] { call_llm(settings("groq", KEY, server), SYSTEM, PROMPT, nullptr); }),
              "Groq error 400: Key *** is not valid here");
    // The hosts are passed here but not in the Groq and Google calls, since Anthropic doesn't take
    // its address from the settings. The parser's wording isn't pinned down, so only "parse error"
    // is looked for; llm_error has already checked that the key is absent.
    const std::string reader = llm_error(
        [&] { call_llm(settings("anthropic", KEY, server), SYSTEM, PROMPT, nullptr, 10, hosts_for(server)); });
    EXPECT_NE(reader.find("parse error"), std::string::npos) << reader;
    EXPECT_EQ(llm_error([&] { call_llm(settings("google", KEY, server), SYSTEM, PROMPT, nullptr); }),
              "Google Gemini error 500: bad ***");
}

// A non-JSON error body is cut to 200 characters for the message. A key the
// server echoes anywhere around the cut leaves none of its characters behind:
// masked before the cut, and a tail that starts the key is masked too.
TEST(LlmFailureDetail, KeyEchoedAroundTheCutLeavesNoPart) {
    LoopbackServer server;
    const char* const paths[] = {"/v1/messages", "/v1/chat/completions", "/openai/v1/chat/completions",
                                 "/api/v1/chat/completions", "/v1beta/models/gemini-2.0-flash:generateContent"};
    // The first six characters are enough to recognise a key that was cut off on the right, which
    // a search for the whole key would miss.
    const std::string key_start = KEY.substr(0, 6);
    constexpr std::size_t CUT = 200;
    for (const std::string provider : {"anthropic", "openai", "google", "groq", "openrouter", "ollama", "custom"}) {
        LlmSettings s = settings(provider, KEY, server);
        // hosts_for has no entry for custom, so its address is set by hand.
        if (provider == "custom") s.base_url = server.base_url() + "/v1";
        // KEY has 32 characters, so the position runs from 166 to 202. At 166 the key ends two
        // characters before the cut, from 169 to 199 the cut falls inside it, and from 200 on it
        // starts at or after the cut.
        for (std::size_t at = CUT - KEY.size() - 2; at <= CUT + 2; ++at) {
            const std::string body = std::string(at, 'x') + KEY + std::string(100, 'y');
            // The same body is served on each provider's path, so the loop needn't know which path
            // the current provider uses.
            for (const char* path : paths) server.route("POST", path, body_reply(503, body));
            const std::string message =
                llm_error([&] { call_llm(s, SYSTEM, PROMPT, nullptr, 100, hosts_for(server)); });
            EXPECT_EQ(message.find(key_start), std::string::npos) << provider << " at " << at << ": " << message;
            // Shows that the detail is still reported, so the key isn't being hidden by dropping
            // the body altogether.
            EXPECT_NE(message.find("error 503: xxxx"), std::string::npos) << provider << " at " << at;
            // True for positions 166 to 168, where the key lies wholly before the cut. The mask
            // must then replace exactly the key, leaving its neighbours x and y in place.
            if (at + KEY.size() <= CUT) {
                EXPECT_NE(message.find("x***y"), std::string::npos) << provider << " " << at;
            }
        }
    }
}

// ---- transport failures ----

struct TransportTarget {
    const char* provider;
    const char* prefix;  // the message up to the client's description
};

// Only the Groq message names the address, since that provider goes through the OpenAI-style
// client, whose base address can be set by the user. {base} is filled in when the test runs
// because the port isn't known before.
const TransportTarget TRANSPORT_TARGETS[] = {
    {"anthropic", "Network error contacting Anthropic: "},
    {"groq", "Network error contacting Groq at {base}: "},
    {"google", "Network error contacting Google Gemini: "},
};

// Replaces the 6 characters of "{base}" with the address; a prefix without the placeholder is
// returned unchanged.
std::string expected_prefix(const TransportTarget& t, const std::string& base) {
    std::string prefix = t.prefix;
    const auto at = prefix.find("{base}");
    if (at != std::string::npos) prefix.replace(at, 6, base);
    return prefix;
}

TEST(LlmTransport, RefusedPortIsANetworkError) {
    // No server is started: the test needs a port on which connections are refused.
    const std::string base = "http://127.0.0.1:" + std::to_string(testsupport::refused_port());
    const Json hosts = {{"anthropic", base}, {"groq", base}, {"google_gemini", base}};
    for (const TransportTarget& t : TRANSPORT_TARGETS) {
        LlmSettings s;
        s.provider = t.provider;
        s.api_key = KEY;
        s.base_url = provider_spec(t.provider, hosts).base_url;
        const std::string message = llm_error([&] { call_llm(s, SYSTEM, PROMPT, nullptr, 100, hosts); });
        // The prefix gets s.base_url and not base, because the message shows the resolved address,
        // including the path that the provider adds to the host.
        EXPECT_EQ(message, expected_prefix(t, s.base_url) + "connection refused");
    }
}

void PrintTo(const TransportTarget& t, std::ostream* os) { *os << t.provider; }

class LlmStall : public ::testing::TestWithParam<TransportTarget> {};

// A server that takes the request and never answers, and one that stops in
// the middle of its reply. The caller's shorter read time-out applies.
TEST_P(LlmStall, StalledServerIsANetworkErrorWithinTheCallersTimeOut) {
    const TransportTarget& t = GetParam();
    LoopbackServer server;
    Reply silent = body_reply(200, "{}");
    // Far longer than the limits below, so the reply can't arrive before the client gives up.
    silent.delay = std::chrono::seconds(60);
    Reply halfway = body_reply(200, R"({"choices":[{"message":{"content":"never finished"}}]})");
    // The body is valid JSON, yet it must not be accepted in part: the call has to end as a
    // time-out. Groq gets this reply, and the other two get the silent one.
    halfway.stall = true;
    server.route("POST", "/v1/messages", silent);
    server.route("POST", "/openai/v1/chat/completions", halfway);
    server.route("POST", "/v1beta/models/gemini-2.0-flash:generateContent", silent);
    const LlmTimeouts limit{std::chrono::seconds(2), std::chrono::seconds(1)};
    const LlmSettings s = settings(t.provider, KEY, server);
    const std::string message = llm_error([&] { call_llm(s, SYSTEM, PROMPT, nullptr, 100, hosts_for(server), limit); });
    EXPECT_EQ(message, expected_prefix(t, s.base_url) + "timeout");
}

INSTANTIATE_TEST_SUITE_P(Targets, LlmStall, ::testing::ValuesIn(TRANSPORT_TARGETS));

class LlmTrickle : public ::testing::TestWithParam<TransportTarget> {};

// A server that sends a byte every 300 ms never trips the per-wait read
// time-out; the whole call's deadline ends it (shortened here, as a caller
// such as the assistant shortens it).
TEST_P(LlmTrickle, TricklingServerIsANetworkErrorAtTheDeadline) {
    const TransportTarget& t = GetParam();
    LoopbackServer server;
    // Leading blanks are legal in JSON, so nothing is wrong with the reply except its pace. 200
    // blanks and 14 characters make 214 bytes, which at 300 ms each would take about 64 seconds.
    Reply trickle = body_reply(200, std::string(200, ' ') + R"({"choices":[]})");
    trickle.trickle = std::chrono::milliseconds(300);
    for (const char* path :
         {"/v1/messages", "/openai/v1/chat/completions", "/v1beta/models/gemini-2.0-flash:generateContent"}) {
        server.route("POST", path, trickle);
    }
    // The third value is the deadline for the whole call. A gap of 300 ms stays well under the
    // one-second limit, so only these 1500 ms can end the call, after about five bytes.
    const LlmTimeouts limit{std::chrono::seconds(2), std::chrono::seconds(1), std::chrono::milliseconds(1500)};
    const LlmSettings s = settings(t.provider, KEY, server);
    const auto start = std::chrono::steady_clock::now();
    const std::string message = llm_error([&] { call_llm(s, SYSTEM, PROMPT, nullptr, 100, hosts_for(server), limit); });
    EXPECT_EQ(message, expected_prefix(t, s.base_url) + "timeout");
    // Leaves ample room above the 1.5 second deadline for a slow machine, while staying far below
    // the 64 seconds of the full reply. steady_clock isn't affected by changes to the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

INSTANTIATE_TEST_SUITE_P(Targets, LlmTrickle, ::testing::ValuesIn(TRANSPORT_TARGETS));

TEST(LlmTransport, AnAddressTheClientCannotUse) {
    LlmSettings s;
    s.provider = "custom";
    s.api_key = KEY;
    s.base_url = "ftp://127.0.0.1:1/v1";
    const std::string message = llm_error([&] { call_llm(s, SYSTEM, PROMPT, nullptr); });
    // rfind with position 0 tests whether the message starts with this text. The rest is the HTTP
    // client's own description and is left open.
    EXPECT_EQ(message.rfind("Network error contacting Custom at ftp://127.0.0.1:1/v1: ", 0), 0u) << message;
}

// ---- checks made before any request ----

TEST(LlmSettingsChecks, RefusedBeforeAnyRequest) {
    // No routes are needed; the server is there to count requests, and the count must still be
    // zero after the last case.
    LoopbackServer server;
    struct Case {
        const char* provider;
        const char* key;
        bool blank_base;
        const char* message;
    };
    // A key made only of blanks, tabs or line breaks counts as missing. Custom can do without a
    // key, so with both key and address blank the message is about the address.
    const Case cases[] = {
        {"google", "", false, "Google Gemini needs an API key. Add one in Settings."},
        {"groq", " \t ", false, "Groq needs an API key. Add one in Settings."},
        {"anthropic", "", false, "Anthropic Claude needs an API key. Add one in Settings."},
        {"openrouter", "", false, "OpenRouter needs an API key. Add one in Settings."},
        {"openai", "\n", false, "OpenAI needs an API key. Add one in Settings."},
        {"custom", "", true, "No API base URL set for this provider. Add it in Settings."},
        {"custom", "  ", true, "No API base URL set for this provider. Add it in Settings."},
    };
    for (const Case& c : cases) {
        LlmSettings s = settings(c.provider, c.key, server);
        // Blanks rather than an empty string, to show that the address is trimmed before it is
        // checked.
        if (c.blank_base) s.base_url = "   ";
        EXPECT_EQ(llm_error([&] { call_llm(s, SYSTEM, PROMPT, nullptr, 100, hosts_for(server)); }), c.message)
            << c.provider;
    }
    EXPECT_EQ(server.request_count(), 0u);
}

// ---- what the settings decide ----

Reply openai_ok() { return body_reply(200, fixture_text("groq/pai-chat-success.json")); }

// Default-constructed settings have no provider, address, model or key. The call falls back to the
// Ollama entry, whose address comes from the hosts passed in, and to its default model.
TEST(LlmRouting, NoSettingsAtAllGoToTheOfficeServer) {
    LoopbackServer server;
    server.route("POST", "/v1/chat/completions", openai_ok());
    EXPECT_EQ(call_llm(LlmSettings{}, SYSTEM, PROMPT, nullptr, 2000, hosts_for(server)),
              "The capital of France is Paris.");
    const RecordedRequest req = server.last_request();
    EXPECT_FALSE(req.headers.count("Authorization"));
    EXPECT_FALSE(req.headers.count("User-Agent")) << "no session: no shared headers";
    EXPECT_EQ(Json::parse(req.body), openai_body("llama3.1:8b"));
}

// No hosts are passed, so the request can reach the server only through s.base_url. The model is
// written with blanks around it and the address with a trailing slash, and both must be cleaned up
// before use.
TEST(LlmRouting, UnknownProviderUsesTheDefaultEntryWithTheGivenModelAndAddress) {
    LoopbackServer server;
    server.route("POST", "/custom/v9/chat/completions", openai_ok());
    LlmSettings s;
    s.provider = "mystery";
    s.model = " phi3 ";
    s.base_url = server.base_url() + "/custom/v9/";
    EXPECT_NO_THROW(call_llm(s, SYSTEM, PROMPT, nullptr));
    EXPECT_EQ(Json::parse(server.last_request().body), openai_body("phi3"));
    EXPECT_FALSE(server.last_request().headers.count("Authorization"));
}

// With no model configured, the field is sent as an empty string and not left out. The base ends
// in three slashes, and the path check at the end shows that they are all removed.
TEST(LlmRouting, CustomSendsAnEmptyModelAndABearerOnlyWithAKey) {
    LoopbackServer server;
    server.route("POST", "/v1/chat/completions", openai_ok());
    LlmSettings s;
    s.provider = "custom";
    s.base_url = server.base_url() + "/v1///";
    call_llm(s, SYSTEM, PROMPT, nullptr);
    EXPECT_EQ(Json::parse(server.last_request().body), openai_body(""));
    EXPECT_FALSE(server.last_request().headers.count("Authorization"));
    // The blanks must be stripped before the header is built, or they would end up inside the
    // Bearer value.
    s.api_key = "  " + KEY + " ";
    call_llm(s, SYSTEM, PROMPT, nullptr);
    EXPECT_EQ(server.last_request().header("Authorization"), "Bearer " + KEY);
    EXPECT_EQ(server.last_request().path, "/v1/chat/completions");
}

TEST(LlmRouting, AnthropicIgnoresTheBaseAddressField) {
    LoopbackServer server;
    server.route("POST", "/v1/messages", fixture_reply(200, "anthropic/pai-messages-success-text-and-tool-use.json"));
    LlmSettings s = settings("anthropic", KEY, server, "claude-haiku-4-5");
    // Nothing is expected to answer there, so the call would fail if this address were used. The
    // hosts argument supplies the real one.
    s.base_url = "http://127.0.0.1:1/elsewhere";
    EXPECT_EQ(call_llm(s, SYSTEM, PROMPT, nullptr, 64, hosts_for(server)),
              "I'll help you find the capital city using the available tools.");
    const Json body = Json::parse(server.last_request().body);
    EXPECT_EQ(body.at("model"), "claude-haiku-4-5");
    EXPECT_EQ(body.at("max_tokens"), 64);
}

// The model goes into the path, and the added slash must not produce a double one, or the request
// would miss the route. No hosts are passed, which shows that Gemini, unlike Anthropic, does use
// the address in the settings.
TEST(LlmRouting, GeminiBaseWithTrailingSlashAndOwnModel) {
    LoopbackServer server;
    server.route("POST", "/v1beta/models/gemini-1.5-pro:generateContent",
                 fixture_reply(200, "gemini/pai-generatecontent-success-text.json"));
    LlmSettings s = settings("google", KEY, server, "gemini-1.5-pro");
    s.base_url += "/";
    EXPECT_EQ(call_llm(s, SYSTEM, PROMPT, nullptr, 300), "The capital of France is Paris.");
    const RecordedRequest req = server.last_request();
    EXPECT_TRUE(req.params.empty());
    EXPECT_EQ(req.header("x-goog-api-key"), KEY);
    EXPECT_EQ(Json::parse(req.body).at("generationConfig").at("maxOutputTokens"), 300);
}

// The clients called directly keep their own defaults.
TEST(LlmClients, DirectCallsUseTheirDefaults) {
    LoopbackServer server;
    server.route("POST", "/v1/messages", fixture_reply(200, "anthropic/pai-messages-success-text.json"));
    server.route("POST", "/v1/chat/completions", body_reply(401, "{}"));
    // The empty model selects the client's own default. This function takes the complete endpoint,
    // /v1/messages included, while call_openai_compatible below takes a base and adds
    // /chat/completions itself.
    EXPECT_EQ(call_anthropic(KEY, "", SYSTEM, PROMPT, nullptr, DEFAULT_MAX_TOKENS, server.base_url() + "/v1/messages"),
              "The capital of France is Paris.");
    const Json body = Json::parse(server.last_request().body);
    EXPECT_EQ(body.at("model"), "claude-sonnet-5");
    EXPECT_EQ(body.at("max_tokens"), 2000);
    // Without a service name from the caller, the message says "the AI service" where call_llm
    // would put the provider's name.
    EXPECT_EQ(llm_error([&] { call_openai_compatible(server.base_url() + "/v1", KEY, "m", SYSTEM, PROMPT); }),
              "the AI service rejected the API key (401). Check it in Settings.");
}
}  // namespace
