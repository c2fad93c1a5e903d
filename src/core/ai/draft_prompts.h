#pragma once
// The texts sent to the language model to write a grant draft, to critique
// and rewrite one, and to check one against a funder's requirements. Pure
// functions. Every prompt holds one rule: the model never invents a fact
// about the organisation; what is missing comes back as a [bracketed] blank.
#include "core/storage/org_profile.h"
#include "core/util/json.h"

#include <array>
#include <string>
#include <string_view>

namespace mireldev {

// The kinds of draft, in the order of the Draft type list. Any other value is
// treated as "Letter of Inquiry".
inline constexpr std::array<std::string_view, 4> DRAFT_TYPES = {"Letter of Inquiry", "Full Proposal",
                                                                "Budget Narrative", "Cover Email"};

// Section marker lines. The system texts name two of them, so the wording is
// fixed.
inline constexpr std::string_view MARKER_ORGANIZATION = "=== ORGANIZATION ===";
inline constexpr std::string_view MARKER_KNOWLEDGE =
    "=== ORGANIZATION KNOWLEDGE (REAL facts - use directly, do not bracket) ===";
inline constexpr std::string_view MARKER_OPPORTUNITY = "=== OPPORTUNITY ===";
inline constexpr std::string_view MARKER_TASK = "=== TASK ===";
inline constexpr std::string_view MARKER_FOCUS = "=== FUNDING FOCUS (MOST IMPORTANT - DO NOT DRIFT) ===";
inline constexpr std::string_view MARKER_FUNDER_DOCUMENT = "=== FUNDER APPLICATION DOCUMENT (MATCH THIS EXACTLY) ===";
inline constexpr std::string_view MARKER_DRAFT = "=== DRAFT ===";
inline constexpr std::string_view MARKER_REQUIREMENTS = "=== FUNDER REQUIREMENTS ===";

// How much of the funder's document, of a draft and of the requirements a
// prompt carries (in characters).
inline constexpr std::size_t PROMPT_FUNDER_DOCUMENT_CHARS = 9000;
inline constexpr std::size_t PROMPT_DRAFT_CHARS = 12000;
inline constexpr std::size_t PROMPT_REQUIREMENTS_CHARS = 4000;

// System text for every draft.
std::string draft_system();

// The knowledge-base section with its leading blank line, or "" when the
// profile holds no knowledge.
std::string org_knowledge_block(const OrgProfile& profile);

// The drafting prompt. `grant` is a GrantRow (Title, Funder, Close Date are
// read); `details` is the opportunity's full text or ""; `requirements` are
// the funder's questions as the user typed them; `focus` is what the request
// must fund (the agent's goal); `funder_document` the text of the funder's
// RFP or form.
std::string draft_prompt(const OrgProfile& profile, const Json& grant, std::string_view details,
                         std::string_view draft_type, std::string_view requirements, std::string_view focus = {},
                         std::string_view funder_document = {});

std::string review_system();
std::string review_prompt(std::string_view draft);

std::string compliance_check_system();
std::string compliance_check_prompt(std::string_view draft, std::string_view requirements);

}  // namespace mireldev
