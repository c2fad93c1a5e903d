// The assistant's knowledge: FAQ scoring with the left-edge rule, the prompt
// that folds the conversation, the system text, and the safe HTML of the
// transcript.
#include "core/assistant/assistant.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace mireldev;

namespace {

// The index of the FAQ entry that answers `question`, or -1 for the fallback.
int answered_by(const std::string& question) {
    const std::string answer = offline_answer(question);
    for (std::size_t i = 0; i < FAQ().size(); ++i) {
        if (answer == FAQ()[i].answer) return static_cast<int>(i);
    }
    EXPECT_EQ(answer, FALLBACK) << question;
    return -1;
}

struct FaqCase {
    std::string question;
    int entry;  // 1-based as the table of entries counts them; 0 = fallback
    int score;  // the winner's score; 0 = not checked
};

TEST(AssistantFaq, QuestionsReachTheirEntries) {
    const std::vector<FaqCase> cases = {
        {"How do I get started?", 3, 5},
        {"Which AI provider should I pick, and is one free?", 1, 8},
        {"What is the Knowledge Base and why does it matter?", 2, 0},
        {"How do I find grants my corps is eligible for?", 4, 8},
        {"How do I write my first application?", 5, 6},
        {"What should I do next?", 0, 0},
        {"How do I set up AI?", 1, 7},
        {"Can it submit my application?", 5, 3},  // tie with "submit": the earlier entry keeps it
        {"Where is my data stored?", 13, 14},
        {"What is the capital of France?", 0, 0},
        {"megaphone", 0, 0},
        {"gaps", 0, 0},
        {"agentic", 4, 3},
        {"OPPORTUNITIES in Ohio", 4, 3},  // lower-cased; a trigger may start a longer word
        {"", 0, 0},
        {"   \n\t", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        EXPECT_EQ(answered_by(c.question) + 1, c.entry);
        EXPECT_EQ(is_offline_capable(c.question), c.entry != 0);
        if (c.score) {
            EXPECT_EQ(faq_scores(c.question)[static_cast<std::size_t>(c.entry - 1)], c.score);
        }
    }
    EXPECT_EQ(offline_answer(std::nullopt), std::string(FALLBACK));
}

TEST(AssistantFaq, TriggersMatchOnlyAtTheLeftEdgeOfAWord) {
    // "ics" inside "physics" and "agent" inside "reagent" do not count.
    EXPECT_EQ(faq_scores("physics reagent")[7], 0);
    EXPECT_EQ(faq_scores("physics reagent")[3], 0);
    // Punctuation before a trigger is an edge; a digit is not.
    EXPECT_EQ(faq_scores("(ics) file")[7], 3);
    EXPECT_EQ(faq_scores("2ics")[7], 0);
    // A trigger counts once however often it occurs.
    EXPECT_EQ(faq_scores("draft draft draft")[4], 3);
}

TEST(AssistantFaq, SuggestedQuestionsAndTableShape) {
    ASSERT_EQ(FAQ().size(), 16u);
    EXPECT_EQ(SUGGESTED[0], "How do I get started?");
    EXPECT_EQ(SUGGESTED[5], "What should I do next?");
    for (const auto& e : FAQ()) {
        for (auto t : e.triggers) {
            for (char ch : t) {
                EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << t;
            }
        }
    }
    EXPECT_EQ(FAQ()[13].answer,
              "Settings has a dark mode checkbox \u2014 tick it and the whole app switches immediately.");
}

TEST(AssistantPrompt, KeepsTheLastSixCompleteTurns) {
    std::vector<Turn> history;
    for (int i = 1; i <= 9; ++i) history.push_back({"q" + std::to_string(i), " a" + std::to_string(i) + " "});
    history.insert(history.begin() + 8, Turn{"no answer", ""});
    const std::string prompt = mirel_prompt(history, "  And now?  ");
    EXPECT_EQ(prompt,
              "Earlier in this conversation:\nUser: q4\nMirel: a4\nUser: q5\nMirel: a5\nUser: q6\nMirel: a6\n"
              "User: q7\nMirel: a7\nUser: q8\nMirel: a8\nUser: q9\nMirel: a9\n\nThe user now asks:\nAnd now?");
    EXPECT_EQ(mirel_prompt({}, "Hi"), "The user now asks:\nHi");
    EXPECT_EQ(mirel_prompt({{"", "orphan"}}, "Hi"), "The user now asks:\nHi");
}

TEST(AssistantPrompt, SystemTextCarriesTheStateOnlyWhenGiven) {
    const std::string bare = mirel_system("");
    EXPECT_EQ(bare, std::string(MIREL_PERSONA) + "\n--- APP GUIDE ---\n" + std::string(APP_GUIDE));
    EXPECT_TRUE(bare.starts_with("You are Mirel, the built-in assistant inside MirelDev."));
    EXPECT_EQ(mirel_system("- Pipeline: empty"), bare + "\n--- THE USER'S APP RIGHT NOW ---\n- Pipeline: empty");
}

TEST(AssistantHtml, ParagraphsListsAndEscaping) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a < b & c", "<p style='margin:6px 0'>a &lt; b &amp; c</p>"},
        {"1. First\n2) Second",
         "<ul style='margin:4px 0 4px 16px;padding-left:8px'><li style='margin:2px 0'>First</li>"
         "<li style='margin:2px 0'>Second</li></ul>"},
        {"\u2022 one\n-  two\n* three",
         "<ul style='margin:4px 0 4px 16px;padding-left:8px'><li style='margin:2px 0'>one</li>"
         "<li style='margin:2px 0'>two</li><li style='margin:2px 0'>three</li></ul>"},
        {"Intro\n- item", "<p style='margin:6px 0'>Intro<br>- item</p>"},
        {"**bold**", "<p style='margin:6px 0'>**bold**</p>"},
        {"-dash", "<p style='margin:6px 0'>-dash</p>"},
        {"One\n\n \t\n\nTwo\r\nlines", "<p style='margin:6px 0'>One</p><p style='margin:6px 0'>Two<br>lines</p>"},
        {"\"quoted\" 'too'", "<p style='margin:6px 0'>\"quoted\" 'too'</p>"},
        {"", "<p></p>"},
        {"  \n \n", "<p></p>"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(to_html(in), out) << in;
    EXPECT_EQ(to_html(std::nullopt), "<p></p>");
}

// No "<" of the input may ever reach the output as mark-up: after removing
// the only tags the converter writes, no "<" is left.
TEST(AssistantHtml, NoInputAngleBracketSurvivesUnescaped) {
    const std::vector<std::string> ours = {"<p></p>",
                                           "<p style='margin:6px 0'>",
                                           "</p>",
                                           "<br>",
                                           "<ul style='margin:4px 0 4px 16px;padding-left:8px'>",
                                           "<li style='margin:2px 0'>",
                                           "</li>",
                                           "</ul>"};
    const std::string alphabet[] = {"<",  ">",    "&",      "<script>", "</p>", "<br>",
                                    "\n", "\n\n", " ",      "\t",       "-",    "*",
                                    "1.", "2)",   "\u2022", "a",        "lt;",  "<li style='margin:2px 0'>",
                                    "\r", "\""};
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1), len(0, 60);
    for (int n = 0; n < 5000; ++n) {
        std::string in;
        for (std::size_t i = len(rng); i > 0; --i) in += alphabet[pick(rng)];
        std::string out = to_html(in);
        for (const auto& tag : ours) {
            for (auto pos = out.find(tag); pos != std::string::npos; pos = out.find(tag)) out.erase(pos, tag.size());
        }
        ASSERT_EQ(out.find('<'), std::string::npos) << in;
        ASSERT_EQ(out.find('>'), std::string::npos) << in;
    }
}

}  // namespace

namespace {
// Every FAQ answer's lists come out as lists: a paragraph never mixes a
// lead-in line with bullets.
TEST(AssistantFaq, AnswersRenderTheirListsAsLists) {
    for (const auto& e : FAQ()) {
        const std::string html = to_html(e.answer);
        EXPECT_EQ(html.find("<br>\u2022"), std::string::npos) << e.answer;
        EXPECT_EQ(html.find("<br>1. "), std::string::npos) << e.answer;
    }
}
}  // namespace
