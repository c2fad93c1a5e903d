/*
 * Reads dates by trying a fixed list of written forms one after another, and writes them back as
 * text. Each form walks its own Cursor from the start of the trimmed text, collects year, month
 * and day as optional numbers, and hands them to make_date, which alone decides whether they name
 * a real day. A form that does not fit gives nullopt, so parse_date simply moves on to the next.
 */
#include "core/util/dates.h"

#include "core/platform/platform.h"
#include "core/util/utf8.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace mireldev {

namespace chr = std::chrono;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A small cursor over the text for the fixed date forms.
struct Cursor {
    // A view, not a copy: the text it was made from has to outlive the cursor.
    std::string_view s;
    std::size_t i = 0;

    bool at_end() const { return i == s.size(); }
    bool literal(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Between `min` and `max` digits.
    std::optional<int> number(std::size_t min, std::size_t max) {
        // The forms here ask for four digits at most, so the value cannot overflow an int. Digits
        // already read stay consumed when this fails, so a caller has to give up on nullopt rather
        // than try another reading with the same cursor.
        std::size_t n = 0;
        int value = 0;
        while (i < s.size() && n < max && is_digit(s[i])) {
            value = value * 10 + (s[i] - '0');
            ++i;
            ++n;
        }
        if (n < min) return std::nullopt;
        // A longer run of digits is not this form.
        if (i < s.size() && is_digit(s[i])) return std::nullopt;
        return value;
    }
    bool blanks() {
        const std::size_t start = i;
        while (i < s.size() && is_space(s[i])) ++i;
        return i > start;
    }
    std::string word() {
        const std::size_t start = i;
        while (i < s.size() && is_alpha(s[i])) ++i;
        return ascii_lower(s.substr(start, i - start));
    }
};

std::optional<chr::year_month_day> make_date(std::optional<int> y, std::optional<int> m, std::optional<int> d) {
    // Callers may pass on a number that failed to read; it is caught here, before any of the three
    // is dereferenced.
    if (!y || !m || !d || *y < 1) return std::nullopt;
    if (*m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
    const chr::year_month_day date{chr::year(*y), chr::month(static_cast<unsigned>(*m)),
                                   chr::day(static_cast<unsigned>(*d))};
    // The range tests above let 2/30/2026 and 2/29/2026 through; ok() knows the month lengths and
    // leap years and refuses both, while 2/29/2028 passes.
    if (!date.ok()) return std::nullopt;
    return date;
}

// "first/second/year" or "first-second-year" with one separator.
std::optional<chr::year_month_day> month_day_year(std::string_view text, char sep) {
    Cursor c{text};
    const auto m = c.number(1, 2);
    if (!m || !c.literal(sep)) return std::nullopt;
    const auto d = c.number(1, 2);
    if (!d || !c.literal(sep)) return std::nullopt;
    const auto y = c.number(4, 4);
    // Only trailing text is tested here. A missing or short year, as in "3/5/26", is still an
    // empty optional and make_date turns it down.
    if (!c.at_end()) return std::nullopt;
    return make_date(y, m, d);
}

std::optional<chr::year_month_day> year_month_day_form(std::string_view text) {
    Cursor c{text};
    const auto y = c.number(4, 4);
    if (!y || !c.literal('-')) return std::nullopt;
    const auto m = c.number(1, 2);
    if (!m || !c.literal('-')) return std::nullopt;
    const auto d = c.number(1, 2);
    if (!c.at_end()) return std::nullopt;
    return make_date(y, m, d);
}

constexpr std::array<std::string_view, 12> MONTH_NAMES{"january",   "february", "march",    "april",
                                                       "may",       "june",     "july",     "august",
                                                       "september", "october",  "november", "december"};

// "Mar 5, 2026" (abbreviated) or "March 5, 2026" (full name).
std::optional<chr::year_month_day> named_month(std::string_view text, bool abbreviated) {
    Cursor c{text};
    const std::string name = c.word();
    std::optional<int> month;
    for (std::size_t k = 0; k < MONTH_NAMES.size(); ++k) {
        // word() has lower-cased the name, so the table must stay in lower case. "may" is the same
        // in both modes, and "sept" matches in neither.
        const std::string_view candidate = abbreviated ? MONTH_NAMES[k].substr(0, 3) : MONTH_NAMES[k];
        if (name == candidate) month = static_cast<int>(k) + 1;
    }
    if (!month || !c.blanks()) return std::nullopt;
    const auto d = c.number(1, 2);
    if (!d || !c.literal(',') || !c.blanks()) return std::nullopt;
    const auto y = c.number(4, 4);
    if (!c.at_end()) return std::nullopt;
    return make_date(y, month, d);
}

}  // namespace

std::optional<chr::year_month_day> parse_date(std::string_view text) {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    // No text fits two of these forms, so their order does not affect the result: "2026-03-05"
    // fails the month-first form at its third digit, and "03-05-2026" fails the year-first form
    // for having fewer than four.
    if (auto d = month_day_year(t, '/')) return d;
    if (auto d = year_month_day_form(t)) return d;
    if (auto d = month_day_year(t, '-')) return d;
    if (auto d = named_month(t, true)) return d;
    return named_month(t, false);
}

std::optional<chr::year_month_day> parse_date_value(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return parse_date(value.get_ref<const std::string&>());
}

chr::year_month_day local_today() {
    const std::tm tm = platform::local_time(std::time(nullptr));
    // std::tm counts years from 1900 and months from 0, hence the two offsets.
    return chr::year_month_day{chr::year(tm.tm_year + 1900), chr::month(static_cast<unsigned>(tm.tm_mon + 1)),
                               chr::day(static_cast<unsigned>(tm.tm_mday))};
}

std::string iso_date(chr::year_month_day date) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return buf;
}

}  // namespace mireldev
