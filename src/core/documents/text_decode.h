#pragma once
// Turning outside bytes into the program's UTF-8 text.
#include <string>
#include <string_view>

namespace mireldev {

// `bytes` as UTF-8 with every ill-formed sequence replaced by U+FFFD (one per
// maximal ill-formed subpart, as the Unicode standard recommends).
std::string utf8_repair(std::string_view bytes);

// Windows-1252 (a superset of ISO-8859-1 for printable text) to UTF-8. Bytes
// that code page leaves undefined map to the C1 control of the same value.
std::string cp1252_to_utf8(std::string_view bytes);

// The UTF-8 form of `text` with characters XML 1.0 cannot hold (most C0
// controls, U+FFFE, U+FFFF) removed; ill-formed bytes become U+FFFD.
std::string xml_safe_text(std::string_view text);

// Number as text with a comma between each group of three digits.
std::string with_thousands(std::size_t value);

}  // namespace mireldev
