// The Agent tab end to end: its checks before a run, the run against
// loopback grant sources and a loopback model, the results text, the picks in
// the pipeline, the drafts in the Drafts tab, and closing the window mid-run.
#include "ui/tabs/agent_tab.h"

#include "agent_model.h"
#include "core/agent/agent.h"
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "loopback_server.h"
#include "scripted_services.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/drafts_tab.h"
#include "ui/tabs/pipeline_tab.h"
#include "ui/text_conv.h"
#include "ui/widgets/wrapped_label.h"
#include "ui_test_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace mireldev;
using testsupport::AgentModel;
using testsupport::AppHarness;

namespace {

namespace fs = std::filesystem;

// The results test types this with blanks and a newline around it and then looks for exactly this
// text in the plan prompt.
const QString GOAL = "Walk-in refrigeration for our food pantry in Illinois";
// Expected as the last output line of a run that succeeds, whether or not it drafted anything. A
// failed run ends with its error line instead.
const QString CLOSING =
    "Review each draft, complete every [bracketed] item, verify all claims, and submit through the funder's "
    "official portal. The agent does not submit for you.";

// The model ranks the listed Grants.gov rows, at most `most` of them.
AgentModel::Script rank_grants_gov(std::size_t most) {
    // The limit is captured by value because the script is called long after this function has
    // returned. The indexes are read back from the rows in the prompt, so the picks match whatever
    // list the run sent.
    return [most](const AgentModel::Call& call, int) {
        Json picks = Json::array();
        for (const auto& row : testsupport::listed_rows(call.prompt)) {
            // Once the limit is reached the loop goes on but adds nothing. With no Grants.gov row
            // in the prompt the answer is an empty array.
            if (row.source == "Grants.gov" && picks.size() < most) {
                // This sentence comes back in the output on the "Why:" line of the pick.
                picks.push_back({{"index", row.index}, {"reason", "Funds equipment like " + row.title + "."}});
            }
        }
        return AgentModel::Answer{picks.dump()};
    };
}

// Each test gets its own servers and document. A test changes doc and the model scripts first,
// then calls open(), because the document is written to the config only there. The window is held
// by a local in the test body, so it is destroyed before the servers it talks to.
class AgentTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store is process-wide, so TearDown has to reset it or the next test would inherit
        // this one. Keeping it in memory leaves the machine's own keys out of the tests.
        set_secret_store(std::make_shared<MemorySecretStore>());
        const std::string base = sources.base_url();
        Json hosts = model.hosts();
        for (const char* key :
             {"grants_gov_api", "grants_gov_attachments", "usaspending_api", "grantwatch", "propublica_api"}) {
            // All these services share one loopback server, so a request count of zero on it means
            // that none of them was contacted.
            hosts[key] = base;
        }
        // Names under .test are reserved and do not resolve in public DNS. The site address is
        // still needed, since the links in the results text are built from it.
        hosts["grants_gov_site"] = "https://site.grants.test";
        hosts["web_search"] = "https://search.test";
        doc["service_hosts"] = hosts;
        doc["profile"] = {{"org", "Corvell Peoria"}, {"program", "food pantry"}, {"location", "Peoria, IL"}};
        doc["onboarded"] = true;
        sources.route_fixture("POST", "/v1/api/search2", "grantsgov/v1-search2-food-security-posted-rows5.json");
        sources.route_fixture("POST", "/v1/api/fetchOpportunity", "grantsgov/TRIMMED-v1-fetchOpportunity-357305.json");
        folder = QDir::homePath() + "/agent drafts";
        out_dir = ui::_fs_path(folder);
        // The folder must exist even when a test expects no drafts, because files() iterates it
        // and the iterator throws on a missing directory.
        fs::create_directories(out_dir);
    }
    void TearDown() override { set_secret_store(nullptr); }

    // The window over the document built in SetUp (and changed by the test).
    std::unique_ptr<AppHarness> open() {
        // Saving comes before the harness is built, so that the window starts from this document.
        // Changes to doc after this line do not reach the window unless open() is called again.
        save_config(doc);
        auto h = std::make_unique<AppHarness>();
        tab = h->app->findChild<ui::AgentTab*>("agentTab");
        // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        // If the tab is missing, the failure is recorded but the next find() dereferences null.
        EXPECT_NE(tab, nullptr);
        return h;
    }
    // Looks a widget up by type and object name below the current tab. A wrong name or type is
    // reported with the name, yet null is still returned, so the caller's next use of it crashes.
    template <typename T>
    T* find(const char* name) const {
        auto* w = tab->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Only fills in the form and starts nothing. The budget box is written every time, so leaving
    // the argument out also clears an earlier tick.
    void set_goal(const QString& goal, int n, bool budget = false) const {
        find<QPlainTextEdit>("goal_input")->setPlainText(goal);
        find<QSpinBox>("agent_n")->setValue(n);
        find<QCheckBox>("agent_budget_check")->setChecked(budget);
    }
    // Empty output still gives one empty string, so reading the first or last line is valid
    // without a size check.
    QStringList output_lines() const { return find<QPlainTextEdit>("agent_output")->toPlainText().split('\n'); }
    // Both conditions hold before the first run as well, so a test has to start the run before it
    // waits on this.
    bool finished() const { return tab->worker() == nullptr && find<QPushButton>("agent_btn")->isEnabled(); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out_dir)) {
            // The name is taken as UTF-8 and copied through iterators, which works whether
            // u8string() returns char or char8_t.
            const auto u = e.path().filename().u8string();
            names.emplace_back(u.begin(), u.end());
        }
        // Directory iteration has no defined order, so the names are sorted to make the result
        // repeatable.
        std::sort(names.begin(), names.end());
        return names;
    }

    AgentModel model;
    testsupport::LoopbackServer sources;
    Json doc = Json::object();
    QString folder;
    fs::path out_dir;
    // Owned by the window, not by the fixture. It dangles once the harness is gone, until open()
    // points it at the next window.
    ui::AgentTab* tab = nullptr;
};

}  // namespace

TEST_F(AgentTabTest, ThePageAsTheUserFirstSeesIt) {
    auto h = open();
    // The agent's page is the first one, which is why later tests expect index 0 after a jump to
    // it.
    EXPECT_TRUE(h->app->tabs()->widget(0)->isAncestorOf(tab));
    auto* intro = find<ui::WrappedLabel>("agent_intro_label");
    EXPECT_TRUE(intro->text().startsWith("AI Grant Agent - describe your goal"));
    EXPECT_EQ(intro->lead_length(), QString("AI Grant Agent").size()) << "the title is the bold lead";
    EXPECT_TRUE(find<QLabel>("agent_hint_label")->font().italic());
    auto* goal = find<QPlainTextEdit>("goal_input");
    EXPECT_TRUE(goal->toPlainText().isEmpty());
    EXPECT_EQ(goal->maximumHeight(), 90);
    const QStringList hint = goal->placeholderText().split('\n');
    ASSERT_EQ(hint.size(), 7);
    EXPECT_EQ(hint[0], "Describe any Corvell program need - the agent covers all of them, e.g.:");
    EXPECT_EQ(hint[1], "  - Food pantry refrigeration & freezer equipment in Illinois");
    EXPECT_EQ(hint[6], "...then let it find matching funders and draft the top applications.");
    auto* n = find<QSpinBox>("agent_n");
    // Zero is a valid choice: the run then recommends opportunities without drafting any.
    EXPECT_EQ(n->minimum(), 0);
    EXPECT_EQ(n->maximum(), 5);
    EXPECT_EQ(n->value(), 2);
    auto* type = find<QComboBox>("agent_type_combo");
    ASSERT_EQ(type->count(), 2);
    EXPECT_EQ(type->currentText(), "Letter of Inquiry");
    EXPECT_EQ(type->itemText(1), "Full Proposal");
    EXPECT_FALSE(find<QCheckBox>("agent_budget_check")->isChecked());
    EXPECT_EQ(find<QCheckBox>("agent_budget_check")->text(), "+ budget narrative");
    EXPECT_EQ(find<QPushButton>("agent_btn")->text(), "Run Agent");
    EXPECT_TRUE(find<QProgressBar>("agent_progress")->isHidden());
    EXPECT_TRUE(find<QPlainTextEdit>("agent_output")->isReadOnly());
}

TEST_F(AgentTabTest, NothingStartsWithoutAGoalAKeyOrAFolder) {
    {
        auto h = open();
        // A goal made only of whitespace counts as empty, and it is turned away before the folder
        // dialog appears.
        set_goal("   \n  ", 2);
        find<QPushButton>("agent_btn")->click();
        EXPECT_EQ(h->state->last().kind, "information");
        EXPECT_EQ(h->state->last().title, "Describe a goal");
        EXPECT_EQ(h->state->last().text, "Tell the agent what you're looking for.");
        EXPECT_EQ(h->state->count("folder"), 0);

        // The folder dialog cancelled: nothing starts, the last output stays.
        find<QPlainTextEdit>("agent_output")->setPlainText("earlier run");
        set_goal(GOAL, 2);
        // Queued answers are handed to the file dialogs, and an empty string stands for Cancel. It
        // has to be queued before the click that opens the dialog.
        h->state->files.push_back("");
        find<QPushButton>("agent_btn")->click();
        EXPECT_EQ(h->state->last().kind, "folder");
        EXPECT_EQ(h->state->last().title, "Where should drafts be saved?");
        EXPECT_EQ(find<QPlainTextEdit>("agent_output")->toPlainText(), "earlier run");
        EXPECT_TRUE(find<QPushButton>("agent_btn")->isEnabled());
        EXPECT_EQ(tab->worker(), nullptr);
    }
    // A provider that needs a key, with none entered.
    doc["provider"] = "openai";
    // The first window was destroyed with its scope, so this one reads the changed provider and
    // starts with its own dialog record. Both servers belong to the fixture, so the zero counts
    // below cover both windows.
    auto h = open();
    set_goal(GOAL, 2);
    find<QPushButton>("agent_btn")->click();
    EXPECT_EQ(h->state->last().title, "Choose an AI provider");
    EXPECT_EQ(h->state->last().text, "To use the agent, pick an AI provider in Settings.");
    EXPECT_EQ(h->state->count("folder"), 0);
    EXPECT_EQ(tab->worker(), nullptr);
    EXPECT_TRUE(model.calls().empty());
    EXPECT_EQ(sources.request_count(), 0u);
}

TEST_F(AgentTabTest, ARunListsPicksAddsThemAndRecordsEveryDraft) {
    // One federal opportunity is already pursued.
    doc["pipeline"] = Json::array({{{"Title", "Animal and Veterinary Innovation Centers (U18)"},
                                    {"Funder", "Food and Drug Administration"},
                                    {"Stage", "Applied"},
                                    {"Deadline", ""},
                                    {"Amount", ""},
                                    {"Link", ""},
                                    {"Notes", ""}}});
    doc["drafts"] = Json::array();
    // Three picks with one already in the pipeline give "added 2 new" and 1 + 2 = 3 saved entries.
    model.rank = rank_grants_gov(3);
    model.plan = [](const AgentModel::Call&, int) {
        // Slow enough for the second start below to find the run going.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The lower-case state is deliberate input: the plan line and the summary must both show
        // it as IL.
        return AgentModel::Answer{R"({"keywords": "food pantry cooler", "state": "il"})"};
    };
    auto h = open();
    // One draft with the budget box ticked yields two documents: the letter and its budget
    // narrative.
    set_goal("  " + GOAL + "\n", 1, true);
    h->state->files.push_back(folder);
    find<QPushButton>("agent_btn")->click();

    auto* btn = find<QPushButton>("agent_btn");
    EXPECT_FALSE(btn->isEnabled());
    EXPECT_EQ(btn->text(), "Working...");
    EXPECT_FALSE(find<QProgressBar>("agent_progress")->isHidden());
    // A second start while it runs does nothing: no folder asked, no new run.
    h->state->files.push_back(folder);
    // The button is disabled, so the start is tried by direct call, once on the tab and once
    // through the window's AppContext interface. Had either got as far as the dialog, it would
    // have used the queued folder and the count would be 2.
    tab->run_agent();
    static_cast<ui::AppContext&>(*h->app).run_agent();
    EXPECT_EQ(h->state->count("folder"), 1);

    ASSERT_TRUE(uitest::wait_until([&] { return finished(); }, 60000));
    EXPECT_EQ(model.calls("plan").size(), 1u);
    EXPECT_EQ(model.calls("plan")[0].prompt.find(GOAL.toStdString()) != std::string::npos, true);
    EXPECT_EQ(btn->text(), "Run Agent");
    EXPECT_TRUE(find<QProgressBar>("agent_progress")->isHidden());

    const QStringList out = output_lines();
    EXPECT_EQ(out[0], QString::fromUtf8("\u2022 Planning the search..."));
    EXPECT_EQ(out[1], QString::fromUtf8("\u2022 Plan -> keywords: 'food pantry cooler', state: IL"));
    EXPECT_TRUE(out.contains(QString::fromUtf8("\u2022 Evaluating and ranking matches...")));
    // The number of progress lines is not fixed, so every later position is counted from this rule
    // of 50 equals signs. A missing rule gives -1, which the assertion below stops before it is
    // used as an index.
    const int rule = static_cast<int>(out.indexOf(QString(50, '=')));
    ASSERT_GT(rule, 2);
    EXPECT_EQ(out[rule - 1], "");
    EXPECT_TRUE(out[rule + 1].startsWith("Searched "));
    EXPECT_TRUE(out[rule + 1].endsWith(" opportunities for 'food pantry cooler' in IL."))
        << out[rule + 1].toStdString();
    EXPECT_EQ(out[rule + 2], "");
    EXPECT_EQ(out[rule + 3], "Recommended 3 opportunities (added 2 new to your pipeline):");

    // Three numbered picks, four lines each after an empty line.
    const Json pipeline = json_array(uitest::saved_config(), "pipeline");
    ASSERT_EQ(pipeline.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // A block is five lines: empty, title, funder, reason, link. The three blocks therefore
        // start at rule + 4, rule + 9 and rule + 14.
        const int at = rule + 4 + i * 5;
        EXPECT_EQ(out[at], "");
        EXPECT_TRUE(out[at + 1].startsWith(QString::number(i + 1) + ". ")) << out[at + 1].toStdString();
        // The title line must end in two spaces and a whole-number score in brackets, such as "
        // [87%]".
        EXPECT_TRUE(out[at + 1].contains(QRegularExpression("  \\[\\d+%\\]$"))) << out[at + 1].toStdString();
        EXPECT_TRUE(out[at + 2].startsWith("   Funder: ")) << out[at + 2].toStdString();
        EXPECT_TRUE(out[at + 2].endsWith("  |  Grants.gov"));
        EXPECT_TRUE(out[at + 3].startsWith("   Why: Funds equipment like "));
        EXPECT_TRUE(out[at + 4].startsWith("   Link: https://site.grants.test/search-results-detail/"));
    }
    // The pursued one kept its stage; the new ones came in without a log line each.
    EXPECT_EQ(pipeline[0]["Stage"], "Applied");
    EXPECT_EQ(pipeline[1]["Stage"], "Interested");
    EXPECT_EQ(h->app->pipeline_tab()->table()->rowCount(), 3);

    // The first applyable pick is drafted, with its budget narrative.
    const Json drafts = json_array(uitest::saved_config(), "drafts");
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[0]["Type"], "Letter of Inquiry");
    EXPECT_EQ(drafts[1]["Type"], "Budget Narrative");
    EXPECT_EQ(drafts[0]["Title"], drafts[1]["Title"]);
    EXPECT_EQ(files().size(), 2u);
    for (const auto& d : drafts) EXPECT_TRUE(fs::exists(ui::_fs_path(QString::fromStdString(d["Path"]))));
    // The first line after the last pick: 4 + 3 * 5 puts it at rule + 19. Two notes with their
    // empty lines follow, then an empty line and the closing text, so the output has rule + 25
    // lines.
    const int notes = rule + 4 + 3 * 5;
    EXPECT_EQ(out[notes], "");
    EXPECT_EQ(out[notes + 1], QString::fromUtf8("\U0001F4DD Letter of Inquiry saved: ") +
                                  QString::fromStdString(drafts[0]["Path"].get<std::string>()));
    EXPECT_EQ(out[notes + 2], "");
    EXPECT_EQ(out[notes + 3], QString::fromUtf8("\U0001F4DD Budget Narrative saved: ") +
                                  QString::fromStdString(drafts[1]["Path"].get<std::string>()));
    EXPECT_EQ(out[notes + 4], "");
    EXPECT_EQ(out[notes + 5], CLOSING);
    EXPECT_EQ(out.size(), notes + 6);

    auto* listed = h->app->drafts_tab()->table();
    ASSERT_EQ(listed->rowCount(), 2);
    EXPECT_EQ(listed->item(0, 1)->text(), "Letter of Inquiry");
    EXPECT_EQ(listed->item(1, 1)->text(), "Budget Narrative");
    EXPECT_EQ(h->state->count("folder"), 1);
    EXPECT_EQ(h->state->count("critical"), 0);
}

TEST_F(AgentTabTest, RecommendOnlyFromAnotherTabAsksForNoFolder) {
    // An older draft is already recorded, so the count of 1 at the end shows that a run without
    // drafts neither adds to the list nor clears it.
    doc["drafts"] = Json::array({{{"Date", "2026-01-01 09:00"},
                                  {"Type", "Full Proposal"},
                                  {"Title", "Old"},
                                  {"Funder", "F"},
                                  {"Path", "/nowhere/old.docx"}}});
    model.rank = rank_grants_gov(1);
    auto h = open();
    set_goal("", 0);
    // Leaving the first tab beforehand gives the index check below something to prove.
    h->app->tabs()->setCurrentIndex(5);
    // This call only selects the tab and fills in the goal, hence no model calls. run_agent(GOAL)
    // further down does both and also starts the run.
    h->app->send_goal_to_agent("Cold storage for the pantry");
    EXPECT_EQ(h->app->tabs()->currentIndex(), 0);
    EXPECT_EQ(find<QPlainTextEdit>("goal_input")->toPlainText(), "Cold storage for the pantry");
    EXPECT_TRUE(model.calls().empty());

    h->app->tabs()->setCurrentIndex(3);
    static_cast<ui::AppContext&>(*h->app).run_agent(GOAL);
    EXPECT_EQ(h->app->tabs()->currentIndex(), 0);
    EXPECT_EQ(find<QPlainTextEdit>("goal_input")->toPlainText(), GOAL);
    ASSERT_TRUE(uitest::wait_until([&] { return finished(); }, 60000));
    EXPECT_EQ(h->state->count("folder"), 0);
    const QStringList out = output_lines();
    EXPECT_TRUE(out.contains("Recommended 1 opportunities (added 1 new to your pipeline):"));
    EXPECT_FALSE(out.join('\n').contains(QString::fromUtf8("\U0001F4DD")));
    EXPECT_EQ(out.last(), CLOSING);
    EXPECT_EQ(json_array(uitest::saved_config(), "drafts").size(), 1u);
    EXPECT_TRUE(model.calls("draft").empty());
    EXPECT_TRUE(files().empty());
}

TEST_F(AgentTabTest, AFailedRunSaysSoAndTheButtonComesBack) {
    // Every plan call gets the same 503, so a repeated call would fail too. The run ends at
    // planning, before any grant source is asked.
    model.plan = [](const AgentModel::Call&, int) { return AgentModel::Answer{"model is overloaded", 503}; };
    auto h = open();
    set_goal(GOAL, 0);
    find<QPushButton>("agent_btn")->click();
    ASSERT_TRUE(uitest::wait_until([&] { return finished(); }, 30000));
    const QStringList out = output_lines();
    // The shortest valid output is a progress line, an empty line and the error. The check also
    // keeps out.size() - 2 in range.
    ASSERT_GE(out.size(), 3);
    EXPECT_EQ(out[0], QString::fromUtf8("\u2022 Planning the search..."));
    EXPECT_EQ(out[out.size() - 2], "");
    EXPECT_TRUE(out.last().startsWith(QString::fromUtf8("\u274c Agent failed: "))) << out.last().toStdString();
    EXPECT_TRUE(out.last().endsWith("model is overloaded"));
    EXPECT_EQ(find<QPushButton>("agent_btn")->text(), "Run Agent");
    EXPECT_TRUE(find<QProgressBar>("agent_progress")->isHidden());
    EXPECT_EQ(sources.request_count(), 0u);
    // The error is reported in the output text only, without a message box.
    EXPECT_EQ(h->state->count("critical"), 0);
}

TEST_F(AgentTabTest, ClosingTheWindowMidRunReturnsAndWritesNothing) {
    model.rank = rank_grants_gov(2);
    model.draft = [](const AgentModel::Call&, int) { return AgentModel::Answer{"Introduction:\n", 200, true}; };
    auto h = open();
    h->app->show();
    set_goal(GOAL, 2);
    h->state->files.push_back(folder);
    find<QPushButton>("agent_btn")->click();
    // Once a draft request has arrived, planning and ranking are over, so the window closes while
    // picks exist but nothing has been saved.
    ASSERT_TRUE(uitest::wait_until([&] { return model.calls("draft").size() == 1; }, 60000));
    // QPointer turns null when the thread object is deleted, which lets the test follow the worker
    // after the tab has let go of it. It must be non-null here, or the wait below would pass at
    // once.
    QPointer<QThread> worker = tab->worker();
    ASSERT_FALSE(worker.isNull());

    QElapsedTimer timer;
    timer.start();
    // Only close() is timed. It has to return within ten seconds although the draft request is
    // still open.
    h->app->close();
    EXPECT_LT(timer.elapsed(), 10000);
    // The cut-off run ends on its own; by then it must have written nothing.
    ASSERT_TRUE(uitest::wait_until([&] { return worker.isNull(); }, 20000));
    EXPECT_TRUE(files().empty());
    const Json saved = uitest::saved_config();
    EXPECT_TRUE(json_array(saved, "drafts").empty());
    // The ranked picks must not reach the pipeline either: an interrupted run saves neither picks
    // nor drafts.
    EXPECT_TRUE(json_array(saved, "pipeline").empty());
    EXPECT_FALSE(find<QPlainTextEdit>("agent_output")->toPlainText().contains("Recommended"));
    // Two drafts were asked for, so a count still at 1 shows that the run did not move on to the
    // second after the close.
    EXPECT_EQ(model.calls("draft").size(), 1u);
    EXPECT_EQ(h->state->count("critical"), 0);
}

TEST_F(AgentTabTest, CtrlGSelectsTheTabAndFocusesTheGoal) {
    auto h = open();
    h->app->show();
    // Keyboard focus needs a window that is really on screen and active, so the test stops here if
    // it never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h->app.get()));
    h->app->activateWindow();
    h->app->tabs()->setCurrentIndex(6);
    QTest::keyClick(h->app.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(h->app->tabs()->currentIndex(), 0);
    // The tab changes at once, but focus may arrive only after more events are processed, so it is
    // polled.
    EXPECT_TRUE(uitest::wait_until([&] { return find<QPlainTextEdit>("goal_input")->hasFocus(); }));
}
