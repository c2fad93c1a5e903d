#pragma once
// A passage of the reusable text library and the plain-text work around it:
// the section kinds, the heading splitter that cuts a past proposal into
// passages, the sanitiser that turns anything typed into an FTS5 query of
// plain words, and the reasons a passage may be out of date. No SQLite here.
#include "core/storage/org_profile.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mireldev {

enum class SectionKind {
    mission,
    history,
    capacity,
    need,
    program_design,
    evaluation,
    budget,
    sustainability,
    equity,
    other
};

// As the user sees them, in the order of SectionKind.
inline constexpr std::array<std::string_view, 10> SECTION_KIND_NAMES = {"Mission",
                                                                        "Organisation history",
                                                                        "Capacity",
                                                                        "Need",
                                                                        "Program design",
                                                                        "Evaluation",
                                                                        "Budget justification",
                                                                        "Sustainability",
                                                                        "Equity statement",
                                                                        "Other"};

std::string_view section_kind_name(SectionKind kind);
// SectionKind::other for an unknown name.
SectionKind section_kind_from_name(std::string_view name);
// The kind a heading suggests by its words; other when none fits.
SectionKind guess_section_kind(std::string_view heading);

enum class PassageOrigin { typed, imported, draft };
inline constexpr std::array<std::string_view, 3> PASSAGE_ORIGIN_NAMES = {"Typed", "Imported", "Saved from a draft"};
std::string_view passage_origin_name(PassageOrigin origin);

struct Passage {
    std::int64_t id = 0;  // 0 until stored
    std::string title;
    SectionKind kind = SectionKind::other;
    std::vector<std::string> tags;
    std::string text;
    std::string last_reviewed;  // YYYY-MM-DD, or "" when never reviewed
    bool approved = false;
    PassageOrigin origin = PassageOrigin::typed;
    std::string source;  // the file or draft it came from, or ""
};

// Tags from a comma-separated list: trimmed, empty ones and repeats dropped.
std::vector<std::string> parse_tags(std::string_view text);
std::string tags_text(const std::vector<std::string>& tags);

// ---- the heading splitter ----

struct SplitSection {
    std::string heading;  // "" for text before the first heading
    std::string text;     // paragraphs joined with "\n\n"
};

// Longest heading and passage the splitter makes.
inline constexpr std::size_t SPLIT_HEADING_MAX_CHARS = 120;
inline constexpr std::size_t SPLIT_TEXT_MAX_BYTES = 200'000;

// True when `line` reads as a heading: short, no closing punctuation, starts
// with a capital or a number; "1." or "II." numbering and a closing ":" are
// allowed.
bool looks_like_heading(std::string_view line);

// Cuts a document's text (lines separated by "\n") at its headings. A heading
// followed by no text starts no section; blank lines end paragraphs. Valid
// UTF-8 in, valid UTF-8 out, whatever the input; never throws.
std::vector<SplitSection> split_at_headings(std::string_view text);

// ---- the query sanitiser ----

// Most words, and bytes of a word, a query keeps.
inline constexpr std::size_t QUERY_MAX_WORDS = 12;
inline constexpr std::size_t QUERY_WORD_MAX_BYTES = 64;

// The words of what the user typed: runs of letters and digits (any byte at
// or above 0x80 counts as a letter, so non-English words stay whole).
// Quotes, operators and other punctuation separate words.
std::vector<std::string> query_words(std::string_view typed);

// An FTS5 query that searches `typed` as plain words: each word a quoted
// string, all of them required, the last one as a prefix (the user may
// still be typing it). "" when there is no word. The result is always a
// valid FTS5 query; it is bound as a parameter, never spliced into SQL.
std::string fts_query(std::string_view typed);

// ---- questions to the assistant ----

// What a question like "do we have text about X?" asks the library for
// ("X"); nullopt when the question is not about the library's text.
std::optional<std::string> library_question_topic(std::string_view question);

// ---- stale text ----

// Why `passage` may be out of date, as sentences for a tooltip; empty when
// nothing is found. Looks for a review more than a year before `today`, a
// year two or more years back, and a figure that differs from the profile's
// (staff count, years of service, annual budget).
std::vector<std::string> stale_reasons(const Passage& passage, const OrgProfile& profile,
                                       std::chrono::year_month_day today);

// The number of staff the profile names in its texts, if any.
std::optional<long long> profile_staff_count(const OrgProfile& profile);

// Word count by blanks.
std::size_t word_count(std::string_view text);

}  // namespace mireldev
