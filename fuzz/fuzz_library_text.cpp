// fuzz-seeds: grantsgov propublica
// The text a past proposal or a search box can hold: the heading splitter
// and the query sanitiser must hold up to anything, and the query they give
// FTS5 must be made of quoted plain words only.
#include "core/library/passage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& section : mireldev::split_at_headings(text)) {
        if (section.text.empty() || section.heading.size() > 4 * mireldev::SPLIT_HEADING_MAX_CHARS) std::abort();
        (void)mireldev::guess_section_kind(section.heading);
    }
    const auto words = mireldev::query_words(text);
    if (words.size() > mireldev::QUERY_MAX_WORDS) std::abort();
    for (const auto& w : words) {
        if (w.empty() || w.find('"') != std::string::npos) std::abort();
    }
    (void)mireldev::fts_query(text);
    (void)mireldev::library_question_topic(text);
    return 0;
}
