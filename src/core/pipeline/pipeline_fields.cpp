/*
 * Reads a deadline and an amount out of free text. read_deadline trims the text and tries the
 * numeric date forms, then the month names; the first form that fits the whole text and gives a
 * real calendar date wins. read_amount takes the first run of digits, commas and dots and ignores
 * the rest. Text that cannot be read gives nullopt for a date and 0 for an amount.
 */
#include "core/pipeline/pipeline_fields.h"

#include "core/util/utf8.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace mireldev {

namespace {

// Interim reader of the five accepted date forms, until the shared parser
// is available in this branch.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Walks a text from left to right. A failed step may already have moved `i`, so an attempt cannot
// resume after a failure and the next date form starts with a new Cursor.
struct Cursor {
    std::string_view s;
    std::size_t i = 0;
    // Fails when another digit follows the longest allowed run, so "123" is not read as 12 where
    // two digits are the limit. The callers ask for at most four digits, which keeps `out` well
    // within int.
    bool number(int min_digits, int max_digits, int& out) {
        int n = 0;
        out = 0;
        while (i < s.size() && is_digit(s[i]) && n < max_digits) {
            out = out * 10 + (s[i] - '0');
            ++i;
            ++n;
        }
        return n >= min_digits && !(i < s.size() && is_digit(s[i]));
    }
    bool literal(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool blanks() {
        const std::size_t start = i;
        while (i < s.size() && is_space(s[i])) ++i;
        return i > start;
    }
    // Collects letters in lower case, which makes month names match in any case. The casts to
    // unsigned char are needed because isalpha and tolower are undefined for negative char values.
    bool word(std::string& out) {
        out.clear();
        while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++])));
        return !out.empty();
    }
    bool done() const { return i == s.size(); }
};

std::optional<std::chrono::year_month_day> make_date(int y, int m, int d) {
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
    // Refuses dates that do not exist, such as 30 February or month 13.
    if (!ymd.ok()) return std::nullopt;
    return ymd;
}

std::optional<std::chrono::year_month_day> numeric(std::string_view t, char sep, bool year_first) {
    Cursor c{t};
    int a = 0, b = 0, y = 0;
    // `a` is the month and `b` the day in both orders: "3/7/2025" and "2025-3-7" are both 7 March.
    if (year_first) {
        if (c.number(4, 4, y) && c.literal(sep) && c.number(1, 2, a) && c.literal(sep) && c.number(1, 2, b) &&
            c.done()) {
            return make_date(y, a, b);
        }
        return std::nullopt;
    }
    if (c.number(1, 2, a) && c.literal(sep) && c.number(1, 2, b) && c.literal(sep) && c.number(4, 4, y) && c.done()) {
        return make_date(y, a, b);
    }
    return std::nullopt;
}

constexpr std::array<std::string_view, 12> MONTHS{"january", "february", "march",     "april",   "may",      "june",
                                                  "july",    "august",   "september", "october", "november", "december"};

std::optional<std::chrono::year_month_day> named(std::string_view t, bool full) {
    Cursor c{t};
    std::string name;
    int d = 0, y = 0;
    if (!(c.word(name) && c.blanks() && c.number(1, 2, d) && c.literal(',') && c.blanks() && c.number(4, 4, y) &&
          c.done())) {
        return std::nullopt;
    }
    for (std::size_t m = 0; m < MONTHS.size(); ++m) {
        // The short form is exactly three letters: "mar" matches in one pass and "march" in the
        // other, while "sept" matches in neither.
        const std::string_view want = full ? MONTHS[m] : MONTHS[m].substr(0, 3);
        if (name == want) return make_date(y, static_cast<int>(m) + 1, d);
    }
    return std::nullopt;
}

std::optional<std::chrono::year_month_day> interim_parse_date(std::string_view text) {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    if (auto d = numeric(t, '/', false)) return d;
    // This form needs four digits first and the next one allows at most two, so a dashed date can
    // fit only one of them.
    if (auto d = numeric(t, '-', true)) return d;
    if (auto d = numeric(t, '-', false)) return d;
    if (auto d = named(t, false)) return d;
    return named(t, true);
}

double interim_parse_amount(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && !(is_digit(text[i]) || text[i] == ',' || text[i] == '.')) ++i;
    // Holds the number without its commas: "$1,250.50 per year" leaves "1250.50".
    std::string run;
    int dots = 0;
    bool digits = false;
    for (; i < text.size() && (is_digit(text[i]) || text[i] == ',' || text[i] == '.'); ++i) {
        if (text[i] == ',') continue;
        if (text[i] == '.') ++dots;
        if (is_digit(text[i])) digits = true;
        run += text[i];
    }
    // A run such as "1.2.3", or one without a digit, counts as no amount.
    if (!digits || dots > 1) return 0.0;
    // from_chars ignores the process locale, which Qt sets from the system.
    double value = 0.0;
    // On overflow from_chars leaves `value` untouched, so the result stays 0.
    std::from_chars(run.data(), run.data() + run.size(), value);
    return value;
}

}  // namespace

std::optional<std::chrono::year_month_day> read_deadline(std::string_view text) { return interim_parse_date(text); }

double read_amount(std::string_view text) { return interim_parse_amount(text); }

}  // namespace mireldev
