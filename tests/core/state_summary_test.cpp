// The live state summary sent with each question to the model.
#include "core/assistant/state_summary.h"

#include <gtest/gtest.h>
#include <string>

using namespace mireldev;
namespace chr = std::chrono;

namespace {
constexpr chr::year_month_day TODAY{chr::year(2026), chr::June, chr::day(15)};
}  // namespace

TEST(MirelState, SaysWhatIsMissingAndWhatIsDue) {
    const Json doc = {{"pipeline", Json::array({Json{{"Title", "A"}, {"Stage", "Applying"}, {"Deadline", "6/10/2026"}},
                                                Json{{"Title", "B"}, {"Deadline", "6/20/2026"}},
                                                Json{{"Title", "C"}, {"Stage", "Awarded"}, {"Deadline", "6/1/2026"}}})},
                      {"drafts", "not a list"}};
    OrgProfile profile;
    profile.org = "Corvell Food Bank";
    profile.impact_stats = "1,200 families a month";
    LlmSettings llm;
    llm.provider = "openai";

    EXPECT_EQ(mirel_state("Search", doc, profile, llm, true, 4, TODAY),
              "- Tab they are looking at: Search\n"
              "- Organization profile: NOT filled in yet \u2014 this is step one\n"
              "- Knowledge Base: has content, so AI drafts can be complete\n"
              "- AI provider: OpenAI chosen but NO key set \u2014 AI features are blocked until they add one\n"
              "- Search results currently on screen: 4\n"
              "- Pipeline: 3 grants (1 Interested, 1 Applying, 1 Awarded); win rate 100%\n"
              "- DEADLINES: 1 already OVERDUE \u2014 worth mentioning first\n"
              "- Deadlines due soon: 1\n"
              "- AI drafts written so far: 0");

    llm.api_key = "k";
    const std::string with_key = mirel_state("Search", Json::object(), profile, llm, false, 0, TODAY);
    EXPECT_NE(with_key.find("\n- AI provider: OpenAI (default model)\n"), std::string::npos) << with_key;
    EXPECT_NE(with_key.find("\n- Pipeline: empty \u2014 they have not added any grants yet\n"), std::string::npos)
        << with_key;
}
