#pragma once
// The Agent tab: a goal in plain English, how many drafts of which kind, and
// the agent's progress and results. A finished run lists its picks with the
// reason for each, offers them to the pipeline through the window, records
// its drafts, and asks the window to redraw the pipeline and the dashboard.
// One run at a time; the run itself lives in workers/agent_worker.h.
#include "ui/app_context.h"
#include "ui/pages/page.h"
#include "ui/services/worker_registry.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace mireldev {
struct AgentSummary;
}

namespace mireldev::ui {

class AgentTab final : public QWidget, public Page {
    Q_OBJECT
public:
    static constexpr TabId ID = TabId::agent;
    static constexpr const char* TITLE = "\U0001F3AF  Agent";

    explicit AgentTab(AppContext& ctx, QWidget* parent = nullptr);

    // Page: it shows no section of the document.
    bool shows(Section) const override { return false; }
    void show_section(Section) override {}

    // Validates the goal, the model key and the folder, then starts the
    // agent; does nothing while a run is going.
    void run_agent();
    // Replaces the goal box's text (other tabs hand goals over).
    void set_goal(const QString& goal);
    // Puts the keyboard focus in the goal box.
    void focus_goal();
    bool running() const { return m_worker.busy(); }
    // The last run's thread until it is gone.
    QThread* worker() const { return m_worker.get(); }

    // A progress line: "• " and the message as a new paragraph.
    void _agent_log(const QString& message);
    void _on_agent_failed(const QString& message);
    void _on_agent_done(const AgentSummary& summary);

    QPlainTextEdit* goal_input() const { return m_goal; }
    QPlainTextEdit* output() const { return m_output; }

signals:
    // Asks the window to add one pick to the pipeline, without a log line.
    void add_to_pipeline_requested(const mireldev::Json& grant);

private:
    void set_running(bool on);
    void append(const QString& line);

    AppContext& m_ctx;
    WorkerSlot m_worker;
    QPlainTextEdit* m_goal;
    QSpinBox* m_count;
    QComboBox* m_type;
    QCheckBox* m_budget;
    QPushButton* m_run_btn;
    QProgressBar* m_progress;
    QPlainTextEdit* m_output;
};

}  // namespace mireldev::ui
