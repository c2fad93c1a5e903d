// Drafting services of the window that more than one tab uses: the drafts
// record, the one-shot model text runner and the text window.
#include "ui/application.h"
#include "ui/dialogs/html_dialog.h"
#include "ui/grant_app.h"
#include "ui/services/worker_registry.h"
#include "ui/tabs/drafts_tab.h"
#include "workers/model_workers.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QStatusBar>

namespace mireldev::ui {

void GrantApp::_record_draft(const QString& title, const QString& funder, const QString& type_label,
                             const QString& path) {
    m_app->record_draft(title, funder, type_label, path);
}

void GrantApp::_show_text_dialog(const QString& title, const QString& text) {
    ui::_show_text_dialog(this, desktop(), title, text);
}

void GrantApp::end_wait_cursor() {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The flag pairs
    // them: a call with no wait cursor of ours set returns here and leaves the stack alone.
    if (!m_wait_cursor) return;
    m_wait_cursor = false;
    QGuiApplication::restoreOverrideCursor();
}

void GrantApp::_run_ai_text(const QString& system, const QString& prompt, const QString& title, int max_tokens,
                            const QString& log_label) {
    if (ai_needs_key()) {
        warn_no_key();
        return;
    }
    // A request made while another runs is dropped without a message, before the cursor or status
    // bar is touched.
    if (m_app->ai_text_busy()) return;
    // The label goes to the service and the status bar; the result window and the failure dialog
    // use the title even when a log label is given.
    const QString label = log_label.isEmpty() ? title : log_label;
    const auto finish = [this] {
        end_wait_cursor();
        m_statusbar->clearMessage();
    };
    m_app->run_ai_text(
        system, prompt, max_tokens, label,
        [this, title, finish](const QString& text) {
            // Runs first so that the wait cursor and status message are gone before the text
            // window opens.
            finish();
            _show_text_dialog(title, text);
        },
        [this, title, finish](const QString& message) {
            finish();
            m_dialogs->critical(title + " failed", message);
        });
    // Pushes at most one cursor, matching the single restore in end_wait_cursor.
    if (!m_wait_cursor) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_wait_cursor = true;
    }
    show_status(QString::fromUtf8("\u23f3  ") + label + QString::fromUtf8("\u2026"));
}

}  // namespace mireldev::ui
