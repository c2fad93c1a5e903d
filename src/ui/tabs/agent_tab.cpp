/*
 * Turns a typed goal and a few options into one background agent run and prints what comes back.
 * run_agent checks its preconditions, reads the widgets and starts the worker; the worker's
 * signals then return through the registry to _agent_log, _on_agent_done or _on_agent_failed.
 * m_worker is the gate that admits a single run, and set_running keeps the button and the progress
 * bar in step with it. A finished run hands its picks to the window by signal and measures the
 * document's pipeline around each one to learn what was new.
 */
#include "ui/tabs/agent_tab.h"

#include "core/agent/agent.h"
#include "core/library/library.h"
#include "core/pipeline/calibration.h"
#include "core/util/dates.h"
#include "ui/text_conv.h"
#include "ui/widgets/wrapped_label.h"
#include "workers/agent_worker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace mireldev::ui {

namespace {

// Shared by the constructor and set_running, so the idle button gets back exactly the text it was
// built with.
const char* const RUN_TEXT = "Run Agent";

QString goal_placeholder() {
    return QStringList{
        "Describe any Corvell program need - the agent covers all of them, e.g.:",
        "  - Food pantry refrigeration & freezer equipment in Illinois",
        "  - Emergency homeless shelter & rapid re-housing operating support",
        "  - Alcohol & drug rehabilitation / addiction recovery program funding",
        "  - Domestic violence survivor shelter and services",
        "  - Veterans, youth, senior, disaster relief or emergency assistance...",
        "...then let it find matching funders and draft the top applications.",
    }
        .join('\n');
}

}  // namespace

AgentTab::AgentTab(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("agentTab");
    auto* layout = new QVBoxLayout(this);

    // Laid out by the label itself: a rich-text label costs a document
    // layout for every width the page is measured at.
    auto* intro = new WrappedLabel(
        "AI Grant Agent",
        " - describe your goal in plain English. The agent plans a search, runs it against live sources, ranks "
        "matches against your profile, drafts applications for the best ones, and queues them in your pipeline. "
        "It never submits - you review and file.");
    intro->setObjectName("agent_intro_label");
    layout->addWidget(intro);

    m_goal = new QPlainTextEdit;
    m_goal->setObjectName("goal_input");
    m_goal->setMaximumHeight(90);
    m_goal->setPlaceholderText(goal_placeholder());
    m_goal->setTabChangesFocus(true);
    layout->addWidget(m_goal);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Auto-draft top:"));
    m_count = new QSpinBox;
    m_count->setObjectName("agent_n");
    // Zero is a valid choice: run_agent then skips both the folder question and the library text.
    m_count->setRange(0, AGENT_MAX_DRAFTS);
    m_count->setValue(2);
    row->addWidget(m_count);
    row->addWidget(new QLabel("as"));
    m_type = new QComboBox;
    m_type->setObjectName("agent_type_combo");
    for (const auto type : AGENT_DRAFT_TYPES) m_type->addItem(qs(type));
    row->addWidget(m_type);
    m_budget = new QCheckBox("+ budget narrative");
    m_budget->setObjectName("agent_budget_check");
    row->addWidget(m_budget);
    m_run_btn = new QPushButton(RUN_TEXT);
    m_run_btn->setObjectName("agent_btn");
    connect(m_run_btn, &QPushButton::clicked, this, &AgentTab::run_agent);
    row->addWidget(m_run_btn);
    row->addStretch(1);
    layout->addLayout(row);

    auto* hint = new WrappedLabel(
        QString(),
        "0 drafts = recommend only. Drafts are saved to a folder you choose and recorded in the Drafts tab.");
    hint->setObjectName("agent_hint_label");
    QFont italic = hint->font();
    italic.setItalic(true);
    hint->setFont(italic);
    layout->addWidget(hint);

    m_progress = new QProgressBar;
    m_progress->setObjectName("agent_progress");
    // Equal minimum and maximum make Qt draw a busy bar without a percentage, as the length of a
    // run is not known.
    m_progress->setRange(0, 0);
    m_progress->setVisible(false);
    layout->addWidget(m_progress);

    layout->addWidget(new QLabel("Agent activity & results:"));
    m_output = new QPlainTextEdit;
    m_output->setObjectName("agent_output");
    m_output->setReadOnly(true);
    layout->addWidget(m_output, 1);
}

void AgentTab::set_goal(const QString& goal) { m_goal->setPlainText(goal); }

void AgentTab::focus_goal() { m_goal->setFocus(Qt::ShortcutFocusReason); }

// Called with true just before the start and with false first in both outcome handlers. An outcome
// that skipped it would leave the button disabled with no way to run again.
void AgentTab::set_running(bool on) {
    m_run_btn->setEnabled(!on);
    m_run_btn->setText(on ? "Working..." : RUN_TEXT);
    m_progress->setVisible(on);
}

void AgentTab::append(const QString& line) { m_output->appendPlainText(line); }

void AgentTab::run_agent() {
    const QString goal = m_goal->toPlainText().trimmed();
    if (goal.isEmpty()) {
        m_ctx.dialogs().information("Describe a goal", "Tell the agent what you're looking for.");
        return;
    }
    if (m_ctx.ai_needs_key()) {
        m_ctx.warn_no_key("the agent");
        return;
    }
    // Checked before the folder too: a run that cannot start should not ask
    // where to save.
    if (running()) return;
    const int n = m_count->value();
    QString folder;
    if (n > 0) {
        folder = m_ctx.dialogs().choose_folder("Where should drafts be saved?", QDir::homePath());
        // A cancelled folder choice ends the attempt before anything on screen has changed.
        if (folder.isEmpty()) return;
    }
    // Asked a second time because the folder dialog may let other events run, and a run started
    // meanwhile must not have its output cleared.
    if (running()) return;

    m_output->clear();
    set_running(true);
    // The ranking hears the user's record by kind of funder once there is enough of it.
    const Calibration odds = calibrate(m_ctx.document().records(Section::pipeline), local_today());
    std::vector<std::string> record = odds.enough() ? record_by_kind_lines(odds) : std::vector<std::string>{};
    QString library_block;
    if (n > 0) {
        // Without a library the block stays empty and the run goes ahead. The text is built here,
        // before the start, so the worker receives a finished string and not the library itself.
        if (Library* library = m_ctx.library()) library_block = qs(library_prompt_block(*library, goal.toStdString()));
    }
    // The braces fill Handlers by position: log, success, failure. The returned pointer is not
    // tested because the slot was found free just above. The arguments after the handlers follow
    // the order of the worker's constructor; the registry appends the service hosts and the cancel
    // token.
    m_ctx.workers().start<workers::AgentWorker>(&m_worker, m_ctx.service_hosts(),
                                                {[this](const QString& line) { _agent_log(line); },
                                                 [this](const AgentSummary& summary) { _on_agent_done(summary); },
                                                 [this](const QString& message) { _on_agent_failed(message); }},
                                                goal, m_ctx.profile(), m_ctx.llm(), n, folder, m_type->currentText(),
                                                m_budget->isChecked(), std::move(record), library_block);
}

void AgentTab::_agent_log(const QString& message) { append(QString::fromUtf8("\u2022 ") + message); }

void AgentTab::_on_agent_failed(const QString& message) {
    set_running(false);
    append("");
    append(QString::fromUtf8("\u274c Agent failed: ") + message);
}

// Runs after the registry has released the slot, so once the button is enabled here a new run can
// start even while the old thread is still ending.
void AgentTab::_on_agent_done(const AgentSummary& summary) {
    set_running(false);
    append("");
    append(QString(50, '='));
    const std::size_t searched = summary.searched.value_or(0);
    append("Searched " + QString::number(searched) + " opportunities for " + qs(quote_keywords(summary.query)) +
           (summary.state.empty() ? QString() : " in " + qs(summary.state)) + ".");
    if (summary.note) append(qs(*summary.note));
    if (summary.picks.empty()) return;

    // Every pick is offered before the list is printed, because the heading above the list carries
    // the count.
    int added = 0;
    for (const auto& pick : summary.picks) {
        // The window adds it when it is new; the document tells whether it was.
        const std::size_t before = m_ctx.document().records(Section::pipeline).size();
        // The count relies on the receiver adding the record before emit returns, as a direct
        // connection does. With 12 records before, a new pick gives 13 and is counted, while a
        // known one leaves 12 and is not. Over a queued connection the size would not have changed
        // yet.
        emit add_to_pipeline_requested(pick);
        if (m_ctx.document().records(Section::pipeline).size() > before) ++added;
    }
    append("");
    append("Recommended " + QString::number(summary.picks.size()) + " opportunities (added " + QString::number(added) +
           " new to your pipeline):");
    int i = 0;
    for (const auto& pick : summary.picks) {
        append("");
        append(QString::number(++i) + ". " + qs(row_text(pick, "Title")) + "  [" + qs(row_text(pick, "Fit")) + "]");
        append("   Funder: " + qs(row_text(pick, "Funder")) + "  |  " + qs(row_text(pick, "Source")));
        append("   Why: " + qs(row_text(pick, "_reason")));
        append("   Link: " + qs(row_text(pick, "Link")));
    }
    // value_or returns a temporary vector, which the range-for keeps alive for the whole loop. A
    // summary without a draft list simply gives no passes.
    for (const auto& draft : summary.drafts.value_or(std::vector<AgentDraft>{})) {
        const QString type = draft.type.empty() ? QStringLiteral("Draft") : qs(draft.type);
        append("");
        append(QString::fromUtf8("\U0001F4DD ") + type + " saved: " + qs(draft.path));
        m_ctx.record_draft(qs(draft.title), qs(draft.funder), type, qs(draft.path));
    }
    append("");
    append(
        "Review each draft, complete every [bracketed] item, verify all claims, and submit through the funder's "
        "official portal. The agent does not submit for you.");
}

}  // namespace mireldev::ui
