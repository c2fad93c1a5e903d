/*
 * Checks and converts text byte by byte so that later code can rely on well-formed UTF-8.
 * utf8_repair and xml_safe_text both walk their input with decode_one, which reports a code point
 * or a marker for a bad sequence, and copy the original bytes of whatever they keep. The other two
 * functions stand apart: one maps a single-byte code page, the other formats a number.
 */
#include "core/documents/text_decode.h"

#include "core/util/utf8.h"

#include <array>
#include <cstdint>

namespace mireldev {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes one sequence at `i`. Returns the number of bytes consumed and sets
// `cp`; on an ill-formed sequence `cp` is 0xFFFFFFFF and the count is the
// maximal subpart to replace (at least 1).
std::size_t decode_one(std::string_view s, std::size_t i, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    cp = 0xFFFFFFFF;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    std::uint32_t value = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        value = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        value = b0 & 0x0Fu;
        // The narrowed second byte rejects overlong forms: after 0xE0, anything below 0xA0 would
        // encode a value under 0x800. The 0xF4 limit below likewise stops at U+10FFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        value = b0 & 0x07u;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        if (i + k >= s.size()) return k;
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char min = k == 1 ? lo : 0x80;
        const unsigned char max = k == 1 ? hi : 0xBF;
        // The offending byte is not consumed: for E2 82 41 this returns 2, and the next call reads
        // 41 as 'A'.
        if (b < min || b > max) return k;
        // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (b & 0x3Fu);
    }
    cp = value;
    return k;
}

bool xml_allowed(std::uint32_t cp) {
    if (cp == 0x9 || cp == 0xA || cp == 0xD) return true;
    if (cp < 0x20) return false;
    return cp != 0xFFFE && cp != 0xFFFF;
}
}  // namespace

std::string utf8_repair(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint32_t cp = 0;
        const std::size_t n = decode_one(bytes, i, cp);
        if (cp == 0xFFFFFFFF) {
            out += kReplacement;
        } else {
            out.append(bytes.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string cp1252_to_utf8(std::string_view bytes) {
    static constexpr std::array<std::uint16_t, 32> kHigh{
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0) {
            append_utf8(out, kHigh[b - 0x80]);
        } else {
            // Outside 0x80 to 0x9F the byte value is already the code point.
            append_utf8(out, b);
        }
    }
    return out;
}

std::string xml_safe_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t n = decode_one(text, i, cp);
        if (cp == 0xFFFFFFFF) {
            out += kReplacement;
        } else if (xml_allowed(cp)) {
            // A disallowed character is skipped without a replacement mark, unlike ill-formed
            // bytes.
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string with_thousands(std::size_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and the 5, giving 1,234,567.
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace mireldev
