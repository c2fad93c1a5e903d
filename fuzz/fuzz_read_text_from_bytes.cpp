// fuzz-seeds: grantsgov
// Downloaded funder documents: PDF, Word or text, chosen by the first byte.
#include "core/documents/document_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view suffixes[] = {".pdf", ".docx", ".txt"};
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)mireldev::read_text_from_bytes(bytes, suffixes[data[0] % 3]);
    return 0;
}
