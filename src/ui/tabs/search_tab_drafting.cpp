// The Search tab's drafting: template and model drafts of the selected
// result, and the preview before saving.
#include "core/ai/advisory_prompts.h"
#include "core/ai/draft_prompts.h"
#include "core/documents/document_text.h"
#include "core/documents/draft_writers.h"
#include "core/library/library.h"
#include "core/util/utf8.h"
#include "ui/dialogs/draft_preview_dialog.h"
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
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace mireldev::ui {

// ---- drafting ----

bool SearchTab::ai_draft_running() const { return m_ai_worker.busy(); }

// Entry point for both kinds of draft. The row and profile checks are shared; after them the model
// path goes on in _make_ai_draft, while the template path builds, asks for a file name and writes
// right here.
void SearchTab::make_draft(bool use_ai) {
    const auto grant = _selected_grant();
    if (!grant) {
        m_ctx.dialogs().information("Select a grant", "Click a result row first.");
        return;
    }
    const OrgProfile profile = m_ctx.profile();
    // An organization name of blanks counts as empty. The question is asked only in that case, and
    // declining it stops template and model drafts alike.
    if (trim(profile.org).empty() &&
        !m_ctx.dialogs().question("Profile empty",
                                  "Your Organization Profile (Settings) is empty, so the draft will use [bracketed "
                                  "placeholders]. Continue anyway?")) {
        return;
    }
    if (use_ai) {
        _make_ai_draft(*grant);
        return;
    }
    const QString type = draft_type();
    TemplateDraft draft = build_template_draft(profile, *grant, type.toStdString());
    // The library is optional; without one the template stays as build_template_draft made it.
    if (Library* library = m_ctx.library()) fill_template_from_library(draft, *library, json_text(*grant, "Title"));
    const QString path = _ask_draft_path(m_ctx, *grant, "Template");
    // The draft exists only in memory until now, so leaving the path empty writes nothing.
    if (path.isEmpty()) return;
    try {
        _write_draft(m_ctx, path, draft, "Template " + type);
    } catch (const std::exception& e) {
        m_ctx.dialogs().critical("Draft failed", QString::fromUtf8(e.what()));
    }
}

void SearchTab::_make_ai_draft(const Json& grant) {
    if (m_ctx.ai_needs_key()) {
        m_ctx.warn_no_key(QString::fromUtf8("AI drafting (or use \u201cDraft (Template)\u201d for an offline draft)"));
        return;
    }
    // One model draft at a time: m_pending_grant and m_pending_type hold a single request, and a
    // second start would overwrite them while the first is still being written.
    if (ai_draft_running()) return;
    // Stored before the worker starts, because _on_ai_done takes the funder, title, link and type
    // from these members and not from the current selection.
    m_pending_grant = grant;
    m_pending_type = draft_type();
    _set_ai_busy(true);
    _log("Preparing AI draft...");
    // Stays empty when there is no library. Otherwise the title and funder, joined by a space, are
    // the text the library block is built from.
    QString library_block;
    if (Library* library = m_ctx.library())
        library_block =
            qs(library_prompt_block(*library, json_text(grant, "Title") + " " + json_text(grant, "Funder")));
    m_workers.start<workers::AIDraftWorker>(
        &m_ai_worker, json_object(m_ctx.document().data(), "service_hosts"),
        {[this](const QString& line) { _log(line); }, [this](const QString& text) { _on_ai_done(text); },
         [this](const QString& message) { _on_ai_failed(message); }},
        m_ctx.profile(), grant, m_ctx.llm(), m_pending_type, funder_questions(), m_funder_doc_text, auto_fetch_rfp(),
        library_block);
}

// Switches the button and the progress display together. The flag changes first, so the calls
// below already run with the new state.
void SearchTab::_set_ai_busy(bool busy) {
    m_ai_busy = busy;
    m_ai_btn->setText(busy ? "Writing..." : "Draft with AI");
    if (busy) {
        m_ai_btn->setEnabled(false);
    } else {
        // The selection may have changed during the run, so the button is not simply enabled; the
        // row state decides.
        _update_row_buttons();
    }
    update_progress();
}

void SearchTab::_on_ai_failed(const QString& message) {
    // The busy state ends before the message box opens, so the button does not show "Writing..."
    // behind it.
    _set_ai_busy(false);
    _log("AI draft failed: " + message);
    m_ctx.dialogs().critical("AI draft failed", message);
}

void SearchTab::_on_ai_done(const QString& text) {
    _set_ai_busy(false);
    DraftMeta meta;
    meta.funder = json_text(m_pending_grant, "Funder");
    meta.title = json_text(m_pending_grant, "Title");
    meta.close = json_text(m_pending_grant, "Close Date");
    // A missing close date is written as "N/A"; the other fields may stay empty.
    if (meta.close.empty()) meta.close = "N/A";
    meta.link = json_text(m_pending_grant, "Link");
    meta.draft_type = m_pending_type.toStdString();
    _preview_and_save_draft(text, m_pending_grant, meta, m_pending_type);
}

void SearchTab::_preview_and_save_draft(const QString& text, const Json& grant, const DraftMeta& meta,
                                        const QString& type) {
    DraftPreviewDialog dialog(
        text, m_ctx.desktop(),
        [this, &grant, &meta, &type](const QString& edited) {
            const QString path = _ask_draft_path(m_ctx, grant, "AI");
            if (path.isEmpty()) return false;  // the preview stays open with the text
            try {
                _write_draft(m_ctx, path, meta, edited, type);
                return true;
            } catch (const std::exception& e) {
                m_ctx.dialogs().critical("Draft failed", QString::fromUtf8(e.what()));
                // A failed write counts as not saved, just like a cancelled path, so the edited
                // text is not lost and another place can be tried.
                return false;
            }
        },
        this);
    dialog.add_library(m_ctx, qs(meta.title));
    run_modal(dialog);
}

}  // namespace mireldev::ui
