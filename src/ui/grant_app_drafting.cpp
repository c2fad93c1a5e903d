// Drafting services of the window that more than one tab uses: the drafts
// record, the one-shot model text runner, the text window, and the review of
// a draft file from the Dashboard.
#include "core/documents/document_text.h"
#include "core/documents/draft_writers.h"
#include "core/util/utf8.h"
#include "ui/dialogs/html_dialog.h"
#include "ui/grant_app.h"
#include "ui/services/draft_files.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/drafts_tab.h"
#include "workers/model_workers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStatusBar>

namespace mireldev::ui {

// Appends one row to the drafts list of the document, writes the file, then shows the list again.
// The order matters: the row has to be in m_cfg before save() writes it and before the Drafts tab
// is told to reread the document.
void GrantApp::_record_draft(const QString& title, const QString& funder, const QString& type_label,
                             const QString& path) {
    // Edited as a local value and moved back below, so m_cfg keeps its old list until the new row
    // is complete.
    Json drafts = json_array(m_cfg, "drafts");
    // Local time to the minute, largest unit first, so sorting the text also sorts by time:
    // "2025-03-07 14:05" comes before "2025-11-01 09:00".
    drafts.push_back({{"Date", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm").toStdString()},
                      {"Type", type_label.toStdString()},
                      {"Title", title.toStdString()},
                      {"Funder", funder.toStdString()},
                      {"Path", path.toStdString()}});
    m_cfg["drafts"] = std::move(drafts);
    save();
    refresh_tab(TabId::drafts);
}

void GrantApp::_show_text_dialog(const QString& title, const QString& text) {
    ui::_show_text_dialog(this, desktop(), title, text);
}

// Qt keeps override cursors on a stack, so each push needs exactly one pop. The flag makes a
// second call harmless: it returns before it could pop a cursor that some other code pushed.
void GrantApp::end_wait_cursor() {
    if (!m_wait_cursor) return;
    m_wait_cursor = false;
    QGuiApplication::restoreOverrideCursor();
}

// Returns as soon as the worker is started; the answer arrives later through one of the callbacks
// below. The title heads the result window or the failure box, while the label goes to the status
// bar and the worker.
void GrantApp::_run_ai_text(const QString& system, const QString& prompt, const QString& title, int max_tokens,
                            const QString& log_label) {
    if (ai_needs_key()) {
        warn_no_key();
        return;
    }
    // One request at a time: a second one is dropped here, before the cursor or the status text
    // changes, so the running request keeps its own.
    if (_ai_text_worker.busy()) return;
    const QString label = log_label.isEmpty() ? title : log_label;
    // Pushed only when the flag is clear, which keeps the single restore in end_wait_cursor()
    // enough.
    if (!m_wait_cursor) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_wait_cursor = true;
    }
    show_status(QString::fromUtf8("\u23f3  ") + label + QString::fromUtf8("\u2026"));
    // The callbacks stand in the order log line, success, failure. The last two capture the title
    // by value, because the caller's reference may be gone when the model answers.
    m_workers->start<workers::AITextWorker>(&_ai_text_worker, service_hosts(),
                                            {[this](const QString& line) { _log(line); },
                                             [this, title](const QString& text) {
                                                 // Cursor and status are reset before the window
                                                 // opens; an override cursor covers the whole
                                                 // application and would otherwise stay over the text
                                                 // being read. The failure path keeps the same order.
                                                 end_wait_cursor();
                                                 m_statusbar->clearMessage();
                                                 _show_text_dialog(title, text);
                                             },
                                             [this, title](const QString& message) {
                                                 end_wait_cursor();
                                                 m_statusbar->clearMessage();
                                                 m_dialogs->critical(title + " failed", message);
                                             }},
                                            llm(), system, prompt, max_tokens, label);
}

// Checks the key, asks for a file, reads it and hands the text to a worker that ends in
// _on_review_done or _on_review_failed. Every early return comes before review_busy_changed(true),
// so none of them has a busy state to undo.
void GrantApp::review_draft_file() {
    if (ai_needs_key()) {
        warn_no_key("AI review");
        return;
    }
    const QString path =
        m_dialogs->open_file("Choose a draft to improve", QDir::homePath(), "Documents (*.docx *.txt);;All files (*)");
    if (path.isEmpty()) return;
    std::string text;
    try {
        text = read_text_from_file(_fs_path(path));
    } catch (const std::exception& e) {
        m_dialogs->critical("Could not read file", QString::fromUtf8(e.what()));
        return;
    }
    // A file of only spaces and line breaks counts as empty and costs no model call. Trimming
    // serves this test alone; the worker gets the text as it was read.
    if (trim(text).empty()) {
        m_dialogs->information("Empty", "That file has no readable text.");
        return;
    }
    // Has to precede the signal: the running review will send the matching false itself.
    if (_review_worker.busy()) return;
    emit review_busy_changed(true);
    m_workers->start<workers::AIReviewWorker>(
        &_review_worker, service_hosts(),
        {[this](const QString& line) { _log(line); }, [this](const QString& t) { _on_review_done(t); },
         [this](const QString& m) { _on_review_failed(m); }},
        QString::fromStdString(text), llm());
}

void GrantApp::_on_review_failed(const QString& message) {
    emit review_busy_changed(false);
    m_dialogs->critical("AI review failed", message);
}

// Ends the busy state first, so that cancelling the save dialog or a failed write cannot leave it
// on. The suggested name carries the minute, as in "Draft_review_20250307_1405.docx".
void GrantApp::_on_review_done(const QString& text) {
    emit review_busy_changed(false);
    const QString name = "Draft_review_" + QDateTime::currentDateTime().toString("yyyyMMdd_HHmm") + ".docx";
    const QString chosen = m_dialogs->save_file("Save review + rewrite", QDir::home().filePath(name),
                                                "Word document (*.docx);;Text file (*.txt)");
    if (chosen.isEmpty()) return;
    // A review belongs to no particular grant, so the heading fields the writers expect get fixed
    // texts.
    DraftMeta meta;
    meta.funder = "(review)";
    meta.title = "AI critique & strengthened draft";
    meta.close = "N/A";
    const QString path = _draft_target(chosen);
    try {
        // The format follows the final path from _draft_target, not the name as chosen.
        // "Notes.TXT" is written as plain text; an ending other than .txt goes to the Word writer.
        if (path.endsWith(".txt", Qt::CaseInsensitive)) {
            save_ai_txt(_fs_path(path), meta, text.toStdString());
        } else {
            save_ai_docx(_fs_path(path), meta, text.toStdString());
        }
    } catch (const std::exception& e) {
        m_dialogs->critical("Save failed", QString::fromUtf8(e.what()));
        return;
    }
    m_dialogs->information("Review saved", "Saved to:\n" + path);
    m_desktop->open_file(QFileInfo(path).absoluteFilePath());
}

}  // namespace mireldev::ui
