// fuzz-seeds: anthropic openai gemini groq openrouter ollama
// Model replies read as JSON, and the one JSON reader under them. Whatever
// they accept must be safe to copy and print.
#include "core/ai/extract_json.h"
#include "core/util/json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mireldev::Json extracted = mireldev::extract_json(text);
    const mireldev::Json copy = extracted;
    (void)mireldev::dump_compact(copy);
    const mireldev::JsonRead read = mireldev::read_json(text);
    if (read.ok()) (void)mireldev::dump_document(read.value);
    return 0;
}
