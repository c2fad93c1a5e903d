/*
 * Gives tolerant access to JSON members, one guarded way to parse text, and two ways to print it.
 * The accessors share member() and fall back to a default on a wrong type. read_json checks for
 * NUL bytes and nesting depth before the parser builds any value, because a deeply nested value is
 * a danger to the stack even after parsing.
 */
#include "core/util/json.h"

namespace mireldev {

namespace {
// Returns a pointer into obj without copying, so it holds only while obj lives and is not changed.
const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end()) return nullptr;
    return &*it;
}
}  // namespace

std::string json_text(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return (v && v->is_string()) ? v->get<std::string>() : std::string{};
}

Json json_object(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return (v && v->is_object()) ? *v : Json::object();
}

Json json_array(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return (v && v->is_array()) ? *v : Json::array();
}

bool json_bool(const Json& obj, std::string_view key, bool fallback) {
    const Json* v = member(obj, key);
    return (v && v->is_boolean()) ? v->get<bool>() : fallback;
}

bool json_nesting_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                // The character after a backslash is passed over, so an escaped quote does not end
                // the string and brackets after it stay uncounted.
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Both bracket kinds share one count and are not matched against each other; this
            // bounds depth and does not check validity. With a limit of 1, [[ fails at the second
            // bracket.
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

JsonRead read_json(std::string_view text) {
    // Starts as not_json with a null value, so the failure paths need to set a status only for
    // too_deep.
    JsonRead out;
    // The parser stops at a NUL as if the text ended there, so a valid
    // document followed by a NUL and garbage would read as whole.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        out.error = "invalid JSON: NUL byte at offset " + std::to_string(nul);
        return out;
    }
    if (!json_nesting_within(text, JSON_MAX_DEPTH)) {
        // Tell a deep JSON text from one that is not JSON at all; accept()
        // checks without building values, so it does not recurse.
        if (Json::accept(text)) {
            out.status = JsonReadStatus::too_deep;
            out.error = "JSON nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels";
        } else {
            out.error = "invalid JSON: nested deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels";
        }
        return out;
    }
    try {
        out.value = Json::parse(text);
        out.status = JsonReadStatus::ok;
    } catch (const Json::exception& e) {
        out.value = nullptr;
        out.error = e.what();
    }
    return out;
}

std::string dump_document(const Json& doc) { return doc.dump(2, ' ', true, Json::error_handler_t::replace); }

// Unlike dump_document, this leaves characters outside ASCII as UTF-8 and adds no line breaks.
std::string dump_compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace mireldev
