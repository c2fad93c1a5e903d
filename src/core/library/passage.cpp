/*
 * Does the plain-text work behind the library: naming section kinds, cutting documents into
 * sections, cleaning typed words for search and finding signs of old text. Nothing is kept between
 * calls except constant tables and compiled regexes. The splitter relies on looks_like_heading,
 * which it asks about a line, the line after it and a finished section. Typed text goes through
 * query_words before fts_query quotes it, and library_question_topic uses the same words to reject
 * an empty topic. For staff and budget, stale_reasons reads the passage and the profile with the
 * same helpers, so both sides are parsed alike.
 */
#include "core/library/passage.h"

#include "core/documents/text_decode.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace mireldev {

namespace {

// Bytes from 0x80 up count as letters, which keeps UTF-8 characters whole. The parameter is
// unsigned because std::isalnum is undefined for negative values, so callers holding a char must
// cast it.
bool is_word_byte(unsigned char c) { return c >= 0x80 || (std::isalnum(c) != 0); }

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// The number in `text` ("1,200,000", "1.2 million", "$85k"), if any.
std::optional<double> amount_in(std::string_view text) {
    std::string digits;
    std::size_t i = 0;
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    // Commas are dropped and any other character ends the number, so "1,200,000" collects
    // "1200000". The index stays on the character that ended it, where the unit is looked for.
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            digits += c;
        } else if (c != ',') {
            break;
        }
    }
    auto value = parse_decimal(digits);
    if (!value) return std::nullopt;
    // Trimming lets the unit touch the number or follow a blank: "$1.2 million" gives 1.2 and
    // "million", so 1,200,000; "$85k" gives 85,000.
    const std::string rest = trim(ascii_lower(text.substr(std::min(i, text.size()))));
    if (rest.starts_with("million")) {
        *value *= 1e6;
    } else if (rest.starts_with("k")) {
        *value *= 1e3;
    }
    return value;
}

struct FigurePattern {
    const char* label;
    std::regex pattern;  // group 1 holds the figure
};

// The regexes are compiled once, on the first call, and shared afterwards. Group 1 must stay the
// figure in any pattern added here, since first_figure reads only that group.
const std::vector<FigurePattern>& staff_patterns() {
    static const std::vector<FigurePattern> patterns = [] {
        const auto flags = std::regex::icase | std::regex::ECMAScript | std::regex::optimize;
        return std::vector<FigurePattern>{
            {"staff",
             std::regex(R"(\b(\d[\d,]*)\s+(?:full-time\s+|part-time\s+|paid\s+|dedicated\s+)?(?:staff|employees)\b)",
                        flags)},
            {"staff", std::regex(R"(\bstaff\s+of\s+(\d[\d,]*)\b)", flags)},
        };
    }();
    return patterns;
}

// Patterns are tried in order, each over the whole text, so a match of the first one wins even
// when the second would match earlier in the text.
std::optional<long long> first_figure(std::string_view text, const std::vector<FigurePattern>& patterns) {
    // std::smatch keeps iterators into the string it searched, so this copy has to outlive the
    // match.
    const std::string subject(text);
    for (const auto& p : patterns) {
        std::smatch m;
        if (std::regex_search(subject, m, p.pattern)) {
            std::string digits;
            for (char c : m[1].str())
                if (c != ',') digits += c;
            // At most 11 digits reach std::stoll, which therefore cannot overflow. A longer run is
            // passed over and the next pattern gets its turn.
            if (!digits.empty() && digits.size() < 12) return std::stoll(digits);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view section_kind_name(SectionKind kind) {
    // A negative value turns into a huge index here, so one bounds check catches both ends, and
    // anything out of range reads as the last name, "Other".
    const auto i = static_cast<std::size_t>(kind);
    return i < SECTION_KIND_NAMES.size() ? SECTION_KIND_NAMES[i] : SECTION_KIND_NAMES.back();
}

SectionKind section_kind_from_name(std::string_view name) {
    // The match is exact, case included. The index found is cast straight to the enum, so the
    // names must keep the order of SectionKind.
    for (std::size_t i = 0; i < SECTION_KIND_NAMES.size(); ++i)
        if (SECTION_KIND_NAMES[i] == name) return static_cast<SectionKind>(i);
    return SectionKind::other;
}

// The first kind in the table with a word anywhere inside the lowercased heading wins, so the
// order of rows decides ties: "Program budget" holds words of two kinds and becomes budget,
// because that row comes before program_design. Entries may be stems; "evaluat" matches both
// "Evaluation" and "Evaluating".
SectionKind guess_section_kind(std::string_view heading) {
    const std::string h = ascii_lower(heading);
    // The more specific words first: "Program evaluation" is an evaluation.
    static const std::array<std::pair<SectionKind, std::array<std::string_view, 6>>, 9> words{{
        {SectionKind::mission, {"mission", "vision", "purpose", "", "", ""}},
        {SectionKind::evaluation, {"evaluat", "outcome", "measur", "assessment", "metrics", "indicator"}},
        {SectionKind::budget, {"budget", "cost", "financ", "justification", "expenses", ""}},
        {SectionKind::sustainability, {"sustainab", "future funding", "long-term", "continuation", "", ""}},
        {SectionKind::equity, {"equity", "diversity", "inclusion", "nondiscrimination", "non-discrimination", "dei"}},
        {SectionKind::capacity, {"capacity", "staff", "qualification", "experience", "leadership", "board"}},
        {SectionKind::history, {"history", "background", "about us", "who we are", "founded", "organization"}},
        {SectionKind::need, {"need", "problem", "issue", "challenge", "gap", ""}},
        {SectionKind::program_design, {"program", "project", "approach", "activities", "design", "method"}},
    }};
    // The empty() test is needed because find() reports an empty needle in any text.
    for (const auto& [kind, list] : words)
        for (std::string_view w : list)
            if (!w.empty() && contains(h, w)) return kind;
    if (contains(h, "organisation")) return SectionKind::history;
    return SectionKind::other;
}

std::string_view passage_origin_name(PassageOrigin origin) {
    const auto i = static_cast<std::size_t>(origin);
    // An out-of-range value reads as the first name, "Typed".
    return i < PASSAGE_ORIGIN_NAMES.size() ? PASSAGE_ORIGIN_NAMES[i] : PASSAGE_ORIGIN_NAMES.front();
}

std::vector<std::string> parse_tags(std::string_view text) {
    std::vector<std::string> tags;
    std::size_t start = 0;
    // Line breaks separate tags as commas do. The last tag ends at the text's end, after which
    // start passes size() and the loop stops. "youth, grants,,youth" gives "youth" and "grants",
    // in the order first seen; repeats are compared with case, so "Youth" would be kept too.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string tag = trim(text.substr(start, end - start));
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
        start = end + 1;
    }
    return tags;
}

// Tags made by parse_tags hold no comma, so this text can be parsed back into the same list.
std::string tags_text(const std::vector<std::string>& tags) { return join(tags, ", "); }

bool looks_like_heading(std::string_view raw) {
    const std::string line = trim(raw);
    // size() counts bytes, so a line with multi-byte characters reaches the limit with fewer
    // characters.
    if (line.empty() || line.size() > SPLIT_HEADING_MAX_CHARS) return false;
    const auto first = static_cast<unsigned char>(line.front());
    if (!(std::isupper(first) || std::isdigit(first))) return false;
    const char last = line.back();
    if (last == '.' || last == ',' || last == ';' || last == '!' || last == '?' || last == '"') return false;
    const std::size_t words = word_count(line);
    // Ten blank-separated words at most, numbering included: "2. Our Mission" counts as three and
    // passes, while "12" gets this far and then fails for want of a letter.
    if (words == 0 || words > 10) return false;
    // A line that is only a number (a page number) is no heading.
    return std::any_of(line.begin(), line.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// Works in one pass over trimmed lines. With "Annual Plan", "Mission" and "We serve 200 families
// in the valley.", the first line is followed by another heading-like line, so it is taken as
// text. "Mission" is followed by a longer sentence, so it is a heading: flush drops the lone
// "Annual Plan", and one section named "Mission" remains.
std::vector<SplitSection> split_at_headings(std::string_view raw_text) {
    const std::string text = utf8_repair(raw_text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(std::string_view(text).substr(start, end - start));
        lines.push_back(std::move(line));
        start = end + 1;
    }

    std::vector<SplitSection> out;
    SplitSection current;
    bool in_paragraph = false;
    auto flush = [&] {
        // A document's title line alone makes no passage.
        if (!trim(current.text).empty() && !looks_like_heading(current.text)) out.push_back(std::move(current));
        // After the move the old strings are unspecified, so the section is reset before it is
        // filled again.
        current = {};
        in_paragraph = false;
    };
    // Skips blank lines, so a heading may be set off from its text. The view points into lines,
    // which must not change from here on.
    auto next_text_line = [&](std::size_t i) -> std::string_view {
        for (std::size_t j = i + 1; j < lines.size(); ++j)
            if (!lines[j].empty()) return lines[j];
        return {};
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            in_paragraph = false;
            continue;
        }
        const std::string_view next = next_text_line(i);
        // A heading stands alone: the text after it is longer, or ends a sentence.
        const bool heading = looks_like_heading(line) && !next.empty() &&
                             (next.size() > line.size() || next.back() == '.') && !looks_like_heading(next);
        if (heading) {
            flush();
            std::string h = line;
            if (!h.empty() && h.back() == ':') h.pop_back();
            current.heading = utf8_left(trim(h), SPLIT_HEADING_MAX_CHARS);
            continue;
        }
        // Once a section is full its further lines are dropped. The heading test comes first, so
        // the next heading still starts a new section.
        if (current.text.size() >= SPLIT_TEXT_MAX_BYTES) continue;
        // Lines of one paragraph are joined with a blank, which undoes hard wrapping; a blank line
        // in between gives a paragraph break.
        if (!current.text.empty()) current.text += in_paragraph ? " " : "\n\n";
        current.text += line;
        in_paragraph = true;
        // The cut counts bytes and can fall inside a multi-byte character, hence the repair.
        if (current.text.size() > SPLIT_TEXT_MAX_BYTES)
            current.text = utf8_repair(current.text.substr(0, SPLIT_TEXT_MAX_BYTES));
    }
    flush();
    return out;
}

std::vector<std::string> query_words(std::string_view typed) {
    std::vector<std::string> words;
    std::string word;
    auto finish = [&] {
        if (!word.empty() && words.size() < QUERY_MAX_WORDS) {
            std::string repaired = utf8_repair(word);
            // A UTF-8 character takes up to four bytes, so the cut asks for 64 / 4 = 16.
            if (repaired.size() > QUERY_WORD_MAX_BYTES)
                repaired = utf8_repair(utf8_left(repaired, QUERY_WORD_MAX_BYTES / 4));
            // Repeats are dropped after repair and shortening, so they do not use up the word
            // limit.
            if (std::find(words.begin(), words.end(), repaired) == words.end()) words.push_back(std::move(repaired));
        }
        word.clear();
    };
    for (const char c : typed) {
        if (is_word_byte(static_cast<unsigned char>(c))) {
            word += c;
        } else {
            finish();
        }
        if (words.size() >= QUERY_MAX_WORDS) break;
    }
    // A word at the very end has no separator after it to finish it. After an early break the word
    // is already empty and this does nothing.
    finish();
    return words;
}

// Typing: grant eval gives "grant" AND "eval"*. An operator such as OR, typed as a word, ends up
// inside quotes and is searched like any other.
std::string fts_query(std::string_view typed) {
    const auto words = query_words(typed);
    std::string query;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!query.empty()) query += " AND ";
        // No word holds a quote, so each quoted string is one plain phrase.
        const std::string quoted = "\"" + words[i] + "\"";
        // The index stems a prefix as it stems a word, so "w"* finds all
        // that "w" finds as well as the word still being typed.
        query += quoted;
        if (i + 1 == words.size()) query += '*';
    }
    return query;
}

std::optional<std::string> library_question_topic(std::string_view question) {
    // The added blanks let markers, which carry a blank on both sides, match at either end of the
    // question. The topic is returned in lower case as a result.
    const std::string q = " " + utf8_lower(question) + " ";
    static constexpr std::array<std::string_view, 9> asks = {"do we have", "have we got",    "is there",
                                                             "are there",  "in the library", "in our library",
                                                             "any text",   "any passage",    "library"};
    static constexpr std::array<std::string_view, 6> things = {"text",    "passage",  "paragraph",
                                                               "wording", "language", "library"};
    // Both lists must match, one for the asking and one for the thing asked about. "library" is in
    // both, so that word alone meets the two tests.
    const bool asks_library = std::any_of(asks.begin(), asks.end(), [&](auto a) { return contains(q, a); }) &&
                              std::any_of(things.begin(), things.end(), [&](auto t) { return contains(q, t); });
    if (!asks_library) return std::nullopt;
    std::size_t at = std::string::npos;
    // The marker that comes first in the question wins, whatever its place in this list: "do we
    // have text on grants for youth?" gives "grants for youth".
    for (std::string_view marker : {" about ", " on ", " for ", " regarding ", " covering ", " describing "}) {
        if (const auto found = q.find(marker); found != std::string::npos && (at == std::string::npos || found < at))
            at = found + marker.size();
    }
    if (at == std::string::npos) return std::nullopt;
    std::string topic = trim(q.substr(at));
    while (!topic.empty() && (topic.back() == '?' || topic.back() == '.' || topic.back() == '!')) topic.pop_back();
    for (std::string_view tail : {" in the library", " in our library", " in the text library"}) {
        if (topic.ends_with(tail)) topic.resize(topic.size() - tail.size());
    }
    topic = trim(topic);
    if (query_words(topic).empty()) return std::nullopt;
    return topic;
}

std::size_t word_count(std::string_view text) {
    std::size_t count = 0;
    bool in_word = false;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        // A word is counted at its first character, so runs of blanks add nothing.
        if (!blank && !in_word) ++count;
        in_word = !blank;
    }
    return count;
}

std::optional<long long> profile_staff_count(const OrgProfile& profile) {
    // The order of the fields is their priority: the first one with a staff figure decides, and
    // later ones are not read.
    for (const std::string* field : {&profile.impact_stats, &profile.background, &profile.program, &profile.mission})
        if (auto n = first_figure(*field, staff_patterns())) return n;
    return std::nullopt;
}

std::vector<std::string> stale_reasons(const Passage& passage, const OrgProfile& profile,
                                       std::chrono::year_month_day today) {
    using namespace std::chrono;
    std::vector<std::string> reasons;
    if (auto reviewed = parse_date(passage.last_reviewed)) {
        // A review exactly one year old still passes. One made on 29 February 2024 moves to the
        // invalid 29 February 2025, which sys_days turns into 1 March, so the reason appears from
        // 2 March 2025.
        if (sys_days(*reviewed + years(1)) < sys_days(today))
            reasons.push_back("Last reviewed " + iso_date(*reviewed) + ", more than a year ago.");
    }

    // Years written as four digits standing alone, two or more years back.
    const int this_year = static_cast<int>(today.year());
    int oldest_mentioned = 0;
    const std::string& t = passage.text;
    for (std::size_t i = 0; i + 4 <= t.size(); ++i) {
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
        if (!(std::isdigit(at(i)) && std::isdigit(at(i + 1)) && std::isdigit(at(i + 2)) && std::isdigit(at(i + 3))))
            continue;
        // Keeps amounts and longer numbers from passing as years: "$2019" and "2019.5" are
        // refused, while "In 2019, we" counts, because its comma is not followed by a digit.
        const bool alone_before =
            i == 0 || !(is_word_byte(at(i - 1)) || t[i - 1] == '$' || t[i - 1] == ',' || t[i - 1] == '.');
        const bool alone_after =
            i + 4 == t.size() || !(is_word_byte(at(i + 4)) || ((t[i + 4] == ',' || t[i + 4] == '.') &&
                                                               i + 5 < t.size() && std::isdigit(at(i + 5))));
        if (!alone_before || !alone_after) {
            // With the loop's own step this moves past all four digits.
            i += 3;
            continue;
        }
        const int year = std::stoi(t.substr(i, 4));
        // std::max keeps the latest of the years that qualify: in 2025, a text naming 2015, 2019
        // and 2024 reports 2019. Zero can stand for none because years start at 1900.
        if (year >= 1900 && year <= this_year - 2) oldest_mentioned = std::max(oldest_mentioned, year);
        i += 3;
    }
    if (oldest_mentioned != 0)
        reasons.push_back("Mentions " + std::to_string(oldest_mentioned) + ", two or more years back.");

    if (auto profile_staff = profile_staff_count(profile)) {
        if (auto said = first_figure(passage.text, staff_patterns()); said && *said != *profile_staff)
            reasons.push_back("Says " + std::to_string(*said) + " staff; the profile says " +
                              std::to_string(*profile_staff) + ".");
    }
    // Only the leading digits of the profile's field are parsed, so "25 years" is read as 25.
    if (auto profile_years = parse_decimal(
            trim(profile.years_serving).substr(0, trim(profile.years_serving).find_first_not_of("0123456789")))) {
        static const std::regex serving(
            R"(\b(?:serv\w*|for)\b[^.]{0,60}?\b(?:for|over|than)\s+(\d{1,3})\s+years|\b(\d{1,3})\s+years\s+of\s+(?:service|serving))",
            std::regex::icase | std::regex::optimize);
        std::smatch m;
        if (std::regex_search(t, m, serving)) {
            // Only one alternative of the regex matches, so one group is empty: "served families
            // for 25 years" fills group 1, "25 years of service" group 2.
            const std::string said = m[1].matched ? m[1].str() : m[2].str();
            if (std::stod(said) != *profile_years)
                reasons.push_back("Says " + said + " years of service; the profile says " +
                                  trim(profile.years_serving) + ".");
        }
    }
    // A profile budget of zero is treated as not given, and nothing is compared.
    if (auto profile_budget = amount_in(profile.annual_budget); profile_budget && *profile_budget > 0) {
        static const std::regex budget(
            R"(\bannual\s+budget\s+(?:of|is|was)\s+(?:about\s+|nearly\s+|over\s+)?(\$?\d[\d,.]*(?:\s*million|k)?))",
            std::regex::icase | std::regex::optimize);
        std::smatch m;
        if (std::regex_search(t, m, budget)) {
            if (auto said = amount_in(m[1].str()); said && *said != *profile_budget)
                reasons.push_back("Says an annual budget of " + trim(m[1].str()) + "; the profile says " +
                                  trim(profile.annual_budget) + ".");
        }
    }
    return reasons;
}

}  // namespace mireldev
