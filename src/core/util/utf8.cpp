/*
 * Walks UTF-8 text one character at a time and offers the small text helpers built on that walk.
 * Counting, cutting and lower-casing take their stride from one stepping routine, which moves on a
 * single byte where a sequence is broken, so damaged input cannot stall a loop or make it read
 * past the end. Validation decodes for itself, because it must also judge the value that the bytes
 * spell. Lower-casing and HTML decoding both produce code points and write them back through the
 * same encoder. No state is shared between calls.
 */
#include "core/util/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace mireldev {

namespace {
// Length of the sequence starting with `lead`, or 1 for a stray byte.
std::size_t seq_len(unsigned char lead) {
    // The high bits of the lead byte give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3
    // and 11110xxx is 4. A continuation byte (10xxxxxx) matches none of these and falls through to
    // 1.
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Bytes to advance from `i`, which must be below text.size(). The result is at least 1, and it is
// more than 1 only when every continuation byte is present. Only the byte pattern is checked here;
// utf8_valid also checks the value.
std::size_t step(std::string_view text, std::size_t i) {
    std::size_t n = seq_len(static_cast<unsigned char>(text[i]));
    // A sequence cut off by the end of the text counts as a single byte; without this test the
    // loop below would read past the end.
    if (i + n > text.size()) return 1;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    }
    return n;
}
}  // namespace

// Each continuation byte carries six bits under the marker 10, and the lead byte takes what is
// left. U+2192, for example, becomes E2 86 92. The range of `c` is not checked, so the caller must
// pass a real code point.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<double> parse_decimal(std::string_view text) {
    std::string s = trim(text);
    // std::from_chars takes a leading "-" but no leading "+", so the plus has to go first.
    if (!s.empty() && s.front() == '+') s.erase(0, 1);
    if (s.empty()) return std::nullopt;
    double v = 0.0;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, v);
    // Reading must use up the whole text, so "12 km" gives none and not 12. The isfinite test is
    // needed because from_chars also accepts "inf" and "nan".
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += step(text, i)) ++count;
    return count;
}

std::string utf8_left(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    // `n` counts characters while `i` counts bytes: for "né" and a count of 2, `i` ends at 3. A
    // count beyond the length returns the whole text.
    for (std::size_t n = 0; n < count && i < text.size(); ++n) i += step(text, i);
    return std::string(text.substr(0, i));
}

bool utf8_valid(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = seq_len(c);
        // seq_len also answers 1 for a stray byte, so a length of 1 is right only for ASCII.
        if (n == 1 && c >= 0x80) return false;
        if (i + n > text.size()) return false;
        // Strips the length marker from the lead byte, leaving 5, 4 or 3 payload bits to which the
        // loop adds six at a time.
        unsigned cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (std::size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            // C0 AF, for example, has a correct byte pattern but spells 0x2F, which fits in one
            // byte.
            return false;
        }
        i += n;
    }
    return true;
}

// Works byte by byte without harming UTF-8, since the bytes of a multi-byte character are all 0x80
// or above and so never fall within A to Z.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

namespace {
char32_t lower_code_point(char32_t c) {
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
    // U+00D7 is the multiplication sign, sitting among the capitals, and has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // Latin Extended-A pairs capitals with the small letter that follows them;
    // the pairs start on an even code point except between U+0139 and U+0148
    // and from U+0179.
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return c % 2 == 0 ? c + 1 : c;
    }
    // Here the capital is the odd one of the pair: U+0139 becomes U+013A, and U+013A stays.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 1 ? c + 1 : c;
    // The small form of this capital lies back in Latin-1, outside the pairing of its neighbours.
    if (c == 0x178) return 0xFF;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    // U+03A2 is an unassigned gap in the run of Greek capitals.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // U+04C0 to U+04CF are left out because their pairs do not start on even code points, so the
    // parity rule would join the wrong letters.
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F) ||
        (c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) {
        return c % 2 == 0 ? c + 1 : c;
    }
    return c;
}

}  // namespace

std::string utf8_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = step(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        if (n == 1) {
            // ASCII, or a stray byte kept as it is.
            out += lead < 0x80 ? static_cast<char>(lower_code_point(lead)) : text[i];
            ++i;
            continue;
        }
        // step has already confirmed the n - 1 continuation bytes, so they can be read without
        // another check. D0 90 gives 0x10, then 0x410, which is lowered to 0x430 and written as D0
        // B0.
        char32_t cp = n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        append_utf8(out, lower_code_point(cp));
        i += n;
    }
    return out;
}

std::string trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    // Text made only of blanks ends here; past this point `last` is sure to be found and not
    // before `first`.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before every part but the first, so empty parts still keep their
        // place between separators.
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string join_lines(const std::vector<std::string>& parts) { return join(parts, "\n"); }

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

// A path built from char8_t text is read as UTF-8, whereas one built from plain char would be read
// in the platform's own narrow encoding.
std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Makes a single pass and does not look again at what it has written, so "&amp;lt;" becomes "&lt;"
// and not "<".
std::string decode_html_entities(std::string_view text) {
    static constexpr std::pair<std::string_view, std::string_view> NAMED[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t semi = text[i] == '&' ? text.find(';', i + 1) : std::string_view::npos;
        // A reference may hold at most 11 characters between "&" and ";", so a lone "&" is not
        // paired with a semicolon far along in the text.
        if (semi == std::string_view::npos || semi - i > 12) {
            out.push_back(text[i++]);
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            bool ok = !digits.empty();
            for (const char c : digits) {
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                // Testing `code` before the multiplication keeps it within 32 bits: the largest
                // value let through, 0x10FFFF, times 16 plus 15 still fits. The last digit can
                // still push it over the limit, hence the second range test after the loop.
                if (d < 0 || code > 0x10FFFF) {
                    ok = false;
                    break;
                }
                code = code * (hex ? 16U : 10U) + static_cast<std::uint32_t>(d);
            }
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                append_utf8(out, static_cast<char32_t>(code));
                done = true;
            }
        } else {
            for (const auto& [entity, replacement] : NAMED) {
                if (name == entity) {
                    out += replacement;
                    done = true;
                    break;
                }
            }
        }
        if (done) {
            i = semi + 1;
        } else {
            // Only the "&" is copied and scanning resumes right after it, so a real reference
            // inside the rejected stretch is still found: "&x&lt;" becomes "&x<".
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace mireldev
