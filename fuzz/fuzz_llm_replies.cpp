// fuzz-seeds: anthropic openai gemini groq openrouter ollama
// The three wire protocols' reply and error readers. A key the body echoes
// must never reach an error message, whole or cut.
#include "core/ai/llm_wire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
constexpr const char* KEY = "sk-fuzzKEY-0123456789abcdef";

// The whole key nowhere, and no start of it (six characters or more) at the
// end, where a cut would leave it.
void check_masked(const std::string& message) {
    const std::string key = KEY;
    if (message.find(key) != std::string::npos) std::abort();
    for (std::size_t n = 6; n < key.size() && n <= message.size(); ++n) {
        if (message.compare(message.size() - n, n, key, 0, n) == 0) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    using namespace mireldev;
    // The first byte picks the protocol and the status; the rest is the body,
    // and a 0x01 byte in it stands for the key, echoed by the server.
    const auto kinds = {ProviderKind::anthropic, ProviderKind::openai, ProviderKind::gemini};
    LlmTarget target;
    target.kind = *(kinds.begin() + data[0] % 3);
    target.label = "Groq";
    target.base_url = "https://api.example.invalid/v1";
    target.model = "m";
    target.key = KEY;
    std::string body;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0x01) {
            body += KEY;
        } else {
            body += static_cast<char>(data[i]);
        }
    }
    try {
        (void)reply_text(target, body);  // a reply's own text is the model's, shown as it is
    } catch (const LlmError& e) {
        check_masked(e.what());
    }
    const int statuses[] = {400, 401, 403, 404, 429, 500, 503};
    check_masked(status_message(target, statuses[(data[0] / 3) % 7], body));
    check_masked(network_message(target, body));
    return 0;
}
