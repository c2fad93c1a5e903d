#pragma once
// The language-model clients. Every model request goes through `call_llm`,
// which picks one of three wire protocols from the provider registry. All
// calls block their thread, keep no state, and fail with one `LlmError`
// whose message is worded for the user and never contains the API key.
#include "core/ai/providers.h"
#include "core/util/json.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mireldev {

class HttpSession;

// The one error kind of a failed model call; what() is shown to the user as is.
class LlmError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int DEFAULT_MAX_TOKENS = 2000;
// The label of an OpenAI-compatible server when the caller names none.
inline constexpr std::string_view DEFAULT_LLM_LABEL = "the AI service";

// Time-outs per protocol, sized for long drafts.
inline constexpr std::chrono::milliseconds ANTHROPIC_TIMEOUT{150'000};
inline constexpr std::chrono::milliseconds OPENAI_CONNECT_TIMEOUT{10'000};
inline constexpr std::chrono::milliseconds OPENAI_READ_TIMEOUT{900'000};
inline constexpr std::chrono::milliseconds GEMINI_TIMEOUT{180'000};

// Shorter time-outs a caller imposes on its model calls (the assistant waits
// 5 s to connect, 60 s to read and ASSISTANT_REQUEST_DEADLINE in all). Each
// one that is set replaces the protocol's own when it is shorter; zero leaves
// the protocol's (LLM_REQUEST_DEADLINE for the whole call).
struct LlmTimeouts {
    std::chrono::milliseconds connect{0};
    std::chrono::milliseconds read{0};
    std::chrono::milliseconds total{0};
};

// Sends `system` and `prompt` to the provider of `settings` (LlmSettings{}
// stands for no settings at all: the default provider and its defaults) and
// returns the reply text, trimmed and never empty. `session` may be null (a
// one-off request without shared headers). `service_hosts` is the document's
// `service_hosts` value: it supplies the registry base address when
// `settings.base_url` is empty, and the Anthropic endpoint.
// Throws LlmError, also before any request when a needed key or base
// address is missing.
std::string call_llm(const LlmSettings& settings, std::string_view system, std::string_view prompt,
                     HttpSession* session = nullptr, int max_tokens = DEFAULT_MAX_TOKENS,
                     const Json& service_hosts = Json(), LlmTimeouts limit = {});

// Anthropic Messages API. An empty `model` sends DEFAULT_MODEL. An empty
// `endpoint` is the vendor's default messages endpoint.
std::string call_anthropic(std::string_view key, std::string_view model, std::string_view system,
                           std::string_view prompt, HttpSession* session = nullptr, int max_tokens = DEFAULT_MAX_TOKENS,
                           std::string_view endpoint = {}, LlmTimeouts limit = {});

// OpenAI chat-completions protocol at `base_url` (trailing slashes ignored).
// A Bearer header is sent only when `key` is not empty. `label` names the
// server in messages.
std::string call_openai_compatible(std::string_view base_url, std::string_view key, std::string_view model,
                                   std::string_view system, std::string_view prompt, HttpSession* session = nullptr,
                                   int max_tokens = DEFAULT_MAX_TOKENS, std::string_view label = DEFAULT_LLM_LABEL,
                                   LlmTimeouts limit = {});

// Google Gemini generateContent at `base_url`. The key travels in the
// x-goog-api-key header, never in the address.
std::string call_gemini(std::string_view base_url, std::string_view key, std::string_view model,
                        std::string_view system, std::string_view prompt, HttpSession* session = nullptr,
                        int max_tokens = DEFAULT_MAX_TOKENS, LlmTimeouts limit = {});

}  // namespace mireldev
