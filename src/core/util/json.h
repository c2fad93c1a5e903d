#pragma once
// The one JSON type of the program: keys keep their insertion order, which
// the document's file format relies on.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace mireldev {

using Json = nlohmann::ordered_json;

// Text under `key`, or "" when `obj` is not an object, the key is absent, or
// the value is not text (a wrong type counts as absent).
std::string json_text(const Json& obj, std::string_view key);

// The object under `key`, or an empty object when absent or of another type.
Json json_object(const Json& obj, std::string_view key);

// The array under `key`, or an empty array when absent or of another type.
Json json_array(const Json& obj, std::string_view key);

// Boolean under `key`; `fallback` when absent or not a boolean.
bool json_bool(const Json& obj, std::string_view key, bool fallback = false);

// Serialises with two-space indent and \u escapes for everything outside
// ASCII. Invalid UTF-8 in scraped text is replaced rather than thrown on.
std::string dump_document(const Json& doc);

// True when arrays and objects in `text` nest no deeper than `max_depth`,
// counted without parsing (text inside strings is skipped). Parsing or copying
// a value thousands of levels deep would overflow the stack.
bool json_nesting_within(std::string_view text, std::size_t max_depth);

// The deepest nesting of arrays and objects read_json accepts, on every
// platform. Copying, printing or comparing a value recurses once per level:
// 100,000 levels overflow an 8 MB stack and about 10,000 overflow Windows' 1 MB
// main-thread stack. Nothing we read (the document, backups, service and model
// replies, the update feed) comes near this depth.
inline constexpr std::size_t JSON_MAX_DEPTH = 128;

enum class JsonReadStatus { ok, not_json, too_deep };

struct JsonRead {
    JsonReadStatus status = JsonReadStatus::not_json;
    Json value;         // the parsed value when status is ok, else null
    std::string error;  // the parser's message, or the depth limit's, when not ok
    bool ok() const noexcept { return status == JsonReadStatus::ok; }
};

// The one parser for JSON read from disk or from outside. The whole byte
// range must be one JSON text: trailing bytes, a NUL byte included, make it
// not JSON. Nesting deeper than JSON_MAX_DEPTH is refused before any value
// is built (too_deep; a deep text that is not JSON at all is not_json).
// Never throws for any input.
JsonRead read_json(std::string_view text);

// Compact form, invalid UTF-8 replaced.
std::string dump_compact(const Json& value);

}  // namespace mireldev
