/*
 * Turns loosely typed grant rows into dates, amounts and scores. win_probability sits on top: it
 * takes a fit from keywords and fit_score, or the row's stored fit when the profile yields no
 * keywords, adds points for source, deadline and profile, then clamps and labels the total.
 * store_win puts that result into the row. The parsers answer unreadable text with an empty
 * optional or 0 instead of throwing, and scoring takes today's date as an argument, so it does not
 * depend on the clock.
 */
#include "core/scoring/scoring.h"

#include "core/platform/platform.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace mireldev {

namespace chr = std::chrono;

// Entries must be lower case and at least three letters long, since keywords compares them with
// lowered words that already passed the length test. Their order does not matter; the search is
// linear.
const std::array<std::string_view, 33> STOPWORDS{
    "all",      "and",      "any",       "are",       "can",        "for",        "has",     "inc",     "not",
    "org",      "our",      "the",       "was",       "you",        "from",       "that",    "this",    "will",
    "with",     "your",     "grant",     "their",     "grants",     "funding",    "program", "project", "support",
    "programs", "services", "community", "nonprofit", "nonprofits", "communities"};

namespace {

// These ASCII tests do not depend on the locale and, unlike the <cctype> functions, accept
// negative char values.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A small cursor over the text for the fixed date forms.
struct Cursor {
    // Only a view, so the text must outlive the cursor.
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
        // Digits may already be consumed when this fails, so each date form starts with a cursor
        // of its own. Callers ask for four digits at most, which keeps the value far inside int.
        // With min and max 4, "20261" stops after 2026, sees a fifth digit and gives nothing.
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
    // At least one blank is required; false means there was none.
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

// Takes optionals so that a form can hand over its last number without testing it first.
std::optional<chr::year_month_day> make_date(std::optional<int> y, std::optional<int> m, std::optional<int> d) {
    if (!y || !m || !d || *y < 1) return std::nullopt;
    if (*m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
    const chr::year_month_day date{chr::year(*y), chr::month(static_cast<unsigned>(*m)),
                                   chr::day(static_cast<unsigned>(*d))};
    // Catches days the month does not have, such as February 30, or February 29 in 2025.
    if (!date.ok()) return std::nullopt;
    return date;
}

// "first/second/year" or "first-second-year" with one separator.
std::optional<chr::year_month_day> month_day_year(std::string_view text, char sep) {
    // The month comes first: "3/5/2026" is March 5. The year needs four digits, so "3/5/26" is
    // refused.
    Cursor c{text};
    const auto m = c.number(1, 2);
    if (!m || !c.literal(sep)) return std::nullopt;
    const auto d = c.number(1, 2);
    if (!d || !c.literal(sep)) return std::nullopt;
    const auto y = c.number(4, 4);
    // Trailing text rejects the whole form instead of being ignored.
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
        // An abbreviation is exactly three letters, so "Sep" matches but "Sept" fits neither way
        // of calling this.
        const std::string_view candidate = abbreviated ? MONTH_NAMES[k].substr(0, 3) : MONTH_NAMES[k];
        if (name == candidate) month = static_cast<int>(k) + 1;
    }
    if (!month || !c.blanks()) return std::nullopt;
    const auto d = c.number(1, 2);
    // The comma and a blank after it are both required: "Mar 5 2026" is not read.
    if (!d || !c.literal(',') || !c.blanks()) return std::nullopt;
    const auto y = c.number(4, 4);
    if (!c.at_end()) return std::nullopt;
    return make_date(y, month, d);
}

std::string number_text(const Json& value) {
    // The unsigned test has to come first, because the JSON library also reports unsigned values
    // as integers, and one above the signed range would come out negative.
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    return value.dump();
}

// A whole number with optional blanks and sign, as the row's "Fit" text
// holds it; 0 for anything else.
double whole_number(std::string_view text) {
    std::string t = trim(text);
    bool negative = false;
    std::size_t i = 0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        i = 1;
    }
    // Empty text or a sign alone holds no number.
    if (i == t.size()) return 0;
    double value = 0;
    for (; i < t.size(); ++i) {
        if (!is_digit(t[i])) return 0;
        // Summing in a double means a very long run of digits loses precision instead of
        // overflowing an integer.
        value = value * 10 + (t[i] - '0');
    }
    return negative ? -value : value;
}

// Accepts the fit as a number or as text: 72.9 is cut to 72 and "72%" gives 72, while "72.5%"
// gives 0 because the text form allows digits only.
double row_fit(const GrantRow& row) {
    if (!row.is_object()) return 0;
    const auto it = row.find("Fit");
    if (it == row.end() || it->is_null()) return 0;
    if (it->is_number()) return std::trunc(it->get<double>());
    if (!it->is_string()) return 0;
    std::string_view text = it->get_ref<const std::string&>();
    while (!text.empty() && text.back() == '%') text.remove_suffix(1);
    return whole_number(text);
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// Tries each form on the trimmed text. No text fits two forms with different results: a leading
// four-digit year fails the month-first form, and "May" means the same short or full. The order
// therefore does not affect the answer.
std::optional<chr::year_month_day> parse_date(std::string_view text) {
    const std::string t = trim(text);
    if (t.empty()) return std::nullopt;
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

// Reads the first unbroken run of digits, commas and dots and ignores the rest. "$5,000 - $10,000"
// gives 5000, because the blank ends the run, and "up to $1,250.50" gives 1250.5.
double parse_amount(std::string_view text) {
    const auto is_run_char = [](char c) { return is_digit(c) || c == ',' || c == '.'; };
    const auto first = std::find_if(text.begin(), text.end(), is_run_char);
    const auto last = std::find_if_not(first, text.end(), is_run_char);
    std::string run;
    for (auto it = first; it != last; ++it) {
        if (*it != ',') run += *it;
    }
    const auto dots = std::count(run.begin(), run.end(), '.');
    const bool has_digit = std::any_of(run.begin(), run.end(), is_digit);
    // More than one dot, as in "1.2.3", is not taken for an amount.
    if (!has_digit || dots > 1) return 0;
    // from_chars ignores the user's locale, unlike strtod under Qt.
    double value = 0;
    const auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value, std::chars_format::fixed);
    // The whole run has to be consumed, and a value too large for a double also gives 0.
    if (ec != std::errc() || ptr != run.data() + run.size() || !std::isfinite(value)) return 0;
    return value;
}

double parse_amount_value(const Json& value) {
    if (value.is_string()) return parse_amount(value.get_ref<const std::string&>());
    if (value.is_number()) return parse_amount(number_text(value));
    return 0;
}

chr::year_month_day local_today() {
    const std::tm tm = platform::local_time(std::time(nullptr));
    // std::tm counts years from 1900 and months from 0.
    return chr::year_month_day{chr::year(tm.tm_year + 1900), chr::month(static_cast<unsigned>(tm.tm_mon + 1)),
                               chr::day(static_cast<unsigned>(tm.tm_mday))};
}

std::string iso_date(chr::year_month_day date) {
    char buf[16];
    // Zero padding gives "2026-03-05", so for four-digit years the texts sort in date order.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return buf;
}

// Collects runs of ASCII letters in lower case. Digits, punctuation and every byte of a non-ASCII
// character end a word: "STEM-based 2026" yields "stem" and "based".
KeywordSet keywords(std::string_view text) {
    KeywordSet out;
    std::string word;
    auto flush = [&] {
        if (word.size() >= 3 && std::find(STOPWORDS.begin(), STOPWORDS.end(), word) == STOPWORDS.end())
            out.insert(word);
        // Cleared whether or not the word was kept, so the next one starts empty.
        word.clear();
    };
    for (const char ch : text) {
        if (ch >= 'a' && ch <= 'z') {
            word += ch;
        } else if (ch >= 'A' && ch <= 'Z') {
            word += static_cast<char>(ch - 'A' + 'a');
        } else {
            flush();
        }
    }
    // The last word has no separator after it to trigger the flush.
    flush();
    return out;
}

int fit_score(const GrantRow& row, const KeywordSet& kw) {
    // Also guards the division below against a count of zero.
    if (kw.empty()) return 0;
    // The blanks between the fields stop a keyword from matching across two of them. Matching is
    // by substring, so the keyword "art" also hits "partners".
    const std::string text =
        ascii_lower(row_text(row, "Title") + " " + row_text(row, "Funder") + " " + row_text(row, "Notes"));
    const auto hits = std::count_if(kw.begin(), kw.end(), [&](const std::string& k) { return contains(text, k); });
    // nearbyint rounds exact halves to the even neighbour.
    return static_cast<int>(std::nearbyint(100.0 * static_cast<double>(hits) / static_cast<double>(kw.size())));
}

// The JSON library finds this function by its name and parameters when a WinResult is converted,
// so both must stay as they are.
void to_json(Json& j, const WinResult& w) {
    j = Json::object();
    j["score"] = w.score;
    j["label"] = w.label;
    j["factors"] = w.factors;
}

WinResult win_probability(const GrantRow& grant, const OrgProfile* profile, chr::year_month_day today) {
    // A null profile acts as an empty one: the fit then comes from the row, and the profile part
    // adds no points.
    static const OrgProfile empty_profile;
    const OrgProfile& p = profile ? *profile : empty_profile;
    WinResult result;
    double points = 0;

    KeywordSet kw = keywords(p.program);
    // A word found in both texts counts once.
    kw.merge(keywords(p.mission));
    const double fit = kw.empty() ? row_fit(grant) : fit_score(grant, kw);
    // A fit of 100 brings 50 points, the largest single share. The wording below tests the fit
    // itself, not the halved value.
    points += fit * 0.5;
    result.factors.emplace_back(fit >= 50 ? "strong program fit" : fit >= 25 ? "moderate fit" : "weak keyword fit");

    const std::string source = ascii_lower(row_text(grant, "Source"));
    const std::string status = ascii_lower(row_text(grant, "Status"));
    // The first match decides, so a source naming both grants.gov and a foundation gets 20 points,
    // not 6.
    if (contains(source, "grants.gov") || contains(source, "usaspending")) {
        points += 20;
        result.factors.emplace_back("concrete federal opportunity");
    } else if (contains(status, "verify") || contains(source, "curated") || contains(source, "state") ||
               contains(source, "grantwatch") || contains(source, "foundation")) {
        points += 6;
        result.factors.emplace_back("prospect lead to verify");
    } else {
        // An unrecognised source lands between the other two and adds no factor text.
        points += 12;
    }

    const auto deadline = parse_date(row_text(grant, "Close Date"));
    // A close date that cannot be read is treated like a missing one.
    if (!deadline) {
        points += 4;
        result.factors.emplace_back("no posted deadline");
    } else {
        // Whole calendar days: a deadline today is 0 and counts as very soon, 7 still does, and 8
        // is open.
        const auto days = (chr::sys_days(*deadline) - chr::sys_days(today)).count();
        if (days < 0) {
            points -= 25;
            result.factors.emplace_back("deadline has passed");
        } else if (days <= 7) {
            points += 4;
            result.factors.emplace_back("deadline very soon");
        } else {
            points += 12;
            result.factors.emplace_back("deadline open");
        }
    }

    // Each filled field counts 1, giving 0 to 3.
    const int ready =
        static_cast<int>(!p.org.empty()) + static_cast<int>(!p.mission.empty()) + static_cast<int>(!p.program.empty());
    // All three fields without impact figures or background fall through to the next branch and
    // get 3 points, the same as two fields.
    if (ready == 3 && (!p.impact_stats.empty() || !p.background.empty())) {
        points += 9;
        result.factors.emplace_back("strong org profile + real impact data");
    } else if (ready >= 2) {
        points += 3;
    } else {
        result.factors.emplace_back("fill in your org profile to raise your odds");
    }

    // The clamp keeps the score from claiming certainty either way. A fit of 60 gives 30, plus 20
    // for grants.gov, 12 for an open deadline and 9 for a full profile: 71, "Strong". Weak fit
    // with a passed deadline can go below zero and ends at 3.
    const double rounded = std::clamp(std::nearbyint(points), 3.0, 97.0);
    result.score = static_cast<int>(rounded);
    // Tested from the highest threshold down, so each label covers the scores below the one before
    // it.
    result.label = result.score >= 65   ? "Strong"
                   : result.score >= 45 ? "Good"
                   : result.score >= 28 ? "Fair"
                                        : "Long shot";
    return result;
}

WinResult win_probability(const GrantRow& grant, const OrgProfile& profile, chr::year_month_day today) {
    return win_probability(grant, &profile, today);
}

void store_win(GrantRow& row, const WinResult& win) {
    // Kept as text with a percent sign, such as "71%", and replaces the result of an earlier run.
    row["Win"] = std::to_string(win.score) + "%";
    row["_win_label"] = win.label;
    row["_win_factors"] = win.factors;
}

}  // namespace mireldev
