#pragma once
// Cuts and counts in Unicode code points, never bytes, so a cut never splits
// a character.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

// Number of code points in `text` (invalid bytes count one each).
std::size_t utf8_length(std::string_view text);

// The first `count` code points of `text`.
std::string utf8_left(std::string_view text, std::size_t count);

// Appends code point `c` as UTF-8 (1 to 4 bytes).
void append_utf8(std::string& out, char32_t c);

// `text` with HTML character references decoded: the five XML ones, &nbsp;
// (as a plain space) and numeric ones (&#38; &#x26;). Anything else, and a
// reference to no valid code point, stays as written.
std::string decode_html_entities(std::string_view text);

// True when `text` is well-formed UTF-8.
bool utf8_valid(std::string_view text);

// Lower-cases ASCII letters only; other bytes are kept.
std::string ascii_lower(std::string_view text);

// Lower-cases the letters of the Latin, Greek and Cyrillic alphabets (enough
// to compare names the way a reader would); other code points and invalid
// bytes are kept as they are.
std::string utf8_lower(std::string_view text);

// `text` without leading and trailing blanks (space, tab, CR, LF, FF, VT).
std::string trim(std::string_view text);

// The number written in `text`: trimmed, an optional leading "+", then a
// finite decimal read without regard to the locale; none for anything else.
std::optional<double> parse_decimal(std::string_view text);

// The parts with `separator` between them.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// The parts joined with "\n" between them.
std::string join_lines(const std::vector<std::string>& parts);

// A path as UTF-8 text, whatever the platform: on Windows path::string()
// converts through the ANSI code page and throws for any other letter.
std::string utf8_path(const std::filesystem::path& path);
// The path named by UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace mireldev
