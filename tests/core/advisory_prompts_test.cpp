/*
 * Feeds small JSON records and profiles to the functions that build model prompts and compares the
 * resulting text, mostly character by character, since the model and the board report depend on
 * the exact layout. The constants describe one consistent capital plan, and tests copy or replace
 * parts of them to reach an edge case. Fixed facts are compared as a prefix of the prompt, while
 * the headings after them are checked only by how they start, so the instructions there can be
 * reworded. Table-driven tests use `line_starting` to pull out the single line a case is about and
 * keep the rest of the prompt out of the comparison. The system texts are held more loosely still,
 * by the fragments they must contain.
 */
#include "core/ai/advisory_prompts.h"

#include "core/util/utf8.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace mireldev;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Splits at newlines without dropping empty pieces: "a\nb" gives two lines, "a\n" gives "a" and
// "", and an empty text gives one empty line. The result therefore has at least one element, and a
// stray newline at the end of a prompt shows up as an extra line in the size checks below.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // `substr` takes a length, not an end position, hence `end - start`. When the text ends in
        // a newline, `start` equals the text's size on the last turn, which `substr` accepts and
        // answers with "".
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

// The line that starts with `prefix`, or "<none>".
std::string line_starting(const std::string& text, const std::string& prefix) {
    // The first match wins. The line comes back without its newline, so comparing it with an
    // expected string also proves that nothing follows on that line.
    for (const std::string& line : lines_of(text)) {
        // `rfind` with position 0 can match only at the very start, which makes it a prefix test
        // that does not scan the rest of the line.
        if (line.rfind(prefix, 0) == 0) return line;
    }
    // A marker rather than an empty string, so that a table can expect an absent line and tell it
    // apart from a blank one.
    return "<none>";
}

// Of the fields set here, only `years_serving` shows up in the knowledge block, as the 42 in
// `kKnowledge`; the others appear in the organisation lines. A default `OrgProfile{}` produces no
// block at all, and the tests use it for that case.
OrgProfile profile_with_knowledge() {
    OrgProfile p;
    p.org = "The Corvell - Rivertown Corps";
    p.location = "Rivertown, OH";
    p.mission = "Meeting human needs without discrimination";
    p.program = "Food pantry";
    p.years_serving = "42";
    return p;
}

// Starts with its own blank line and ends without a newline, so it can be appended straight after
// an organisation line. A prompt without knowledge then has no gap to close.
const std::string kKnowledge =
    "\n\n=== ORGANIZATION KNOWLEDGE (REAL facts - use directly, do not bracket) ===\nYears serving locally: 42";

// A capital summary, levers and gap record as the capital model gives them.
const Json kAssumptions = {{"scenario", "Stretch"}, {"program_share", 0.83}};
const Json kSummary = {{"scenario", "Stretch"},
                       {"base_year_total", 7000000.0},
                       {"year1_total", 7711000.0},
                       {"year3_total", 9394067.4},
                       {"cumulative", 25610497.2},
                       {"recurring_y1", 1058304.3},
                       {"recurring_y3", 1164308.0},
                       {"sustainer_base_y3", 3880.7},
                       {"shares", {{"engine1", 0.37}, {"engine2", 0.21}, {"engine3", 0.17}, {"engine4", 0.25}}},
                       {"funds_to_programs_y1", 6400130.0}};
// The gap is the target less weighted and awarded, 1,200,000 - 150,000 - 50,000 = 1,000,000, and
// at 40,000 per grant that takes 25 awards. In the breakdown the prompt shows `amount`, not
// `weighted`: Interested reads $80,000 rather than $4,000. Interested also stays ahead of Awarded,
// so the stages are not sorted by name.
const Json kGap = {{"target", 1200000.0},
                   {"weighted", 150000.0},
                   {"awarded", 50000.0},
                   {"gap", 1000000.0},
                   {"avg_grant", 40000.0},
                   {"awards_needed", 25.0},
                   {"on_track", false},
                   {"breakdown",
                    {{"Interested", {{"count", 2}, {"amount", 80000.0}, {"weighted", 4000.0}}},
                     {"Awarded", {{"count", 1}, {"amount", 50000.0}, {"weighted", 50000.0}}}}}};

}  // namespace

// A text must be a number as a whole, apart from surrounding blanks, or it counts as zero; "12abc"
// does not yield 12. This also means a value can't be formatted twice, because "$1,200" reads as
// $0. Booleans are not taken as 0 or 1, and NaN and infinity give $0 instead of reaching the
// prompt.
TEST(AdvisoryPrompts, MoneyIsWholeDollarsWithGroupsAndZeroForAnythingElse) {
    struct Case {
        Json value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {1234.5, "$1,234"},  // exact half to the even neighbour
        {1235.5, "$1,236"},
        {1234.51, "$1,235"},
        {-1234.4, "$-1,234"},  // "$" before the minus sign
        {-0.4, "$0"},          // never "$-0"
        {0, "$0"},
        {1000000, "$1,000,000"},
        {999, "$999"},
        {"1200", "$1,200"},  // a text holding a number is read
        {" 2500.5 ", "$2,500"},
        {"+7", "$7"},
        {"1e3", "$1,000"},
        {"$1,200", "$0"},  // not a number
        {"abc", "$0"},
        {"", "$0"},
        {"12abc", "$0"},
        {"nan", "$0"},
        {"inf", "$0"},
        {Json(), "$0"},
        {true, "$0"},
        {Json::array({5}), "$0"},
    };
    for (const Case& c : cases) {
        // Many rows expect "$0", so the dumped value is what identifies a failing one; it also
        // shows quotes around texts, separating "1200" from 1200.
        EXPECT_EQ(_fmt_money(c.value), c.expected) << c.value.dump();
    }
}

// The spacing is part of the comparison, including the uneven padding after the engine names and
// the missing space after the Engine 3 colon. Changing a label or its padding in the builder means
// changing it here and in the two tests below that quote the same lines.
TEST(AdvisoryPrompts, CapitalAdvisorLaysOutTheSnapshotWordForWord) {
    const std::string p = capital_advisor_prompt(kAssumptions, kSummary, kGap);
    const std::string facts =
        "CAPITAL PLAN SNAPSHOT (scenario: Stretch)\n"
        "- Base-year total raised: $7,000,000\n"
        "- Year-1 projected: $7,711,000\n"
        "- Year-3 projected: $9,394,067\n"
        "- 3-year cumulative new capital: $25,610,497\n"
        "- Funds to programs (Yr 1, 83%): $6,400,130\n"
        "- Recurring giving run-rate: $1,058,304 (Yr1) -> $1,164,308 (Yr3); sustainer base Yr3 ~3880\n"
        "\n"
        "ENGINE MIX (share of Year-1 total):\n"
        "- Engine 1 Individual & Digital: 37%\n"
        "- Engine 2 Major & Planned:      21%\n"
        "- Engine 3 Grants & Institutional:17%\n"
        "- Engine 4 Earned & Events:       25%\n"
        "\n"
        "ENGINE 3 (GRANTS) - LIVE PIPELINE vs TARGET:\n"
        "- Engine-3 base-year target: $1,200,000\n"
        "- Probability-weighted pipeline value: $150,000\n"
        "- Already awarded (confirmed): $50,000\n"
        "- Gap to target: $1,000,000\n"
        "- Avg grant size in pipeline: $40,000\n"
        "- Estimated additional awards needed to close gap: 25.0\n"
        "- Pipeline by stage: Interested 2 grant(s) = $80,000; Awarded 1 grant(s) = $50,000\n"
        "\n"
        "Write a concise, board-ready capital brief with these sections, each on its own line as a heading:\n";
    // An assertion that stops the test, because the `substr(facts.size())` that follows would
    // throw if the prompt were shorter than the facts.
    ASSERT_EQ(p.substr(0, facts.size()), facts);

    // The board report turns these upper-case lines into headings.
    const std::vector<std::string> lines = lines_of(p.substr(facts.size()));
    // Must hold before the loop indexes `lines`. Exactly four also means no blank line between the
    // sections and no newline after the last one.
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::string> headings = {"EXECUTIVE SUMMARY - ", "GRANTS (ENGINE 3) GAP - ", "RECOMMENDATIONS - ",
                                               "SCENARIO NOTE - "};
    for (std::size_t i = 0; i < headings.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(headings[i], 0), 0u) << lines[i];
        // The heading must be followed by more than 20 characters of instruction, whatever their
        // wording. "SCENARIO NOTE - " has 16 characters, so its line needs at least 37.
        EXPECT_GT(lines[i].size(), headings[i].size() + 20) << lines[i];
    }
}

TEST(AdvisoryPrompts, CapitalAdvisorOptionalLinesAndMissingFigures) {
    // Nothing at all: every figure reads as zero and the optional lines vanish.
    const std::string empty = capital_advisor_prompt(Json::object(), Json::object(), Json::object());
    // A missing scenario falls back to "Base". Index 0 exists even for an empty prompt, because
    // `lines_of` returns at least one line.
    EXPECT_EQ(lines_of(empty)[0], "CAPITAL PLAN SNAPSHOT (scenario: Base)");
    for (const char* line :
         {"- Base-year total raised: $0", "- Funds to programs (Yr 1, 0%): $0",
          "- Recurring giving run-rate: $0 (Yr1) -> $0 (Yr3); sustainer base Yr3 ~0",
          "- Engine 1 Individual & Digital: 0%", "- Engine 2 Major & Planned:      0%",
          "- Engine 3 Grants & Institutional:0%", "- Engine 4 Earned & Events:       0%", "- Gap to target: $0"}) {
        // The added newline pins the end of the line. Without it, "$0" would also match a line
        // that goes on, such as one reading "$0.50".
        EXPECT_TRUE(contains(empty, std::string(line) + "\n")) << line;
    }
    // These fragments leave out the figures, so the line must be gone altogether and not merely
    // read zero.
    for (const char* absent : {"Avg grant size", "Estimated additional awards", "Pipeline by stage"}) {
        EXPECT_FALSE(contains(empty, absent)) << absent;
    }
    // Null records behave like empty ones.
    EXPECT_EQ(capital_advisor_prompt(Json(), Json(), Json()), empty);

    struct Case {
        const char* name;
        Json gap;
        std::string prefix;
        std::string expected;  // the whole line, or "<none>"
    };
    const std::string needed = "- Estimated additional awards needed to close gap: ";
    const std::string avg = "- Avg grant size in pipeline: ";
    // Zero is treated differently by the two optional figures: zero awards needed is a real answer
    // and prints "0.0", while a zero average grant says nothing and drops its line. Null drops
    // both. 2.25 and 2.75 are exact in binary, so they are true ties and go to the even digit, 2.2
    // and 2.8; likewise 33333.5 becomes $33,334.
    const std::vector<Case> cases = {
        {"zero awards needed is still said", {{"awards_needed", 0}}, needed, needed + "0.0"},
        {"null awards needed", {{"awards_needed", nullptr}}, needed, "<none>"},
        {"one decimal, half to even", {{"awards_needed", 2.25}}, needed, needed + "2.2"},
        {"one decimal, rounded up", {{"awards_needed", 2.75}}, needed, needed + "2.8"},
        {"whole number", {{"awards_needed", 3}}, needed, needed + "3.0"},
        {"zero average grant", {{"avg_grant", 0.0}}, avg, "<none>"},
        {"null average grant", {{"avg_grant", nullptr}}, avg, "<none>"},
        {"average grant", {{"avg_grant", 33333.5}}, avg, avg + "$33,334"},
        {"empty breakdown", {{"breakdown", Json::object()}}, "- Pipeline by stage", "<none>"},
        {"breakdown keeps its order",
         {{"breakdown",
           {{"Submitted", {{"count", 1}, {"amount", 25000.0}}}, {"Applying", {{"count", 3}, {"amount", 0.0}}}}}},
         "- Pipeline by stage",
         "- Pipeline by stage: Submitted 1 grant(s) = $25,000; Applying 3 grant(s) = $0"},
    };
    for (const Case& c : cases) {
        // The case's record replaces `kGap` entirely and is not merged into it, so a line can only
        // come from the one key the case sets.
        const std::string p = capital_advisor_prompt(kAssumptions, kSummary, c.gap);
        EXPECT_EQ(line_starting(p, c.prefix), c.expected) << c.name;
    }
}

TEST(AdvisoryPrompts, CapitalAdvisorRoundsPercentagesToWholeNumbers) {
    struct Case {
        double fraction;
        std::string expected;
    };
    // 0.125, 0.375 and 0.625 are exact in binary and give true ties: 12.5 goes down to 12, 37.5 up
    // to 38 and 62.5 down to 62. Rounding halves upwards would turn the first into 13 and the
    // third into 63.
    const std::vector<Case> cases = {
        {0.125, "12%"}, {0.375, "38%"}, {0.625, "62%"}, {0.999, "100%"}, {0.0, "0%"}, {1.0, "100%"}, {0.004, "0%"},
    };
    for (const Case& c : cases) {
        Json summary = kSummary;
        summary["shares"]["engine3"] = c.fraction;
        // The same fraction goes in as the program share, so one row checks the rounding in two
        // separate lines of the prompt.
        const Json assumptions = {{"program_share", c.fraction}};
        const std::string p = capital_advisor_prompt(assumptions, summary, kGap);
        EXPECT_EQ(line_starting(p, "- Engine 3 Grants"), "- Engine 3 Grants & Institutional:" + c.expected)
            << c.fraction;
        // The amount stays $6,400,130 while the percentage changes: the prompt prints the stored
        // figure and does not work it out again from the share.
        EXPECT_EQ(line_starting(p, "- Funds to programs"), "- Funds to programs (Yr 1, " + c.expected + "): $6,400,130")
            << c.fraction;
    }
    // The sustainer base is cut, not rounded.
    Json summary = kSummary;
    // Rounding would give 100, and the newline in the expected text rules out "~99.99".
    summary["sustainer_base_y3"] = 99.99;
    EXPECT_TRUE(contains(capital_advisor_prompt(kAssumptions, summary, kGap), "sustainer base Yr3 ~99\n"));
}

namespace {

// The deadlines use explicit `Json::array` calls because a plain brace list of pairs that start
// with a string would be read as an object with the titles as keys. Overdue days are negative, and
// `win` is already a percentage, unlike the fractions in the capital summary. 125000.5 is a tie
// that must print as $125,000.
Json next_action_context() {
    return {{"org", "The Corvell - Rivertown Corps"},
            {"profile_gaps", {"mission", "typical request amount"}},
            {"counts", {{"Interested", 3}, {"Applying", 0}, {"Submitted", 1}, {"Awarded", 1}, {"Declined", 0}}},
            {"total_requested", 125000.5},
            {"total_awarded", 40000},
            {"win", 100.0},
            {"drafts", 4},
            {"overdue", Json::array({Json::array({"Old grant", -3})})},
            {"soon", Json::array({Json::array({"Food grant", 0}), Json::array({"Youth grant", 12})})},
            {"engine3", {{"target", 1200000}, {"weighted", 150000}, {"gap", 1000000}, {"awards_needed", 25.4}}}};
}

}  // namespace

// The tracked total is the sum of the stages, 3 + 0 + 1 + 1 + 0 = 5, but stages at zero are left
// out of the list in brackets. Overdue -3 is worded as "3 days past", and 25.4 awards become
// "~25".
TEST(AdvisoryPrompts, NextActionLaysOutTheDashboardWordForWord) {
    const std::string p = next_action_prompt(next_action_context());
    const std::string facts =
        "CURRENT STATE OF THE DEVELOPMENT SHOP\n"
        "\n"
        "Organization: The Corvell - Rivertown Corps\n"
        "Profile still missing: mission, typical request amount\n"
        "Grant pipeline: 5 tracked (Interested 3, Submitted 1, Awarded 1)\n"
        "Total requested: $125,000 | awarded: $40,000 | win rate (decided): 100%\n"
        "Drafts prepared: 4\n"
        "OVERDUE deadlines (1): Old grant (3 days past)\n"
        "Deadlines within 2 weeks (2): Food grant (in 0 days); Youth grant (in 12 days)\n"
        "Capital plan - Engine 3 (Grants): target $1,200,000, weighted pipeline $150,000, gap $1,000,000, "
        "~25 more awards to close.\n"
        "\n"
        "Give a short brief with exactly these two headings on their own lines:\n";
    ASSERT_EQ(p.substr(0, facts.size()), facts);
    const std::vector<std::string> lines = lines_of(p.substr(facts.size()));
    // Guards the two index accesses below, and shows that nothing comes after the second heading.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("TOP ACTIONS THIS WEEK - ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("WATCH-OUTS - ", 0), 0u);
}

TEST(AdvisoryPrompts, NextActionEdgeCases) {
    // `change` edits a copy of the full context, so a row states only how it differs from the
    // normal dashboard. `prefix` then selects the line to compare.
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::string prefix;
        std::string expected;  // the whole line, or "<none>"
    };
    // Awards needed differs here from the capital brief: zero adds nothing to the line, where the
    // brief prints "0.0", and the figure is a whole number, so 2.5 gives "~2" and 3.5 gives "~4".
    // Leaving out the engine-3 record removes the whole line.
    const std::vector<Case> cases = {
        {"no name", [](Json& c) { c["org"] = ""; }, "Organization:", "Organization: [not set]"},
        {"name missing", [](Json& c) { c.erase("org"); }, "Organization:", "Organization: [not set]"},
        {"no profile gaps", [](Json& c) { c["profile_gaps"] = Json::array(); }, "Profile still missing", "<none>"},
        {"every stage at zero",
         [](Json& c) {
             // Iterating over a JSON object yields its values, and the reference makes the
             // assignment change the context itself. The stages remain as keys, all at zero, which
             // must read the same as having no counts.
             for (Json& n : c["counts"]) n = 0;
         },
         "Grant pipeline:", "Grant pipeline: 0 tracked (empty)"},
        {"no counts at all", [](Json& c) { c.erase("counts"); },
         "Grant pipeline:", "Grant pipeline: 0 tracked (empty)"},
        {"win rate half to even", [](Json& c) { c["win"] = 12.5; },
         "Total requested:", "Total requested: $125,000 | awarded: $40,000 | win rate (decided): 12%"},
        {"missing totals",
         [](Json& c) {
             c.erase("total_requested");
             c.erase("total_awarded");
             c.erase("win");
         },
         "Total requested:", "Total requested: $0 | awarded: $0 | win rate (decided): 0%"},
        {"no drafts record", [](Json& c) { c.erase("drafts"); }, "Drafts prepared:", "Drafts prepared: 0"},
        {"eight overdue list six, count eight",
         [](Json& c) {
             c["overdue"] = Json::array();
             // Builds G8 at -80 days down to G1 at -10. The prompt names the first six in the
             // order given, so G2 and G1 are dropped, yet the number in brackets still counts all
             // eight.
             for (int i = 8; i >= 1; --i) c["overdue"].push_back(Json::array({"G" + std::to_string(i), -10 * i}));
         },
         "OVERDUE",
         "OVERDUE deadlines (8): G8 (80 days past); G7 (70 days past); G6 (60 days past); G5 (50 days past); "
         "G4 (40 days past); G3 (30 days past)"},
        {"seven soon list six",
         [](Json& c) {
             c["soon"] = Json::array();
             // S0 to S6 lie 0 to 6 days ahead; S6 is counted but not listed. The wording does not
             // change for one day, hence "in 1 days".
             for (int i = 0; i < 7; ++i) c["soon"].push_back(Json::array({"S" + std::to_string(i), i}));
         },
         "Deadlines within",
         "Deadlines within 2 weeks (7): S0 (in 0 days); S1 (in 1 days); S2 (in 2 days); S3 (in 3 days); "
         "S4 (in 4 days); S5 (in 5 days)"},
        {"deadlines as records",
         [](Json& c) {
             // Deadlines may also come as records with `title` and `days` instead of pairs. An
             // empty title reads "untitled", so the entry is still listed.
             c["soon"] = Json::array({{{"title", "Arts grant"}, {"days", 5}}, {{"title", ""}, {"days", 6}}});
         },
         "Deadlines within", "Deadlines within 2 weeks (2): Arts grant (in 5 days); untitled (in 6 days)"},
        {"only overdue: no all-clear line", [](Json& c) { c["soon"] = Json::array(); }, "No imminent", "<none>"},
        {"neither overdue nor soon",
         [](Json& c) {
             // Both lists must be empty for the all-clear line; the row above shows that an
             // overdue grant alone suppresses it.
             c["overdue"] = Json::array();
             c["soon"] = Json::array();
         },
         "No imminent", "No imminent deadlines in the pipeline."},
        {"zero awards needed adds nothing", [](Json& c) { c["engine3"]["awards_needed"] = 0; }, "Capital plan",
         "Capital plan - Engine 3 (Grants): target $1,200,000, weighted pipeline $150,000, gap $1,000,000."},
        {"null awards needed adds nothing", [](Json& c) { c["engine3"]["awards_needed"] = nullptr; }, "Capital plan",
         "Capital plan - Engine 3 (Grants): target $1,200,000, weighted pipeline $150,000, gap $1,000,000."},
        {"awards needed half to even", [](Json& c) { c["engine3"]["awards_needed"] = 2.5; }, "Capital plan",
         "Capital plan - Engine 3 (Grants): target $1,200,000, weighted pipeline $150,000, gap $1,000,000, "
         "~2 more awards to close."},
        {"awards needed rounded up", [](Json& c) { c["engine3"]["awards_needed"] = 3.5; }, "Capital plan",
         "Capital plan - Engine 3 (Grants): target $1,200,000, weighted pipeline $150,000, gap $1,000,000, "
         "~4 more awards to close."},
        {"no engine-3 figures", [](Json& c) { c.erase("engine3"); }, "Capital plan", "<none>"},
    };
    for (const Case& c : cases) {
        // A fresh context per row, since `change` edits in place and erased keys would otherwise
        // carry over into later rows.
        Json context = next_action_context();
        c.change(context);
        EXPECT_EQ(line_starting(next_action_prompt(context), c.prefix), c.expected) << c.name;
    }

    // An empty context still gives a usable brief request.
    const std::string empty = next_action_prompt(Json::object());
    // Matching one unbroken block proves absence as well: the pipeline line follows the
    // organisation directly, so there is no line for profile gaps, and the request follows the
    // deadlines, so there is none for the capital plan.
    EXPECT_TRUE(contains(empty,
                         "Organization: [not set]\nGrant pipeline: 0 tracked (empty)\n"
                         "Total requested: $0 | awarded: $0 | win rate (decided): 0%\nDrafts prepared: 0\n"
                         "No imminent deadlines in the pipeline.\n\nGive a short brief"));
}

TEST(AdvisoryPrompts, ExplainFitPromptAndItsNotesCut) {
    const Json grant = {{"Title", "Community Food Security"},
                        {"Funder", "USDA"},
                        {"Source", "Grants.gov"},
                        {"Notes", "Supports food banks."}};
    // The profile has a years-serving fact, yet the whole-text comparison leaves no room for the
    // knowledge block: this prompt does not include it.
    EXPECT_EQ(explain_fit_prompt(profile_with_knowledge(), grant),
              "Organization: The Corvell - Rivertown Corps in Rivertown, OH.\n"
              "Mission: Meeting human needs without discrimination\n"
              "Program / need: Food pantry\n"
              "\n"
              "Grant opportunity:\n"
              "Title: Community Food Security\n"
              "Funder: USDA\n"
              "Source: Grants.gov\n"
              "Notes: Supports food banks.\n"
              "\n"
              "In 4-6 sentences: (1) how well this fits us and why; (2) the single strongest angle to win it; "
              "(3) one eligibility item or risk to verify.");

    // Unset fields stay empty; the notes are cut to 300 characters, not bytes.
    std::string notes;
    // "é" takes two bytes in UTF-8, so the notes are 400 characters but 800 bytes. Cutting at 300
    // bytes would leave only 150 characters.
    for (int i = 0; i < 400; ++i) notes += "é";
    const std::string p = explain_fit_prompt(OrgProfile{}, {{"Notes", notes}});
    EXPECT_TRUE(contains(p,
                         "Organization:  in .\nMission: \nProgram / need: \n\nGrant opportunity:\nTitle: \n"
                         "Funder: \nSource: \n"));
    const std::string cut = line_starting(p, "Notes: ").substr(7);
    EXPECT_EQ(utf8_length(cut), 300u);
    // A cut through the middle of a character would leave an invalid sequence at the end, which
    // the length check alone might not reveal.
    EXPECT_TRUE(utf8_valid(cut));

    // With the user's record at this level the model reads it and is asked about it.
    Json recorded = grant;
    // The win estimate and the record are set together and must share one line after the notes.
    // The unchanged `grant` above has neither key and gets neither that line nor the fourth
    // question.
    recorded["Win"] = "57%";
    recorded["_record"] = "Our record at this level: 2 of 9 won (calibrated 24%, likely 10\u201343%)";
    const std::string r = explain_fit_prompt(profile_with_knowledge(), recorded);
    EXPECT_TRUE(contains(r,
                         "Notes: Supports food banks.\nWin estimate: 57%. Our record at this level: 2 of 9 won "
                         "(calibrated 24%, likely 10\u201343%)\n\nIn 4-6 sentences: "))
        << r;
    EXPECT_TRUE(contains(r,
                         "(3) one eligibility item or risk to verify; (4) what our record at this level says about "
                         "the odds."))
        << r;
}

TEST(AdvisoryPrompts, AnswerQuestionNamesTheFunderOnlyWhenAGrantIsGiven) {
    const Json grant = {{"Title", "Community Food Security"}, {"Funder", "USDA"}};
    // The question is trimmed at both ends before it goes under its heading. The order is fixed
    // too: organisation, knowledge, funder, question.
    EXPECT_EQ(answer_question_prompt(profile_with_knowledge(), "  What is your capacity?\n", grant),
              "Organization: The Corvell - Rivertown Corps in Rivertown, OH\n"
              "Mission: Meeting human needs without discrimination\n"
              "Program area: Food pantry" +
                  kKnowledge +
                  "\n\nThis is for the funder: USDA - Community Food Security.\n"
                  "\n"
                  "=== FUNDER'S QUESTION ===\n"
                  "What is your capacity?\n"
                  "\n"
                  "Write a strong, ready-to-paste answer using the org's real facts above. If a word/character "
                  "limit is implied, keep it tight.");

    // Null is what a caller passes when no grant is selected; an empty object must behave the same
    // and not produce a funder line with blank names.
    for (const Json& none : {Json(), Json::object()}) {
        const std::string p = answer_question_prompt(OrgProfile{}, "Why you?", none);
        EXPECT_FALSE(contains(p, "This is for the funder")) << none.dump();
        // Program area is followed at once by the question heading, so the empty profile adds no
        // knowledge block either.
        EXPECT_TRUE(contains(p, "Program area: \n\n=== FUNDER'S QUESTION ===\nWhy you?\n\n")) << none.dump();
    }
    // Leaving out the grant argument must mean the same as passing null.
    EXPECT_EQ(answer_question_prompt(OrgProfile{}, "Why you?"),
              answer_question_prompt(OrgProfile{}, "Why you?", Json()));
}

TEST(AdvisoryPrompts, FunderStrategyListsTheSetFieldsInColumnOrder) {
    // Begins with the blank line that separates it from the fields, because the last field is
    // written without a newline. `head + field + tail` therefore works whichever field comes last.
    const std::string tail =
        "\n\nGive a short approach plan: (1) how well our work aligns with this funder and the strongest angle; "
        "(2) 2-3 concrete cultivation/outreach steps and timing; (3) what to ask for and how much; (4) what we "
        "still need to research about them.";
    const std::string head =
        "Our organization: The Corvell - Rivertown Corps in Rivertown, OH. Mission: Meeting human needs without "
        "discrimination. Programs: Food pantry." +
        kKnowledge + "\n\n=== FUNDER ===\n";

    // Stored key order differs from the column order; blanks count as unset.
    const Json full = {{"Notes", "Met at the spring summit"},
                       {"Contact", "J. Doe"},
                       {"Funder", "Rivertown Community Foundation"},
                       {"Type", "Community foundation"},
                       {"Priorities / Focus", "Hunger relief"},
                       {"Typical Grant", "$10k-$25k"},
                       {"Relationship", "Cultivating"},
                       {"Next Cycle / Deadline", "   "}};
    // Notes is stored first but printed last, so the order comes from the builder and not from the
    // record. The deadline holds only blanks and is left out together with its label.
    EXPECT_EQ(funder_strategy_prompt(full, profile_with_knowledge()), head +
                                                                          "Funder: Rivertown Community Foundation\n"
                                                                          "Type: Community foundation\n"
                                                                          "Priorities / Focus: Hunger relief\n"
                                                                          "Typical Grant: $10k-$25k\n"
                                                                          "Contact: J. Doe\n"
                                                                          "Relationship: Cultivating\n"
                                                                          "Notes: Met at the spring summit" +
                                                                          tail);

    EXPECT_EQ(funder_strategy_prompt({{"Funder", "Acme Fund"}, {"Type", ""}}, profile_with_knowledge()),
              head + "Funder: Acme Fund" + tail);
    // The fallback sentence appears when no field has a value at all. A funder name made of blanks
    // counts as no name, so that record gives the same text as null.
    const std::string unknown = head + "(only the name is known so far)" + tail;
    for (const Json& nothing : {Json::object(), Json(), Json{{"Funder", " "}}}) {
        EXPECT_EQ(funder_strategy_prompt(nothing, profile_with_knowledge()), unknown) << nothing.dump();
    }
}

TEST(AdvisoryPrompts, ProgressReportFallsBackForTypeAndNotes) {
    struct Case {
        Json obligation;
        std::string opening;
        std::string ending;
    };
    // A given type is used as written, with its capital letter, while a missing or blank one
    // becomes "progress report". Notes are not simply dropped when blank: the line ends with
    // "(none)".
    const std::vector<Case> cases = {
        {{{"Grant", "Food Security"}, {"Funder", "USDA"}, {"Type", "Report"}, {"Notes", "Q2 report"}},
         "Write a Report for the grant 'Food Security' from USDA.",
         "Notes: Q2 report"},
        {{{"Grant", "Food Security"}, {"Funder", "USDA"}},
         "Write a progress report for the grant 'Food Security' from USDA.",
         "Notes: (none)"},
        {{{"Grant", "Youth Arts"}, {"Funder", "Arts Council"}, {"Type", " "}, {"Notes", "  "}},
         "Write a progress report for the grant 'Youth Arts' from Arts Council.",
         "Notes: (none)"},
    };
    for (const Case& c : cases) {
        const std::string p = progress_report_prompt(profile_with_knowledge(), c.obligation);
        const std::string head =
            "Organization: The Corvell - Rivertown Corps in Rivertown, OH. Mission: Meeting "
            "human needs without discrimination." +
            kKnowledge + "\n\n" + c.opening + " ";
        // `head` ends in a space after the opening sentence, so the list of contents must continue
        // on the same line.
        EXPECT_EQ(p.substr(0, head.size()), head) << c.opening;
        // Sizes are unsigned, so without this check a prompt shorter than the ending would make
        // the subtraction below wrap round to a huge position and `substr` would throw.
        ASSERT_GE(p.size(), c.ending.size());
        EXPECT_EQ(p.substr(p.size() - c.ending.size()), c.ending) << c.opening;
        // One paragraph after the organisation block.
        EXPECT_FALSE(contains(p.substr(head.size()), "\n")) << c.opening;
        for (const char* item :
             {"what the grant funded", "activities to date", "people served", "budget", "thank-you", "next steps"}) {
            EXPECT_TRUE(contains(p, item)) << item;
        }
    }
    // Without knowledge the paragraph follows the organisation line directly.
    EXPECT_EQ(
        progress_report_prompt(OrgProfile{}, Json::object())
            .rfind("Organization:  in . Mission: .\n\nWrite a progress report for the grant '' from . Include: ", 0),
        0u);
}

TEST(AdvisoryPrompts, SystemTextsKeepTheSharedRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> parts;
    };
    // The fragments are matched with their case, so "ONLY" and "REAL data" must keep their
    // capitals. Only the first two texts are required to say "no markdown"; "plain text" is
    // checked for all of them in the loop.
    const std::vector<Case> cases = {
        {"capital",
         capital_advisor_system(),
         {"1: Individual & Digital", "2: Major & Planned Gifts", "3: Grants & Institutional",
          "4: Earned Revenue & Events", "board-ready", "missing", "no markdown"}},
        {"next action", next_action_system(), {"THIS WEEK", "missing", "no markdown"}},
        {"explain fit", explain_fit_system(), {"strongest angle", "weak"}},
        {"answer", answer_question_system(), {"ONLY", "bracketed placeholder"}},
        {"funder strategy", funder_strategy_system(), {"research"}},
        {"progress report", progress_report_system(), {"REAL data", "bracketed placeholder"}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(contains(c.text, "The Corvell")) << c.name;
        // "invent" stands for the rule against making up facts. It matches as a substring, so the
        // sentence around it can be reworded as long as that word stays.
        EXPECT_TRUE(contains(c.text, "invent")) << c.name;
        EXPECT_TRUE(contains(c.text, "plain text")) << c.name;
        for (const std::string& part : c.parts) EXPECT_TRUE(contains(c.text, part)) << c.name << ": " << part;
    }
}
