#pragma once
// The three wire protocols as pure functions: what a request holds, how a
// reply body is read, and how each failure is worded. The clients in
// llm_client.cpp only add the transport.
#include "core/ai/llm_client.h"
#include "core/constants.h"
#include "core/http/http_session.h"

#include <chrono>
#include <string>
#include <string_view>

namespace mireldev {

// Who is being called: everything the messages name, and the key, which
// every message leaves out.
struct LlmTarget {
    ProviderKind kind = ProviderKind::openai;
    std::string label;     // the name in OpenAI-compatible messages
    std::string base_url;  // without trailing slashes
    std::string model;     // as sent
    std::string key;       // trimmed; only ever sent in a header
};

struct LlmRequest {
    std::string url;
    Headers headers;  // Content-Type comes with HttpSession::post_json
    Json body;
    std::chrono::milliseconds connect_timeout{0};
    std::chrono::milliseconds read_timeout{0};
    std::chrono::milliseconds deadline{LLM_REQUEST_DEADLINE};
};

// `url` without its trailing slashes.
std::string without_trailing_slashes(std::string_view url);

// `text` with every occurrence of `secret` replaced by "***", and a tail of
// at least 6 characters that is the start of `secret` (what is left of a key
// when a text was cut) replaced too. Nothing changes when `secret` is empty.
std::string without_secret(std::string text, std::string_view secret);

// Requests; `target.base_url` is the endpoint for the Anthropic kind.
LlmRequest anthropic_request(const LlmTarget& target, std::string_view system, std::string_view prompt, int max_tokens);
LlmRequest openai_request(const LlmTarget& target, std::string_view system, std::string_view prompt, int max_tokens);
LlmRequest gemini_request(const LlmTarget& target, std::string_view system, std::string_view prompt, int max_tokens);

// The reply text of a success body (status below 400), trimmed and not
// empty, without a leading reasoning block (without_reasoning). Every model
// reply is read here. Throws LlmError: an empty reply, or a body that is not
// JSON or not of the expected shape.
std::string reply_text(const LlmTarget& target, const std::string& body);

// `text` without the <think>...</think> block that local reasoning models put
// before their answer (tags in any case, blanks before it allowed), trimmed.
// Unchanged when it does not begin with such a block, when the block never
// closes, or when nothing would be left.
std::string without_reasoning(std::string text);

// The error detail of a failure body: the `message` of its `error` object,
// or (OpenAI-compatible kind) an `error` that is plain text, or the first
// 200 characters of a body that is not JSON, with `secret` masked before
// the cut. Empty when none is found.
std::string error_detail(ProviderKind kind, const std::string& body, std::string_view secret = {});

// The user's message for an HTTP status of 400 or more.
std::string status_message(const LlmTarget& target, int status, const std::string& body);

// The user's message for a transport failure described by `error`.
std::string network_message(const LlmTarget& target, std::string_view error);

}  // namespace mireldev
