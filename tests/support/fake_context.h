#pragma once
// An AppContext without the main window, so that one tab can be built and
// driven on its own: scripted dialogs and desktop, a real worker registry,
// the document in memory, whose saves write the real file in the test's
// HOME and are counted. What the tab asks of the window is recorded.
#include "core/ai/providers.h"
#include "core/storage/org_profile.h"
#include "scripted_services.h"
#include "ui/app_context.h"
#include "ui/services/worker_registry.h"
#include "ui_support.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

class FakeContext final : public mireldev::ui::AppContext {
public:
    // Starts from `doc` (an empty document by default) with the sample
    // profile when it has none; nothing is written until the document saves.
    explicit FakeContext(mireldev::Json doc = mireldev::Json::object());
    ~FakeContext() override;

    mireldev::ui::Document& document() const override { return m_document; }
    void log(const QString& line) override { log_lines << line; }
    void show_status(const QString& text, int timeout_ms = 0) override;
    mireldev::ui::UserDialogs& dialogs() override { return m_dialogs; }
    mireldev::ui::Desktop& desktop() override { return m_desktop; }
    bool keys_remembered() const override;
    void warn_no_key(const QString& phrase = QStringLiteral("this AI feature")) override { warned.push_back(phrase); }
    void open_settings() override { ++settings_opened; }
    bool has_results() const override { return results_on_screen; }
    mireldev::ui::WorkerRegistry& workers() override { return m_workers; }
    void record_draft(const QString& title, const QString& funder, const QString& type_label,
                      const QString& path) override;
    void run_ai_text(const QString& system, const QString& prompt, const QString& title, int max_tokens = 1500,
                     const QString& log_label = {}) override;
    void send_goal_to_agent(const QString& goal) override { agent_goals << goal; }
    void run_agent(const QString& goal = {}) override { agent_runs << goal; }

    // What the scripted dialogs answer and what they were shown.
    std::shared_ptr<ScriptState> state = std::make_shared<ScriptState>();
    bool results_on_screen = false;

    // Runs at the start of every save, as if something happened during it
    // (a queued result delivered, say).
    std::function<void()> on_save;

    // Recorded requests to the window.
    QStringList log_lines;
    QStringList status_messages;
    std::vector<QString> warned;
    int settings_opened = 0;
    int saves = 0;
    struct AiTextRequest {
        QString system, prompt, title, log_label;
        int max_tokens = 0;
    };
    std::vector<AiTextRequest> ai_text_requests;
    // Goals handed to the agent, and runs asked for (with their goal, "" for none).
    QStringList agent_goals;
    QStringList agent_runs;

private:
    mutable mireldev::ui::Document m_document;
    ScriptedDialogs m_dialogs{state};
    ScriptedDesktop m_desktop{state};
    mireldev::ui::WorkerRegistry m_workers;
};

}  // namespace testsupport
