/*
 * Finds JSON in a model's reply by stripping a code fence and then parsing ever narrower guesses,
 * of which the first that parses wins.
 */
#include "core/ai/extract_json.h"

#include "core/util/utf8.h"

#include <optional>
#include <string>
#include <utility>

namespace mireldev {

namespace {
constexpr std::string_view FENCE = "```";

// An empty optional means the text did not parse; a literal `null` that parsed is a filled
// optional, so the search stops there.
std::optional<Json> try_parse(std::string_view text) {
    JsonRead read = read_json(text);
    if (!read.ok()) return std::nullopt;
    return std::optional<Json>(std::move(read.value));
}

// The span from the first `open` to the last `close`, parsed, when the
// opening bracket stands before the closing one.
std::optional<Json> try_span(std::string_view text, char open, char close) {
    const auto first = text.find(open);
    const auto last = text.rfind(close);
    // "] then [" has both brackets in the wrong order and is refused before a length is computed.
    if (first == std::string_view::npos || last == std::string_view::npos || first >= last) return std::nullopt;
    return try_parse(text.substr(first, last - first + 1));
}
}  // namespace

Json extract_json(std::string_view reply) {
    std::string text = trim(reply);
    if (text.empty()) return nullptr;

    if (text.starts_with(FENCE)) {
        text.erase(0, FENCE.size());
        // Matches lower case only; another label stays in the text, and the span attempts can
        // still step over it.
        if (text.starts_with("json")) text.erase(0, 4);
        text = trim(text);
    }
    if (text.ends_with(FENCE)) {
        text.erase(text.size() - FENCE.size());
        text = trim(text);
    }

    if (auto whole = try_parse(text)) return std::move(*whole);
    if (auto array = try_span(text, '[', ']')) return std::move(*array);
    if (auto object = try_span(text, '{', '}')) return std::move(*object);
    return nullptr;
}

}  // namespace mireldev
