// fuzz-seeds: grantsgov propublica
// A passage of any text searched with any words: the ranking and the snippet
// maker walk the tokenizer's offsets into the text, so whatever the text
// holds, a snippet must be a well-formed piece of it with balanced marks.
#include "core/library/library.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

mireldev::Library& library() {
    static const auto lib = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("fuzz-library-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return mireldev::Library::open(dir / "library.sqlite3");
    }();
    return *lib;
}

void check(const mireldev::LibraryHit& hit, std::string_view text) {
    const std::string& s = hit.snippet;
    const auto opens = std::count(s.begin(), s.end(), mireldev::HIGHLIGHT_OPEN[0]);
    const auto closes = std::count(s.begin(), s.end(), mireldev::HIGHLIGHT_CLOSE[0]);
    const auto in_text = std::count(text.begin(), text.end(), mireldev::HIGHLIGHT_OPEN[0]) +
                         std::count(text.begin(), text.end(), mireldev::HIGHLIGHT_CLOSE[0]);
    if (in_text == 0 && opens != closes) std::abort();
    // At most the text, its marks and two ellipses.
    if (s.size() > text.size() + 2 * static_cast<std::size_t>(opens + closes) + 2 * std::string_view("…").size() + 240)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The query is the input's first line; the passage's text the rest.
    const auto nl = input.find('\n');
    const std::string_view query = input.substr(0, std::min<std::size_t>(nl, 200));
    const std::string_view text = nl == std::string_view::npos ? input : input.substr(nl + 1);

    auto& lib = library();
    mireldev::Passage p;
    p.title = std::string(text.substr(0, 40));
    p.text = std::string(text);
    const auto id = lib.add(p);
    for (const std::string_view typed : {query, text.substr(0, 60)}) {
        for (const auto& hit : lib.search(typed)) check(hit, hit.passage.text);
        mireldev::LibraryFilter approved;
        approved.approved_only = true;
        if (!lib.search(typed, approved).empty()) std::abort();  // nothing here is approved
    }
    lib.remove(id);
    return 0;
}
