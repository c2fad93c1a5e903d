// Every model worker against a loopback model server: the request it sends
// (system text, prompt, output ceiling), its progress line, and exactly one
// of finished_ok or failed per run.
#include "workers/model_workers.h"

#include "core/ai/advisory_prompts.h"
#include "core/ai/draft_prompts.h"
#include "loopback_server.h"
#include "ui_support.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace mireldev;
using namespace mireldev::workers;

namespace {

// The host entries in these tests end in "/v1", so a worker's POST reaches this route once the
// client has added "/chat/completions".
const std::string kChat = "/v1/chat/completions";

// One row of the table that two tests loop over. The system text and max_tokens must match the
// request exactly, while prompt_part only has to occur somewhere in the user message.
struct WorkerCase {
    std::string name;
    // Returns a new worker that the caller must own. Settings and hosts come in at call time, so
    // the same row can build a worker that reaches the server and one that has no key.
    std::function<TextTaskWorker*(const LlmSettings&, const Json& hosts)> make;
    std::string system;
    std::string prompt_part;
    int max_tokens;
    QString log_line;  // empty: the worker logs nothing
};

OrgProfile profile() {
    OrgProfile p;
    p.org = "Corvell Food Bank";
    p.program = "food pantry";
    return p;
}

// Gives each worker its own flag, which stays false for the whole run. The cancellation test needs
// to set the flag later, so it makes one itself and keeps a pointer to it.
Cancel token() { return std::make_shared<std::atomic_bool>(false); }

// The draft case looks for this funder in its prompt and the explain_fit case for this title, so
// changing either value means changing the matching prompt_part.
const Json kGrant = {{"Title", "Pantry Cooler"}, {"Funder", "Zephyr Fund"}, {"Notes", ""}};

std::vector<WorkerCase> cases() {
    return {
        {"draft",
         [](const LlmSettings& s, const Json& hosts) {
             return new AIDraftWorker(profile(), kGrant, s, "Budget Narrative", {}, {}, false, hosts, token());
         },
         draft_system(), "Zephyr Fund", 2200, "Writing Budget Narrative with test-model..."},
        {"review",
         [](const LlmSettings& s, const Json& hosts) { return new AIReviewWorker("My old draft", s, hosts, token()); },
         review_system(), "My old draft", 3000, "Asking test-model to review the draft..."},
        {"text",
         [](const LlmSettings& s, const Json& hosts) {
             // The label becomes the progress line, followed by " with test-model...". The
             // text_default case passes an empty label and must log nothing.
             return new AITextWorker(s, "SYSTEM", "PROMPT", 1400, "Building a funder approach strategy", hosts,
                                     token());
         },
         "SYSTEM", "PROMPT", 1400, "Building a funder approach strategy with test-model..."},
        {"text_default",
         [](const LlmSettings& s, const Json& hosts) {
             return new AITextWorker(s, "SYSTEM", "PROMPT", 1500, {}, hosts, token());
         },
         "SYSTEM",
         "PROMPT",
         1500,
         {}},
        {"capital",
         [](const LlmSettings& s, const Json& hosts) {
             // Of the three plan documents only the scenario name "Base" is looked for in the
             // prompt.
             return new CapitalAdvisorWorker(s, Json{{"program_share", 0.8}}, Json{{"scenario", "Base"}},
                                             Json{{"target", 100000}}, hosts, token());
         },
         capital_advisor_system(), "Base", 2000, "Asking test-model to analyze the capital plan..."},
        {"next_action",
         [](const LlmSettings& s, const Json& hosts) {
             return new NextActionWorker(s, Json{{"org", "Corvell Food Bank"}}, hosts, token());
         },
         next_action_system(), "Corvell Food Bank", 1200, "Asking test-model for next best actions..."},
        {"explain_fit",
         [](const LlmSettings& s, const Json& hosts) {
             return new ExplainFitWorker(s, profile(), kGrant, hosts, token());
         },
         explain_fit_system(),
         "Pantry Cooler",
         500,
         {}},
        {"answer",
         [](const LlmSettings& s, const Json& hosts) {
             return new AnswerQuestionWorker(s, profile(), "What is your budget?", Json(), hosts, token());
         },
         answer_question_system(),
         "What is your budget?",
         1200,
         {}},
    };
}

struct WorkerRun {
    // Declared first and so destroyed last: the spies go away while the worker they watch still
    // exists.
    std::unique_ptr<TextTaskWorker> worker;
    // Held by pointer so that a WorkerRun can be moved out of run() while the connected spies stay
    // at the same address.
    std::unique_ptr<QSignalSpy> ok, failed, log;
};

// Takes ownership of w, runs it to its end and hands back the worker with all that its signals
// reported.
WorkerRun run(TextTaskWorker* w) {
    WorkerRun r;
    r.worker.reset(w);
    r.ok = std::make_unique<QSignalSpy>(w, &TextTaskWorker::finished_ok);
    r.failed = std::make_unique<QSignalSpy>(w, &TextTaskWorker::failed);
    r.log = std::make_unique<QSignalSpy>(w, &TextTaskWorker::log);
    // Started only once all three spies are connected, because a signal sent before that would not
    // be counted.
    w->start();
    // The spies are connected directly, so their counts are final once the
    // thread has ended.
    EXPECT_TRUE(w->wait(30000));
    return r;
}

}  // namespace

// Runs the workers one after another against one canned reply. run() returns after the thread has
// ended, so last_request() is the request of the case at hand.
TEST(ModelWorkers, EachSendsItsRequestAndReportsOnce) {
    testsupport::LoopbackServer server;
    server.route_fixture("POST", kChat, "openai/pai-chat-success-gpt-4o-mini.json");
    const Json hosts = {{"ollama_office", server.base_url() + "/v1"}};
    LlmSettings settings;
    settings.provider = "ollama";
    settings.model = "test-model";
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        WorkerRun r = run(c.make(settings, hosts));
        // An ASSERT, because at(0) below needs an entry. It ends the whole test, so the cases
        // after a failing one are not run.
        ASSERT_EQ(r.ok->count(), 1);
        EXPECT_EQ(r.failed->count(), 0);
        EXPECT_EQ(r.ok->at(0).at(0).toString(), "Hello! How can I assist you today?");
        const Json body = Json::parse(server.last_request().body);
        EXPECT_EQ(body["model"], "test-model");
        EXPECT_EQ(body["max_tokens"], c.max_tokens);
        EXPECT_EQ(body["messages"][0]["content"], c.system);
        EXPECT_NE(body["messages"][1]["content"].get<std::string>().find(c.prompt_part), std::string::npos);
        QStringList lines;
        for (const auto& args : *r.log) lines << args.at(0).toString();
        // An empty log_line demands silence. Otherwise the expected line must be among those
        // logged, and further lines are allowed.
        if (c.log_line.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(lines.contains(c.log_line)) << lines.join(" | ").toStdString();
        }
    }
}

// Runs each case twice: first against a server that answers 404, then with a provider that has no
// key. Both must end in one failed signal with a readable message and no finished_ok.
TEST(ModelWorkers, EveryFailureBecomesOneFailedSignal) {
    testsupport::LoopbackServer server;
    server.route_fixture("POST", kChat, "ollama/qimen-v1-chat-404-model-not-found.json", 404);
    const Json hosts = {{"ollama_office", server.base_url() + "/v1"}};
    LlmSettings settings;
    settings.provider = "ollama";
    settings.model = "test-model";
    // No api_key is set here, which is what makes the second run of each case fail.
    LlmSettings keyless;
    keyless.provider = "anthropic";
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        WorkerRun r = run(c.make(settings, hosts));
        EXPECT_EQ(r.ok->count(), 0);
        ASSERT_EQ(r.failed->count(), 1);
        EXPECT_EQ(r.failed->at(0).at(0).toString(),
                  "Ollama has no model 'test-model' (404). Pick or type a valid model name in Settings.");
        // A missing key fails before any request, the same way.
        const std::size_t before = server.request_count();
        WorkerRun k = run(c.make(keyless, hosts));
        EXPECT_EQ(k.ok->count(), 0);
        ASSERT_EQ(k.failed->count(), 1);
        EXPECT_EQ(k.failed->at(0).at(0).toString(), "Anthropic Claude needs an API key. Add one in Settings.");
        // The count was taken after the 404 run, so only a request from the keyless worker could
        // have changed it.
        EXPECT_EQ(server.request_count(), before);
    }
}

TEST(ModelWorkers, CancellationEndsAStalledCall) {
    testsupport::LoopbackServer server;
    testsupport::Reply stall;
    stall.stall = true;
    server.route("POST", kChat, stall);
    const Json hosts = {{"ollama_office", server.base_url() + "/v1"}};
    // Shared between the test, which sets it, and the worker thread, hence an atomic behind a
    // shared pointer.
    auto cancel = std::make_shared<std::atomic_bool>(false);
    // Deleted by hand once wait() has succeeded. Qt aborts the program when a running QThread is
    // destroyed, so a timed-out wait returns without deleting it.
    auto* worker = new AITextWorker(LlmSettings{"ollama", "", "m", ""}, "S", "P", 100, {}, hosts, cancel);
    QSignalSpy failed(worker, &TextTaskWorker::failed);
    worker->start();
    // Waits for the request to arrive so that the cancel hits a call already in flight. The result
    // is checked only after the worker has been cancelled and has ended, so a miss here does not
    // leave it running.
    const bool reached = uitest::wait_until([&] { return server.request_count() == 1; }, 20000);
    *cancel = true;
    ASSERT_TRUE(worker->wait(10000));
    EXPECT_TRUE(reached);
    // The spy is connected directly: once the thread ended, its count is final.
    EXPECT_EQ(failed.count(), 1);
    delete worker;
    server.stop();
}

TEST(RfpUrlWorkerTest, ReportsOnceWithTextOrDetail) {
    testsupport::LoopbackServer server;
    // The sentence has 46 characters, so the loop stops after nine of them, at 414. The "/empty"
    // page carries only "Login required." and must count as having no text.
    std::string words;
    while (words.size() < 400) words += "Applicants must describe measurable outcomes. ";
    server.route("GET", "/guidelines", 200, "<html><body><p>" + words + "</p></body></html>", "text/html");
    server.route("GET", "/empty", 200, "<html><body><p>Login required.</p></body></html>", "text/html");
    // "/missing" is never registered with the server, so it covers a failed fetch next to a page
    // with text and one with too little.
    const struct {
        std::string path;
        bool text;
    } cases[] = {{"/guidelines", true}, {"/empty", false}, {"/missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RfpUrlWorker worker(QString::fromStdString(server.base_url() + c.path), Json(), token());
        QSignalSpy done(&worker, &RfpUrlWorker::done);
        QSignalSpy log(&worker, &RfpUrlWorker::log);
        worker.start();
        ASSERT_TRUE(worker.wait(30000));
        ASSERT_EQ(done.count(), 1);
        const QString text = done.at(0).at(0).toString();
        const QString detail = done.at(0).at(1).toString();
        // Compares in both directions: text where it is expected, and an empty string where it is
        // not.
        EXPECT_EQ(!text.isEmpty(), c.text);
        if (!c.text) {
            EXPECT_FALSE(detail.isEmpty());
        }
        // The detail is the last progress line.
        if (log.count() > 0) {
            EXPECT_EQ(detail, log.at(log.count() - 1).at(0).toString());
        }
    }
}
