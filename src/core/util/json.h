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

// Compact form, invalid UTF-8 replaced.
std::string dump_compact(const Json& value);

}  // namespace mireldev
