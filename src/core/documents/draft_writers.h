#pragma once
// The files a draft leaves the program as: a Word document or a UTF-8 text
// file, for an offline template draft or a model-written draft or review.
// Every file opens with the same header (what it is, funder, opportunity,
// deadline, portal) and says plainly that nothing was submitted.
#include "core/documents/document_error.h"
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mireldev {

// The header facts of a draft document.
struct DraftMeta {
    std::string funder;
    std::string title;
    std::string close;       // deadline as shown in the grant row; "N/A" when none
    std::string link;        // may be empty
    std::string draft_type;  // optional for model drafts
};

// An offline draft: titled sections full of [bracketed] blanks. An empty
// heading is a body without a heading (a date block, a salutation); a body
// may hold several lines separated by "\n".
struct TemplateDraft {
    DraftMeta meta;
    std::vector<std::pair<std::string, std::string>> sections;
};

// Lines a model draft's Word form always shows as headings, compared in lower
// case: the drafting prompts' headings, the spelled-out goals heading and the
// two review sections.
inline constexpr std::array<std::string_view, 14> KNOWN_HEADINGS = {
    "introduction",
    "executive summary",
    "statement of need",
    "project description",
    "goals & measurable outcomes",
    "goals and measurable outcomes",
    "evaluation plan",
    "timeline",
    "organizational background",
    "budget summary",
    "sustainability",
    "closing",
    "part 1 - critique",
    "part 2 - strengthened draft",
};

// The heading text of one line of a model draft, or nullopt when the line is
// body text. The line is trimmed first; it is a heading when, lower-cased and
// with colons stripped from both ends, it is a known heading, or when it is
// shorter than 45 characters and ends with a colon. The heading keeps the
// line's own letter case, without the colons at either end.
std::optional<std::string> draft_heading(std::string_view line);

// "March 05, 2026".
std::string draft_date_text(std::chrono::year_month_day day);

// The offline draft for `grant` (a GrantRow), dated `today`. Draft types
// other than the four known ones get the Letter of Inquiry's sections.
TemplateDraft build_template_draft(const OrgProfile& profile, const Json& grant, std::chrono::year_month_day today,
                                   std::string_view draft_type = "Letter of Inquiry");
// The same, dated with the local date of now.
TemplateDraft build_template_draft(const OrgProfile& profile, const Json& grant,
                                   std::string_view draft_type = "Letter of Inquiry");

// The savers replace an existing file in one step and throw
// DocumentWriteError naming the file and the system's reason on failure.
// Text files are UTF-8 without a byte-order mark, with the platform's line
// endings.
void save_template_docx(const std::filesystem::path& path, const TemplateDraft& draft);
void save_template_txt(const std::filesystem::path& path, const TemplateDraft& draft);
void save_ai_docx(const std::filesystem::path& path, const DraftMeta& meta, std::string_view text);
void save_ai_txt(const std::filesystem::path& path, const DraftMeta& meta, std::string_view text);

// The package bytes the Word savers write (for callers that serve or embed
// a draft rather than save it).
std::string template_docx_bytes(const TemplateDraft& draft);
std::string ai_docx_bytes(const DraftMeta& meta, std::string_view text);

}  // namespace mireldev
