// The model's help around a draft: the compliance check of a draft file
// against the funder's requirements, a fit explanation of the selected
// result, and an answer to a funder's question from the knowledge base.
#include "core/ai/advisory_prompts.h"
#include "core/ai/draft_prompts.h"
#include "core/documents/document_text.h"
#include "core/documents/draft_writers.h"
#include "core/pipeline/calibration.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"
#include "ui/dialogs/html_dialog.h"
#include "ui/dialogs/modal.h"
#include "ui/services/draft_files.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/search_tab.h"
#include "ui/text_conv.h"
#include "workers/model_workers.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace mireldev::ui {

// ---- compliance check ----

void SearchTab::_compliance_check() {
    // The key is checked before the file dialog opens, so the user does not pick a draft only to
    // learn that the check cannot run.
    if (m_ctx.ai_needs_key()) {
        m_ctx.warn_no_key("the compliance check");
        return;
    }
    const QString path = m_ctx.dialogs().open_file("Choose a draft to check", QDir::homePath(),
                                                   "Documents (*.docx *.txt);;All files (*)");
    // An empty path means that no file was chosen; the check ends here without a message.
    if (path.isEmpty()) return;
    std::string draft;
    try {
        // The reader reports failure by throwing. Its message is shown and nothing is sent to the
        // model, so a check never runs on an empty draft that stands for an unreadable file.
        draft = read_text_from_file(_fs_path(path));
    } catch (const std::exception& e) {
        m_ctx.dialogs().critical("Could not read file", QString::fromUtf8(e.what()));
        return;
    }
    // What the user typed as funder questions wins over the selected row. Blanks alone count as
    // nothing typed, and then the row's funder, title and notes are joined into one line, such as
    // "Funder: A. Opportunity: B. C". With no row either, the prompt is built with empty
    // requirements.
    std::string requirements = trim(funder_questions().toStdString());
    if (requirements.empty()) {
        if (const auto grant = _selected_grant()) {
            requirements = "Funder: " + json_text(*grant, "Funder") + ". Opportunity: " + json_text(*grant, "Title") +
                           ". " + json_text(*grant, "Notes");
        }
    }
    m_ctx.run_ai_text(qs(compliance_check_system()), qs(compliance_check_prompt(draft, requirements)),
                      "Compliance check", 1800, "Checking the draft against requirements");
}

// ---- explain fit and answer a question ----

void SearchTab::_explain_fit() {
    // Starts a fit explanation of the current row on m_explain_worker and returns at once; the
    // result arrives in _on_explain_done or _on_explain_failed. The button stays disabled until
    // one of them restores it.
    const auto grant = _selected_grant();
    if (!grant) {
        m_ctx.dialogs().information("Select a grant", "Click a result row first.");
        return;
    }
    if (m_ctx.ai_needs_key()) {
        m_ctx.warn_no_key("AI fit analysis");
        return;
    }
    if (m_explain_worker.busy()) return;
    // A copy of its own, because "_record" may be added below for the model; the table and the
    // stored results do not get that key.
    Json row = *grant;
    // With enough history the model reads, and the answer ends with, the
    // user's own record at this estimate.
    m_explain_record.clear();
    // The record is built from the pipeline section as of today. Without enough history
    // m_explain_record stays empty and the answer is shown alone.
    if (const Calibration odds = calibrate(m_ctx.document().records(Section::pipeline), local_today()); odds.enough()) {
        // The cell holds text, so "62%" becomes 62. Text that is not a number gives 0.
        const int win = qs(json_text(row, "Win")).remove('%').toInt();
        const std::string source = json_text(row, "Source");
        row["_record"] = record_at_level_text(odds, win, source, "Our");
        m_explain_record = qs(record_at_level_text(odds, win, source));
    }
    const std::string title = json_text(row, "Title");
    // Kept in a member because the selection can change while the worker runs, and the result
    // window must name the grant that was asked about.
    m_explain_title = qs(title);
    m_explain_busy = true;
    m_explain_btn->setEnabled(false);
    m_explain_btn->setText("Analyzing...");
    _log("Analyzing fit: " + qs(utf8_left(title, 50)) + "...");
    m_workers.start<workers::ExplainFitWorker>(
        &m_explain_worker, json_object(m_ctx.document().data(), "service_hosts"),
        {[this](const QString& line) { _log(line); }, [this](const QString& text) { _on_explain_done(text); },
         [this](const QString& message) { _on_explain_failed(message); }},
        m_ctx.llm(), m_ctx.profile(), row);
}

namespace {
// Ends the waiting state of a button. The success and failure handlers both call it, so neither
// outcome leaves the button disabled with its progress text.
void restore(QPushButton* button, const QString& text) {
    button->setEnabled(true);
    button->setText(text);
}
}  // namespace

void SearchTab::_on_explain_done(const QString& text) {
    m_explain_busy = false;
    restore(m_explain_btn, QString::fromUtf8("\u2728 Explain fit"));
    // Runs after restore, which enables the button without looking at the selection, so the row
    // state has the last word.
    _update_row_buttons();
    const std::string title = m_explain_title.toStdString();
    // The title is cut to 60 for the window caption, and an empty one reads "grant". The user's
    // record follows the model's text after a blank line.
    _show_text_dialog(this, m_ctx.desktop(),
                      QString::fromUtf8("Fit analysis \u2014 ") + qs(title.empty() ? "grant" : utf8_left(title, 60)),
                      m_explain_record.isEmpty() ? text : text + "\n\n" + m_explain_record);
}

void SearchTab::_on_explain_failed(const QString& message) {
    m_explain_busy = false;
    restore(m_explain_btn, QString::fromUtf8("\u2728 Explain fit"));
    _update_row_buttons();
    m_ctx.dialogs().critical("Fit analysis failed", message);
}

void SearchTab::_answer_question() {
    if (m_ctx.ai_needs_key()) {
        m_ctx.warn_no_key("the funder-question answerer");
        return;
    }
    const auto question = m_ctx.dialogs().multiline_input(
        "Answer a funder question",
        "Paste the funder's application question. The AI answers it using your\nOrganization Knowledge Base "
        "(Settings) and, if a result row is selected,\nthat funder's context.");
    // A cancelled dialog gives no value, and a question of blanks alone is treated the same.
    // Trimming serves this test only; the worker gets the question as typed.
    if (!question || question->trimmed().isEmpty()) return;
    if (m_answer_worker.busy()) return;
    m_answer_btn->setEnabled(false);
    m_answer_btn->setText("Answering...");
    _log("Answering a funder question with AI...");
    // A selected row is optional here. Without one the worker receives a null Json in place of the
    // grant.
    const auto grant = _selected_grant();
    m_workers.start<workers::AnswerQuestionWorker>(
        &m_answer_worker, json_object(m_ctx.document().data(), "service_hosts"),
        {[this](const QString& line) { _log(line); }, [this](const QString& text) { _on_answer_done(text); },
         [this](const QString& message) { _on_answer_failed(message); }},
        m_ctx.llm(), m_ctx.profile(), *question, grant ? *grant : Json());
}

void SearchTab::_on_answer_done(const QString& text) {
    // Unlike the fit button, this one does not depend on a selected row, so enabling it again is
    // enough.
    restore(m_answer_btn, QString::fromUtf8("\u2753  Answer a funder question with AI"));
    _show_text_dialog(this, m_ctx.desktop(), "AI answer  (review & verify before submitting)", text);
}

void SearchTab::_on_answer_failed(const QString& message) {
    restore(m_answer_btn, QString::fromUtf8("\u2753  Answer a funder question with AI"));
    m_ctx.dialogs().critical("Answer failed", message);
}

}  // namespace mireldev::ui
