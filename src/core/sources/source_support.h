#pragma once
// Shared pieces of the source functions: failure lines, tolerant reading of
// reply values, guarded JSON parsing. Internal to the sources.
#include "core/http/http_session.h"
#include "core/sources/grant_row.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace mireldev::source_detail {

// A reply larger than this is refused: the real answers are a few tens of
// kilobytes, and a hostile or broken server must not exhaust memory.
inline constexpr std::size_t SOURCE_MAX_RESPONSE_BYTES = 4u * 1024u * 1024u;

RequestOptions request_options();

void emit(const LogFn& log, const std::string& line);

// "<prefix>: timed out." or "<prefix>: unavailable (<short name>)."
void log_transport_failure(const LogFn& log, std::string_view prefix, const HttpError& error);

// A reply value of a kind the source cannot read; ends the row loop.
struct WrongKind final : std::exception {
    const char* what() const noexcept override { return "reply value of an unexpected kind"; }
};

// The value under `key`; nullptr when absent or null. Throws WrongKind when
// `obj` is not an object.
const Json* member(const Json& obj, std::string_view key);

// Text of a value: text as is, a number in its text form. nullopt for
// nullptr; WrongKind for any other kind.
std::optional<std::string> value_text(const Json* value);
std::optional<std::string> field_text(const Json& obj, std::string_view key);

// A reply body through read_json: too_deep is a JSON reply nested deeper than
// JSON_MAX_DEPTH, which the sources report as an unexpected response.
enum class ParsedBody { json, not_json, too_deep };
ParsedBody parse_body(std::string_view body, Json& out);

// Surrounding white space removed, including the Unicode spaces web pages use.
std::string trim_text(std::string_view text);

}  // namespace mireldev::source_detail
