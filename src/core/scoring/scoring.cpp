/*
 * Scores grant rows offline by plain word matching and fixed point values. keywords turns profile
 * text into a set of words, fit_score measures how many of them a row mentions, and
 * win_probability combines that share with points for source, deadline and profile completeness.
 * When the profile yields no keywords, the fit already stored on the row is used instead.
 * store_win writes a finished result back into the row, so it comes after win_probability.
 */
#include "core/scoring/scoring.h"

#include "core/util/dates.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <cmath>

namespace mireldev {

namespace chr = std::chrono;

// Entries must be lower case, because keywords lower-cases each word before looking it up here.
const std::array<std::string_view, 33> STOPWORDS{
    "all",      "and",      "any",       "are",       "can",        "for",        "has",     "inc",     "not",
    "org",      "our",      "the",       "was",       "you",        "from",       "that",    "this",    "will",
    "with",     "your",     "grant",     "their",     "grants",     "funding",    "program", "project", "support",
    "programs", "services", "community", "nonprofit", "nonprofits", "communities"};

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
    // Blank text and a lone sign both end here as 0.
    if (i == t.size()) return 0;
    double value = 0;
    for (; i < t.size(); ++i) {
        if (!is_digit(t[i])) return 0;
        // Summing in a double means a very long run of digits cannot overflow an integer.
        value = value * 10 + (t[i] - '0');
    }
    return negative ? -value : value;
}

double row_fit(const GrantRow& row) {
    if (!row.is_object()) return 0;
    const auto it = row.find("Fit");
    if (it == row.end() || it->is_null()) return 0;
    // Drops the fraction toward zero, so 49.9 counts as 49 and stays below the "strong program
    // fit" limit of 50.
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

KeywordSet keywords(std::string_view text) {
    KeywordSet out;
    std::string word;
    auto flush = [&] {
        // Any character outside a-z and A-Z ends a word, including digits and each byte of a
        // non-ASCII letter: "Youth-arts for 4H" gives "youth" and "arts", as "for" is a stopword
        // and "h" is too short.
        if (word.size() >= 3 && std::find(STOPWORDS.begin(), STOPWORDS.end(), word) == STOPWORDS.end())
            out.insert(word);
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
    // Text that ends in a letter has no separator after it, so the last word is added here.
    flush();
    return out;
}

int fit_score(const GrantRow& row, const KeywordSet& kw) {
    // Also keeps the division below from dividing by zero.
    if (kw.empty()) return 0;
    const std::string text =
        ascii_lower(row_text(row, "Title") + " " + row_text(row, "Funder") + " " + row_text(row, "Notes"));
    // Matches inside longer words count too: "art" is found in "partner". With 1 hit out of 8
    // keywords, 12.5 becomes 12.
    const auto hits = std::count_if(kw.begin(), kw.end(), [&](const std::string& k) { return contains(text, k); });
    // nearbyint rounds exact halves to the even neighbour.
    return static_cast<int>(std::nearbyint(100.0 * static_cast<double>(hits) / static_cast<double>(kw.size())));
}

void to_json(Json& j, const WinResult& w) {
    j = Json::object();
    j["score"] = w.score;
    j["label"] = w.label;
    j["factors"] = w.factors;
}

WinResult win_probability(const GrantRow& grant, const OrgProfile* profile, chr::year_month_day today) {
    static const OrgProfile empty_profile;
    const OrgProfile& p = profile ? *profile : empty_profile;
    WinResult result;
    double points = 0;

    KeywordSet kw = keywords(p.program);
    // A word in both program and mission stays in the set once, so it weighs no more than others.
    kw.merge(keywords(p.mission));
    const double fit = kw.empty() ? row_fit(grant) : fit_score(grant, kw);
    points += fit * 0.5;
    result.factors.emplace_back(fit >= 50 ? "strong program fit" : fit >= 25 ? "moderate fit" : "weak keyword fit");

    const std::string source = ascii_lower(row_text(grant, "Source"));
    const std::string status = ascii_lower(row_text(grant, "Status"));
    // The first match wins: a grants.gov row whose status says "verify" still gets 20 points, not
    // 6.
    if (contains(source, "grants.gov") || contains(source, "usaspending")) {
        points += 20;
        result.factors.emplace_back("concrete federal opportunity");
    } else if (contains(status, "verify") || contains(source, "curated") || contains(source, "state") ||
               contains(source, "grantwatch") || contains(source, "foundation")) {
        points += 6;
        result.factors.emplace_back("prospect lead to verify");
    } else {
        points += 12;
    }

    const auto deadline = parse_date(row_text(grant, "Close Date"));
    if (!deadline) {
        points += 4;
        result.factors.emplace_back("no posted deadline");
    } else {
        const auto days = (chr::sys_days(*deadline) - chr::sys_days(today)).count();
        // Must be tested before the 7-day limit, which negative counts would also meet. A deadline
        // of today gives 0 days and counts as very soon.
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

    const int ready =
        static_cast<int>(!p.org.empty()) + static_cast<int>(!p.mission.empty()) + static_cast<int>(!p.program.empty());
    // All three texts without impact stats or background fall through to the 3-point branch.
    if (ready == 3 && (!p.impact_stats.empty() || !p.background.empty())) {
        points += 9;
        result.factors.emplace_back("strong org profile + real impact data");
    } else if (ready >= 2) {
        points += 3;
    } else {
        result.factors.emplace_back("fill in your org profile to raise your odds");
    }

    // Clamping before the cast keeps an extreme stored "Fit" within int range. An expired lead
    // with no fit and an empty profile has 6 - 25 = -19 points and scores 3.
    const double rounded = std::clamp(std::nearbyint(points), 3.0, 97.0);
    result.score = static_cast<int>(rounded);
    // Labels follow the rounded score: fit 60, a federal source, an open deadline and two profile
    // texts give 30 + 20 + 12 + 3 = 65, "Strong", while 64.5 rounds to 64, "Good".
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
    row["Win"] = std::to_string(win.score) + "%";
    row["_win_label"] = win.label;
    row["_win_factors"] = win.factors;
}

}  // namespace mireldev
