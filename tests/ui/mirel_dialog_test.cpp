// The assistant window: offline answers from the FAQ with the banner and the
// one-time Settings offer, model answers with the live state, the fallback
// note when the model cannot be reached or stalls, safe links, and the state
// summary itself.
#include "ui/dialogs/mirel_dialog.h"

#include "core/library/library.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "loopback_server.h"
#include "scripted_services.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui_test_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace mireldev;
using testsupport::AppHarness;
using testsupport::Reply;

namespace {

// SetUp's host ends in /v1, so the path the client calls on the loopback server includes it.
const std::string kChat = "/v1/chat/completions";
// The note stops at the colon because the reason for the failure follows. Tests match this
// beginning and look for the reason separately.
const char* const kNote =
    "(That answer came from my built-in guide \u2014 I could not reach the AI provider just now: ";

// Reports a missing widget by name but still returns null. Tests that expect a widget to be absent
// call findChild directly, so that no failure is recorded.
template <class T>
T* find(ui::MirelDialog* dlg, const char* name) {
    auto* w = dlg->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The smallest reply used here: one choice holding an assistant message. dump() escapes the
// content, so line breaks and markup can be passed in as they are.
std::string chat_reply(const std::string& content) {
    return Json{{"choices", Json::array({Json{{"message", {{"role", "assistant"}, {"content", content}}}}})}}.dump();
}

// Each test starts with a filled-in profile and the model's host replaced by the loopback server.
// Tests change the saved config through set() and only then build the harness, so the app starts
// with their values.
class MirelDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_secret_store(std::make_shared<MemorySecretStore>());
        Json doc = Json::object();
        // With no provider set in the config, questions go to this host, so a test gets model
        // answers without a key unless it picks another provider.
        doc["service_hosts"] = {{"ollama_office", model.base_url() + "/v1"}};
        doc["profile"] = {
            {"org", "Corvell Food Bank"}, {"mission", "Feed every neighbour"}, {"location", "Fresno, CA"}};
        doc["onboarded"] = true;
        save_config(doc);
    }
    void TearDown() override { set_secret_store(nullptr); }

    // Reads the saved config, replaces one key and writes it all back, so the other values from
    // SetUp survive.
    static void set(const char* key, Json value) {
        Json doc = uitest::saved_config();
        doc[key] = std::move(value);
        save_config(doc);
    }
    static ui::MirelDialog* open(AppHarness& h) {
        h.app->_ask_mirel();
        return h.app->mirel_dialog();
    }
    // Gives an empty string for a turn not answered yet, so a check on it fails instead of reading
    // past the end of the history.
    static QString answer_of(ui::MirelDialog* dlg, std::size_t turn) {
        return turn < dlg->history().size() ? QString::fromStdString(dlg->history()[turn].a) : QString();
    }

    testsupport::LoopbackServer model;
};

TEST_F(MirelDialogTest, WithoutAKeyAnswersFromTheGuideAndOffersSettingsOnce) {
    set("provider", "openai");
    AppHarness h;
    auto* dlg = open(h);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(find<QLabel>(dlg, "mirelBanner")->isHidden());
    EXPECT_TRUE(find<QLabel>(dlg, "mirelBanner")->text().contains("Settings \u25b8 AI"));
    EXPECT_TRUE(dlg->transcript_html().contains("Hello \U0001F44B I\u2019m Mirel."));
    // The offer is made only along with an offline answer, so there is none before the first
    // question.
    EXPECT_EQ(dlg->findChild<QPushButton*>("mirelOpenSettings"), nullptr);

    // A blank line does nothing.
    find<QLineEdit>(dlg, "mirelInput")->setText("   ");
    dlg->_send_typed();
    EXPECT_FALSE(find<QWidget>(dlg, "mirelChips")->isHidden());

    dlg->_send("How do I set up AI?");
    EXPECT_TRUE(find<QWidget>(dlg, "mirelChips")->isHidden());
    EXPECT_TRUE(dlg->history().empty());  // the answer comes a moment later, not at once
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == 1; }));
    // The expected text comes from the same function the window uses, so rewording the guide does
    // not break this check; the next one ties down how the answer starts.
    EXPECT_EQ(answer_of(dlg, 0).toStdString(), offline_answer("How do I set up AI?"));
    EXPECT_TRUE(answer_of(dlg, 0).startsWith("Pick your AI provider in Settings \u25b8 AI."));
    EXPECT_TRUE(dlg->transcript_html().contains("<ul style="));

    auto* offer = dlg->findChild<QPushButton*>("mirelOpenSettings");
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->text(), "Open Settings to choose an AI provider");
    auto* layout = dlg->layout();
    const int offer_at = layout->indexOf(offer);
    // The offer sits directly above the input row. The layout holds the row's container and not
    // the field, hence the parent widget.
    EXPECT_EQ(layout->itemAt(offer_at + 1)->widget(), find<QLineEdit>(dlg, "mirelInput")->parentWidget());

    dlg->_send("Where is my data stored?");
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == 2; }));
    // A second offline answer must not add a second button.
    EXPECT_EQ(dlg->findChildren<QPushButton*>("mirelOpenSettings").size(), 1);

    find<QPushButton>(dlg, "mirelClear")->click();
    EXPECT_TRUE(dlg->history().empty());
    EXPECT_FALSE(find<QWidget>(dlg, "mirelChips")->isHidden());
    // Clearing the chat empties the history but leaves the offer standing, still just one.
    EXPECT_EQ(dlg->findChildren<QPushButton*>("mirelOpenSettings").size(), 1);

    offer->click();
    // Settings is the last tab, so its index is the count minus one.
    EXPECT_EQ(h.app->tabs()->currentIndex(), h.app->tabs()->count() - 1);
    // Every answer so far came from the guide, without a single request to the server.
    EXPECT_EQ(model.request_count(), 0u);

    // A provider that needs no key is chosen: banner and offer go at the next refresh.
    auto* providers = h.app->findChild<QComboBox*>("provider_combo");
    providers->setCurrentIndex(providers->findData("ollama"));
    // Clearing also refreshes the banner and the offer, which is how the new provider takes effect
    // in the open window.
    dlg->_clear();
    EXPECT_TRUE(find<QLabel>(dlg, "mirelBanner")->isHidden());
    // The button is hidden and not deleted, so the pointer taken earlier may still be used here.
    EXPECT_TRUE(offer->isHidden());
}

TEST_F(MirelDialogTest, UnreachableModelFallsBackToTheGuideWithANote) {
    set("service_hosts",
        Json{{"ollama_office", "http://127.0.0.1:" + std::to_string(testsupport::refused_port()) + "/v1"}});
    AppHarness h;
    auto* dlg = open(h);
    EXPECT_TRUE(find<QLabel>(dlg, "mirelBanner")->isHidden());
    dlg->_send("How do I get started?");
    // Checked right after sending: the waiting state is set before _send returns, not when the
    // worker starts.
    EXPECT_TRUE(dlg->thinking());
    EXPECT_FALSE(find<QLineEdit>(dlg, "mirelInput")->isEnabled());
    EXPECT_EQ(find<QPushButton>(dlg, "mirelSend")->text(), "\u2026");
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == 1; }, 10000));
    const QString answer = answer_of(dlg, 0);
    // The guide's answer comes first and unchanged, then a blank line, then the note.
    EXPECT_TRUE(answer.startsWith(QString::fromStdString(offline_answer("How do I get started?")) + "\n\n" + kNote))
        << answer.toStdString();
    // The reason in the note names the host, so the user can tell which address did not answer.
    EXPECT_TRUE(answer.contains("127.0.0.1"));
    EXPECT_FALSE(dlg->thinking());
    EXPECT_TRUE(find<QLineEdit>(dlg, "mirelInput")->isEnabled());
    EXPECT_EQ(find<QPushButton>(dlg, "mirelSend")->text(), "Send");
    // A failed call is not "offline": no offer to open Settings.
    EXPECT_EQ(dlg->findChild<QPushButton*>("mirelOpenSettings"), nullptr);
}

TEST_F(MirelDialogTest, StalledModelGivesUpAtTheReadLimit) {
    Reply stalled;
    stalled.stall = true;
    model.route("POST", kChat, stalled);
    AppHarness h;
    auto* dlg = open(h);
    // The same seam the 60 s limit goes through, shortened.
    dlg->set_time_limits({std::chrono::seconds(2), std::chrono::seconds(1)});
    dlg->_send("How do I write my first application?");
    // The wait allows 15 s, far more than the shortened limits, so running out of time here means
    // that the limit did not work.
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == 1; }, 15000));
    EXPECT_TRUE(answer_of(dlg, 0).contains(kNote));
    // A stalled request is given up, not sent again.
    EXPECT_EQ(model.request_count(), 1u);
    model.stop();
}

TEST_F(MirelDialogTest, ModelAnswerCarriesStateAndRendersItsList) {
    Reply slow;
    slow.body = chat_reply("\u2022 Fill in the Knowledge Base\n\u2022 Run <b>Search</b>");
    // Keeps the first question pending long enough for the second to arrive while the window is
    // still thinking.
    slow.delay = std::chrono::milliseconds(300);
    model.route("POST", kChat, slow);
    set("pipeline", Json::array({Json{{"Title", "A"}, {"Funder", "F"}, {"Stage", "Interested"}},
                                 Json{{"Title", "B"}, {"Funder", "F"}, {"Stage", "Interested"}},
                                 Json{{"Title", "C"}, {"Funder", "F"}, {"Stage", "Awarded"}}}));
    AppHarness h;
    auto* dlg = open(h);
    dlg->_send("What should I do next?");
    dlg->_send("A second question while thinking");  // ignored
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == 1; }));
    // The answer reaches the history before the worker has quite finished, so waiting for one does
    // not cover the other.
    ASSERT_TRUE(uitest::wait_until([&] { return h.app->workers().running() == 0; }));
    ASSERT_EQ(model.request_count(), 1u);

    const Json body = Json::parse(model.requests()[0].body);
    EXPECT_EQ(body["max_tokens"], 900);
    // Message 0 holds the instructions with the app's state, message 1 the user's question.
    const std::string system = body["messages"][0]["content"];
    const std::string prompt = body["messages"][1]["content"];
    EXPECT_TRUE(system.starts_with("You are Mirel, the built-in assistant inside MirelDev."));
    EXPECT_NE(system.find("\n--- THE USER'S APP RIGHT NOW ---\n- Tab they are looking at: "), std::string::npos);
    // Stages are counted by name. The two grants still at Interested do not enter the win rate, so
    // one award with no loss makes 100%.
    EXPECT_NE(system.find("- Pipeline: 3 grants (2 Interested, 1 Awarded); win rate 100%"), std::string::npos);
    // The first question has no conversation before it, so nothing stands in front of it.
    EXPECT_EQ(prompt, "The user now asks:\nWhat should I do next?");

    const QString html = dlg->transcript_html();
    // Two bullet lines share one list; a list for each bullet would count 2.
    EXPECT_EQ(html.count("<ul "), 1);
    // Markup in a model's answer is escaped and shown as text, so an answer cannot put its own
    // tags into the transcript.
    EXPECT_TRUE(html.contains("<li style='margin:2px 0'>Run &lt;b&gt;Search&lt;/b&gt;</li>"));
    EXPECT_FALSE(html.contains("<b>Search</b>"));

    // The next question carries the conversation; after Clear chat it does not.
    model.route("POST", kChat, 200, chat_reply("Second answer"));
    dlg->_send("And then?");
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == 2; }));
    const std::string second = Json::parse(model.requests()[1].body)["messages"][1]["content"];
    EXPECT_TRUE(second.starts_with("Earlier in this conversation:\nUser: What should I do next?\nMirel: \u2022 Fill"));
    dlg->_clear();
    dlg->_send("Fresh start");
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == 1; }));
    // The third request overall, since the ignored question never reached the server. With the
    // history cleared, the prompt has the form of a first question again.
    EXPECT_EQ(Json::parse(model.requests()[2].body)["messages"][1]["content"], "The user now asks:\nFresh start");
}

// A chip clicked the moment an answer shows is taken, not dropped while the
// worker's thread winds down.
TEST_F(MirelDialogTest, AQuestionRightAfterAnAnswerIsTaken) {
    model.route("POST", kChat, 200, chat_reply("An answer"));
    AppHarness h;
    auto* dlg = open(h);
    auto* view = find<QTextBrowser>(dlg, "mirelTranscript");
    auto* input = find<QLineEdit>(dlg, "mirelInput");
    constexpr std::size_t turns = 4;
    // Each answer that appears is followed at once by the next question.
    QTimer next;
    // With a delay of 0 the next question goes out on the next pass of the event loop, after the
    // transcript change that started the timer has been handled, and not from inside it.
    next.setSingleShot(true);
    QObject::connect(&next, &QTimer::timeout, dlg, [&] {
        const std::size_t done = dlg->history().size();
        // Sends only when no question is open. After two answers, done is 2; two requests means
        // Question 3 may go, while a third request means it is already on its way.
        if (done == 0 || done >= turns || dlg->thinking() || model.request_count() > done) return;
        input->setText(QString("Question %1").arg(done + 1));
        dlg->_send_typed();
    });
    // One answer can change the transcript more than once; restarting the timer merges those
    // changes into a single try.
    QObject::connect(view, &QTextBrowser::textChanged, dlg, [&] { next.start(0); });
    dlg->_send("Question 1");
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == turns; }));
    // Four turns from exactly four requests: no question was dropped and none was sent twice.
    EXPECT_EQ(model.request_count(), turns);
    EXPECT_TRUE(input->text().isEmpty());
}

// "Clear chat" while an answer is pending: the answer never reaches the new
// chat or its history, and the next question can go at once.
TEST_F(MirelDialogTest, ClearingWhileThinkingDropsThePendingAnswer) {
    Reply slow;
    slow.body = chat_reply("The stale answer");
    slow.delay = std::chrono::milliseconds(400);
    model.route("POST", kChat, slow);
    AppHarness h;
    auto* dlg = open(h);
    dlg->_send("First question");
    ASSERT_TRUE(dlg->thinking());
    dlg->_clear();
    EXPECT_FALSE(dlg->thinking());
    EXPECT_TRUE(find<QLineEdit>(dlg, "mirelInput")->isEnabled());
    // The old request still runs to its end after the chat is cleared. Checking earlier would pass
    // simply because the stale answer had not arrived yet.
    ASSERT_TRUE(uitest::wait_until([&] { return h.app->workers().running() == 0; }));
    // Handles whatever the worker has queued for the window, so a late answer would have had its
    // chance to appear.
    QApplication::processEvents();
    EXPECT_TRUE(dlg->history().empty());
    EXPECT_FALSE(dlg->transcript_html().contains("stale answer"));

    model.route("POST", kChat, 200, chat_reply("A fresh answer"));
    dlg->_send("Second question");
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == 1; }));
    EXPECT_EQ(dlg->history()[0].q, "Second question");
    // The prompt has no earlier conversation in it, so the dropped question is not passed on to
    // the model either.
    EXPECT_EQ(Json::parse(model.requests().back().body)["messages"][1]["content"],
              "The user now asks:\nSecond question");
}

TEST_F(MirelDialogTest, StateSummaryAndGreetingFollowTheProfile) {
    set("pipeline", Json::array({Json{{"Title", "A"}, {"Funder", "F"}, {"Stage", "Interested"}},
                                 Json{{"Title", "B"}, {"Funder", "F"}, {"Stage", "Interested"}},
                                 Json{{"Title", "C"}, {"Funder", "F"}, {"Stage", "Awarded"}}}));
    set("drafts", Json::array({Json{{"Title", "A"}}}));
    AppHarness h;
    const QStringList lines = h.app->_mirel_state().split('\n');
    // One line per fact in a fixed order. value() gives an empty string for a missing line, so a
    // short summary fails the checks below without reading out of range.
    EXPECT_EQ(lines.size(), 7) << h.app->_mirel_state().toStdString();
    EXPECT_TRUE(lines.value(0).startsWith("- Tab they are looking at: "));
    EXPECT_EQ(lines.value(1), "- Organization profile: filled in (Corvell Food Bank, Fresno, CA)");
    // SetUp fills in the profile but no Knowledge Base, so this line warns about gaps while the
    // one before it does not.
    EXPECT_EQ(lines.value(2), QString::fromUtf8("- Knowledge Base: EMPTY \u2014 AI drafts will come back with "
                                                "[bracketed] gaps until it is filled in"));
    EXPECT_TRUE(lines.value(3).startsWith("- AI provider: ")) << lines.value(3).toStdString();
    EXPECT_EQ(lines.value(4), "- Search results currently on screen: 0");
    EXPECT_EQ(lines.value(5), "- Pipeline: 3 grants (2 Interested, 1 Awarded); win rate 100%");
    EXPECT_EQ(lines.value(6), "- AI drafts written so far: 1");

    auto* dlg = open(h);
    // The greeting suggests the first gap it finds. The profile is filled in, so that is the
    // Knowledge Base.
    EXPECT_TRUE(dlg->transcript_html().contains("The next thing worth doing is the <b>Knowledge Base</b>"));
}

TEST_F(MirelDialogTest, OnlyWebLinksLeaveTheTranscriptAndClosingKeepsTheChat) {
    set("provider", "openai");
    AppHarness h;
    auto* dlg = open(h);
    auto* view = find<QTextBrowser>(dlg, "mirelTranscript");
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "https://example.org/help"}) {
        // Emits the click signal directly, so the addresses need not appear in the transcript
        // first.
        emit view->anchorClicked(QUrl(url));
    }
    // Of the three addresses only the https one is opened; the script and file links are dropped.
    ASSERT_EQ(h.state->opened_urls.size(), 1u);
    EXPECT_EQ(h.state->opened_urls[0], "https://example.org/help");

    dlg->_send("dark mode?");
    ASSERT_TRUE(uitest::wait_until([&] { return dlg->history().size() == 1; }));
    find<QPushButton>(dlg, "mirelClose")->click();
    EXPECT_FALSE(dlg->isVisible());
    h.app->_ask_mirel();
    // The same window comes back: closing only hides it, which is why its history is still there.
    EXPECT_EQ(h.app->mirel_dialog(), dlg);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->history().size(), 1u);
}

}  // namespace

TEST_F(MirelDialogTest, QuestionsAboutTheLibraryAreAnsweredFromItWithoutTheModel) {
    // A question that reached the model by mistake would be answered and counted, and the last
    // check would then show it.
    model.route("POST", kChat, Reply{});
    {
        // The inner scope lets go of the library before the app opens the same file.
        auto library = Library::open(LIBRARY_PATH());
        Passage p;
        p.title = "Youth mentoring";
        p.kind = SectionKind::program_design;
        p.text = "Mentors meet each student weekly.";
        p.approved = true;
        library->add(p);
    }
    AppHarness h;
    auto* dlg = open(h);
    dlg->_send("Do we have text about mentoring?");
    // No waiting here: an answer from the library is in the history when _send returns, unlike the
    // guide's and the model's.
    ASSERT_EQ(dlg->history().size(), 1u);
    EXPECT_TRUE(answer_of(dlg, 0).contains("Youth mentoring (Program design, approved)"))
        << answer_of(dlg, 0).toStdString();
    dlg->_send("Do we have any passage about solar panels?");
    ASSERT_EQ(dlg->history().size(), 2u);
    // The subject is taken out of the question, so the reply names "solar panels" and not the
    // whole sentence. Finding nothing is still an answer and does not pass the question on to the
    // model.
    EXPECT_TRUE(answer_of(dlg, 1).contains("no text about \"solar panels\""));
    EXPECT_EQ(model.request_count(), 0u);
}
