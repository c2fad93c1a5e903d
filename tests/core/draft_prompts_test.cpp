/*
 * Pins the text that the prompt builders produce for drafting, reviewing and checking a grant
 * application. A profile, a grant row and optional texts go in, and the tests compare the
 * resulting string whole or search it for section headings, defaults and limits. Blank input
 * counts as absent throughout: it leads to a bracketed default, a fallback sentence or a section
 * left out. Long input is cut at a fixed number of characters, and the order of sections is part
 * of what is checked.
 */
#include "core/ai/draft_prompts.h"

#include "core/util/utf8.h"

#include <gtest/gtest.h>

using namespace mireldev;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Fills the organization lines but none of the knowledge fields, such as years_serving, so a test
// that wants the knowledge block has to set one itself. The program text doubles as the thing to
// be funded when no focus is given.
OrgProfile full_profile() {
    OrgProfile p;
    p.org = "The Corvell - Rivertown Corps";
    p.ein = "12-3456789";
    p.location = "Rivertown, OH";
    p.contact = "Dana Lee, Grants Manager";
    p.mission = "Meeting human needs without discrimination.";
    p.program = "Food pantry";
    p.amount = "$25,000";
    p.amount_value = 25000;
    return p;
}

// The builder finds these values by key, spaces included: Close Date is what appears on the
// Deadline line.
const Json kGrant = {{"Title", "Community Food Security"}, {"Funder", "USDA"}, {"Close Date", "2026-05-01"}};

}  // namespace

// An empty grant is treated unevenly: title and funder stay blank, the deadline becomes N/A and
// the details get a sentence in parentheses. Only the organization lines use brackets.
TEST(DraftPrompts, EmptyProfileGetsEveryBracketedDefaultAndNoKnowledgeSection) {
    const std::string p = draft_prompt(OrgProfile{}, Json::object(), "", "Letter of Inquiry", "");
    // Compares everything before the opportunity section, so an extra or reordered line fails too.
    // If that heading were missing, find would return npos and the whole prompt would be compared.
    EXPECT_EQ(p.substr(0, p.find("\n\n=== OPPORTUNITY ===")),
              "Write grant content for this organization and opportunity.\n\n"
              "=== ORGANIZATION ===\n"
              "Name: [organization name]\n"
              "EIN/UEI: [EIN/UEI]\n"
              "Location: [city, state]\n"
              "Mission: [mission]\n"
              "Program area: [program]\n"
              "THIS REQUEST IS SPECIFICALLY TO FUND: [specific project or need to fund]\n"
              "Amount requested: [amount]\n"
              "Contact: [contact]");
    EXPECT_FALSE(contains(p, "ORGANIZATION KNOWLEDGE"));
    EXPECT_TRUE(contains(p,
                         "=== OPPORTUNITY ===\nTitle: \nFunder: \nDeadline: N/A\nDetails:\n"
                         "(no extended description available)\n\n=== TASK ===\n"));
}

TEST(DraftPrompts, KnowledgeBlockTakesOnlyTheFieldsThatAreSet) {
    OrgProfile blanks;
    // Whitespace alone counts as unset. With no field left, the result is an empty string without
    // even the heading, so the caller can append it unconditionally.
    blanks.impact_stats = "  \n ";
    blanks.background = "\t";
    EXPECT_EQ(org_knowledge_block(blanks), "");

    OrgProfile years;
    years.years_serving = "42";
    // The block brings its own two leading newlines and has no trailing one, which is what lets it
    // follow the contact line directly.
    EXPECT_EQ(org_knowledge_block(years),
              "\n\n=== ORGANIZATION KNOWLEDGE (REAL facts - use directly, do not bracket) ===\n"
              "Years serving locally: 42");

    OrgProfile all = years;
    all.annual_budget = "$1.2M";
    // Outer whitespace is trimmed from the two long fields, and their text starts on the line
    // below its label. The two short fields stay on the label's line.
    all.impact_stats = "  12,000 meals a year  ";
    all.background = "\nFounded 1890.\n";
    EXPECT_EQ(org_knowledge_block(all),
              "\n\n=== ORGANIZATION KNOWLEDGE (REAL facts - use directly, do not bracket) ===\n"
              "Years serving locally: 42\n"
              "Annual operating budget: $1.2M\n"
              "Key statistics & impact (real - use these):\n12,000 meals a year\n"
              "Background & accomplishments (real - use these):\nFounded 1890.");

    // In the prompt the block follows the contact line directly.
    OrgProfile with_contact = full_profile();
    with_contact.years_serving = "42";
    EXPECT_TRUE(contains(draft_prompt(with_contact, kGrant, "", "Full Proposal", ""),
                         "Contact: Dana Lee, Grants Manager\n\n=== ORGANIZATION KNOWLEDGE"));
}

TEST(DraftPrompts, TaskTextFollowsTheDraftTypeAndUnknownTypesGetTheLetter) {
    struct Case {
        std::string type;
        std::vector<std::string> parts;
    };
    // The last entry is a type the builder doesn't know. It must get the letter's section list and
    // its 500-800 word range.
    const std::vector<Case> cases = {
        {"Letter of Inquiry",
         {"Introduction, Statement of Need, Project Description, Goals & Measurable Outcomes, Organizational "
          "Background, Budget Summary, Sustainability, Closing",
          "500-800 words", "Plain text only."}},
        {"Full Proposal",
         {"Executive Summary, Statement of Need, Project Description, Goals & Measurable Outcomes, Evaluation Plan, "
          "Timeline, Organizational Background, Budget Summary, Sustainability, Closing",
          "1000-1500 words", "Plain text only."}},
        {"Budget Narrative", {"Personnel, Fringe, Equipment, Supplies, Travel, Other and Indirect", "Do not invent"}},
        {"Cover Email", {"150-250 words", "Subject:", "Plain text only."}},
        {"Press Release", {"Introduction, Statement of Need", "500-800 words"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string p = draft_prompt(full_profile(), kGrant, "details", c.type, "");
        // Only the text from the task heading onward is searched, so a phrase that turns up in the
        // profile or the grant can't satisfy a case. Without the heading, substr would throw and
        // the test would fail.
        const std::string task = p.substr(p.find("=== TASK ===\n"));
        for (const auto& part : c.parts) EXPECT_TRUE(contains(task, part)) << part;
    }
}

TEST(DraftPrompts, OptionalSectionsAppearOnlyWithContent) {
    const OrgProfile prof = full_profile();

    // The last three arguments are the funder's requirements, the funding focus and the funder's
    // document. Each holds only whitespace here, so none of their sections may appear and the
    // prompt ends with the task text.
    const std::string none = draft_prompt(prof, kGrant, "Full text.", "Letter of Inquiry", " \n ", "   ", " \t ");
    EXPECT_TRUE(contains(none, "THIS REQUEST IS SPECIFICALLY TO FUND: Food pantry\n"));
    EXPECT_FALSE(contains(none, "The funder requires"));
    EXPECT_FALSE(contains(none, "FUNDING FOCUS"));
    EXPECT_FALSE(contains(none, "FUNDER APPLICATION DOCUMENT"));
    EXPECT_TRUE(contains(none, "Deadline: 2026-05-01\nDetails:\nFull text.\n\n=== TASK ===\n"));
    EXPECT_TRUE(none.ends_with("Plain text only."));

    // The document is trimmed before it is cut. Its two leading newlines therefore don't use up
    // any of the 9000 characters; cutting first would leave only 8998 of the x's.
    const std::string doc(20000, 'x');
    const std::string all = draft_prompt(prof, kGrant, "", "Letter of Inquiry", "  1. Describe need\n",
                                         "  a mobile pantry van ", "\n\n" + doc + "\n");
    // A given focus replaces the profile's program on this line, and its surrounding spaces are
    // removed.
    EXPECT_TRUE(contains(all, "THIS REQUEST IS SPECIFICALLY TO FUND: a mobile pantry van\n"));
    EXPECT_TRUE(contains(all,
                         "\n\nThe funder requires the following - address each one explicitly and clearly:\n"
                         "  1. Describe need\n"));  // as typed, untrimmed
    EXPECT_TRUE(contains(all, "\n\n=== FUNDING FOCUS (MOST IMPORTANT - DO NOT DRIFT) ===\n"));
    EXPECT_TRUE(contains(all, "\"a mobile pantry van\""));
    const auto marker = all.find("\n\n=== FUNDER APPLICATION DOCUMENT (MATCH THIS EXACTLY) ===\n");
    // This has to hold before the next comparison, because npos is larger than any position and
    // would pass it.
    ASSERT_NE(marker, std::string::npos);
    EXPECT_GT(marker, all.find("FUNDING FOCUS"));
    EXPECT_TRUE(all.ends_with("\n---\n" + std::string(9000, 'x') + "\n---"));
}

TEST(DraftPrompts, CutsCountCharactersNotBytes) {
    // 'é' is two bytes; a byte cut would split one in half.
    std::string draft;
    // This makes 15000 characters in 30000 bytes. A limit of 12000 applied to bytes would leave
    // 6000 characters, which the length check below would catch.
    for (int i = 0; i < 15000; ++i) draft += "\xC3\xA9";
    const std::string review = review_prompt(draft);
    EXPECT_TRUE(
        review.starts_with("Review the grant draft below. Return TWO sections:\n\n"
                           "PART 1 - CRITIQUE: a concise bulleted list of the biggest weaknesses.\n\n"
                           "PART 2 - STRENGTHENED DRAFT: a full improved rewrite that keeps all bracketed "
                           "placeholders intact.\n\n=== DRAFT ===\n"));
    // 14 is the length of the heading with its newline. Nothing follows the draft in this prompt,
    // so the rest of the string is the draft as cut.
    EXPECT_EQ(utf8_length(review.substr(review.find("=== DRAFT ===\n") + 14)), 12000u);
    EXPECT_TRUE(utf8_valid(review));

    std::string reqs;
    for (int i = 0; i < 5000; ++i) reqs += "\xC3\xA9";
    const std::string check = compliance_check_prompt(draft, reqs);
    EXPECT_TRUE(check.starts_with("=== FUNDER REQUIREMENTS ===\n"));
    const auto draft_at = check.find("\n\n=== DRAFT ===\n");
    // The requirements start at 28, the length of the first heading with its newline, and run up
    // to the draft heading. Of the 5000 characters supplied, 4000 remain.
    EXPECT_EQ(utf8_length(check.substr(28, draft_at - 28)), 4000u);
    EXPECT_TRUE(
        check.ends_with("\n\nProduce: a REQUIREMENTS CHECKLIST (each item: Yes/Partial/Missing + note), an "
                        "OVERALL READINESS score /100, and TOP FIXES (max 3)."));
    EXPECT_TRUE(utf8_valid(check));
}

TEST(DraftPrompts, ComplianceCheckWithoutRequirementsAsksToInferThem) {
    // Blank requirements are replaced by a request to infer them, but an empty draft gets no
    // substitute: its heading is followed directly by the two newlines before the closing
    // instructions.
    EXPECT_EQ(compliance_check_prompt("", "  \n"),
              "=== FUNDER REQUIREMENTS ===\n(No explicit requirements were provided - infer the funder's likely "
              "requirements for this type of application and check against standard grant-proposal expectations.)"
              "\n\n=== DRAFT ===\n\n\nProduce: a REQUIREMENTS CHECKLIST (each item: Yes/Partial/Missing + note), an "
              "OVERALL READINESS score /100, and TOP FIXES (max 3).");
}

// The drafting instructions refer to prompt sections by their headings. Renaming a heading in the
// builder alone would leave the instructions pointing at a section the model never sees.
TEST(DraftPrompts, SystemTextsNameTheSectionsTheyRelyOn) {
    EXPECT_TRUE(contains(draft_system(), "ORGANIZATION KNOWLEDGE"));
    EXPECT_TRUE(contains(draft_system(), "FUNDER APPLICATION DOCUMENT"));
    EXPECT_TRUE(contains(draft_system(), "The Corvell"));
    EXPECT_TRUE(contains(review_system(), "bracketed placeholder"));
    EXPECT_TRUE(contains(compliance_check_system(), "Yes / Partial / Missing"));
}
