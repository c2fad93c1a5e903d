#include "core/ai/extract_json.h"

#include "core/util/utf8.h"

#include <optional>
#include <string>
#include <utility>

namespace mireldev {

namespace {
constexpr std::string_view FENCE = "```";

// Copying or printing a JSON value recurses once per level, so a reply nested
// thousands deep would overflow the stack of whoever uses it. No plan or
// ranking comes near this depth.
constexpr std::size_t MAX_DEPTH = 128;

bool nesting_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

std::optional<Json> try_parse(std::string_view text) {
    if (!nesting_within(text, MAX_DEPTH)) return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return std::optional<Json>(std::move(value));
}

// The span from the first `open` to the last `close`, parsed, when the
// opening bracket stands before the closing one.
std::optional<Json> try_span(std::string_view text, char open, char close) {
    const auto first = text.find(open);
    const auto last = text.rfind(close);
    if (first == std::string_view::npos || last == std::string_view::npos || first >= last) return std::nullopt;
    return try_parse(text.substr(first, last - first + 1));
}
}  // namespace

Json extract_json(std::string_view reply) {
    std::string text = trim(reply);
    if (text.empty()) return nullptr;

    if (text.starts_with(FENCE)) {
        text.erase(0, FENCE.size());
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
