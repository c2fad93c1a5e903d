/*
 * Common steps the source functions use between receiving a reply and building rows. A body goes
 * through parse_body first, then member and value_text pull out single fields: an absent value is
 * an ordinary result, while a value of the wrong kind is thrown as WrongKind for the caller's row
 * loop to catch. Outcome lines pass through emit, so callers need not check for an empty log
 * function.
 */
#include "core/sources/source_support.h"

#include <array>
#include <utility>

namespace mireldev::source_detail {

RequestOptions request_options() {
    RequestOptions opts;
    opts.max_response_bytes = SOURCE_MAX_RESPONSE_BYTES;
    return opts;
}

void emit(const LogFn& log, const std::string& line) {
    if (log) log(line);
}

void log_transport_failure(const LogFn& log, std::string_view prefix, const HttpError& error) {
    const bool timed_out = error.kind() == HttpErrorKind::timeout || error.kind() == HttpErrorKind::connect_timeout;
    if (timed_out) {
        emit(log, std::string(prefix) + ": timed out.");
    } else {
        emit(log, std::string(prefix) + ": unavailable (" + error.short_name() + ").");
    }
}

const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) throw WrongKind();
    const auto it = obj.find(key);
    // A JSON null counts as absent, so callers need one test for both. The returned pointer refers
    // into `obj` and must not outlive it.
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> value_text(const Json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // Tested before the signed kind: an unsigned number also answers true to is_number_integer,
    // and one above the int64_t range would then come out wrong.
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
    if (value->is_number_float()) return value->dump();
    throw WrongKind();
}

std::optional<std::string> field_text(const Json& obj, std::string_view key) { return value_text(member(obj, key)); }

ParsedBody parse_body(std::string_view body, Json& out) {
    JsonRead read = read_json(body);
    switch (read.status) {
        case JsonReadStatus::ok: out = std::move(read.value); return ParsedBody::json;
        case JsonReadStatus::too_deep: return ParsedBody::too_deep;
        case JsonReadStatus::not_json: break;
    }
    // `out` is assigned only on success; here it still holds what the caller passed in.
    return ParsedBody::not_json;
}

std::string trim_text(std::string_view text) {
    // ASCII blanks plus NO-BREAK SPACE, the typographic spaces and the
    // ideographic space, as UTF-8.
    static constexpr std::array<std::string_view, 19> unicode_spaces{
        "\xC2\xA0",     "\xC2\x85",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
        "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    constexpr std::string_view ascii = " \t\r\n\f\v";
    auto strip_front = [&](std::string_view& t) {
        if (!t.empty() && ascii.find(t.front()) != std::string_view::npos) {
            t.remove_prefix(1);
            return true;
        }
        for (const auto sp : unicode_spaces) {
            if (t.substr(0, sp.size()) == sp) {
                t.remove_prefix(sp.size());
                return true;
            }
        }
        return false;
    };
    auto strip_back = [&](std::string_view& t) {
        if (!t.empty() && ascii.find(t.back()) != std::string_view::npos) {
            t.remove_suffix(1);
            return true;
        }
        for (const auto sp : unicode_spaces) {
            // The size test comes first: with a shorter text the subtraction would wrap around and
            // substr would throw. strip_front starts at 0, where substr just cuts the count to
            // fit.
            if (t.size() >= sp.size() && t.substr(t.size() - sp.size()) == sp) {
                t.remove_suffix(sp.size());
                return true;
            }
        }
        return false;
    };
    // One blank goes per pass, so mixed runs of ASCII and Unicode blanks are removed too.
    while (strip_front(text)) {
    }
    while (strip_back(text)) {
    }
    return std::string(text);
}

}  // namespace mireldev::source_detail
