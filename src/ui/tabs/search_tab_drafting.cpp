// The Search tab's drafting side: template and model drafts of the selected
// result, the preview before saving, the funder document that model drafts
// follow, and the compliance check of a draft file.
#include "core/ai/advisory_prompts.h"
#include "core/ai/draft_prompts.h"
#include "core/documents/document_text.h"
#include "core/documents/draft_writers.h"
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

namespace {

// "12,345"
QString grouped(std::size_t n) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(static_cast<qulonglong>(n));
}

// Funder documents shorter than these, after trimming, are not worth matching.
constexpr std::size_t MIN_FILE_DOC_CHARS = 40;
constexpr std::size_t MIN_WEB_DOC_CHARS = 200;

}  // namespace

// ---- drafting ----

bool SearchTab::ai_draft_running() const { return m_ai_worker.busy(); }

void SearchTab::make_draft(bool use_ai) {
    const auto grant = _selected_grant();
    if (!grant) {
        m_ctx.dialogs().information("Select a grant", "Click a result row first.");
        return;
    }
    const OrgProfile profile = m_ctx.profile();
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
    const TemplateDraft draft = build_template_draft(profile, *grant, type.toStdString());
    const QString path = _ask_draft_path(m_ctx, *grant, "Template");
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
    if (ai_draft_running()) return;
    m_pending_grant = grant;
    m_pending_type = draft_type();
    _set_ai_busy(true);
    _log("Preparing AI draft...");
    m_workers.start<workers::AIDraftWorker>(
        &m_ai_worker, json_object(m_ctx.document().data(), "service_hosts"),
        {[this](const QString& line) { _log(line); }, [this](const QString& text) { _on_ai_done(text); },
         [this](const QString& message) { _on_ai_failed(message); }},
        m_ctx.profile(), grant, m_ctx.llm(), m_pending_type, funder_questions(), m_funder_doc_text, auto_fetch_rfp());
}

void SearchTab::_set_ai_busy(bool busy) {
    m_ai_busy = busy;
    m_ai_btn->setText(busy ? "Writing..." : "Draft with AI");
    if (busy) {
        m_ai_btn->setEnabled(false);
    } else {
        _update_row_buttons();
    }
    update_progress();
}

void SearchTab::_on_ai_failed(const QString& message) {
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
                return false;
            }
        },
        this);
    run_modal(dialog);
}

// ---- the funder document ----

void SearchTab::_attach_funder_doc() {
    const QString path = m_ctx.dialogs().open_file("Attach the funder's application / RFP / guidelines",
                                                   QDir::homePath(), "Documents (*.pdf *.docx *.txt);;All files (*)");
    if (path.isEmpty()) return;
    std::string text;
    try {
        text = trim(read_text_from_file(_fs_path(path)));
    } catch (const std::exception& e) {
        m_ctx.dialogs().warning("Could not read file",
                                "Couldn't read that document:\n" + QString::fromUtf8(e.what()) +
                                    "\n\nPDF, DOCX and TXT are supported. If it's a scanned PDF (image only), export "
                                    "or copy its text first.");
        return;
    }
    const std::size_t n = utf8_length(text);
    if (n < MIN_FILE_DOC_CHARS) {
        m_ctx.dialogs().warning("No text found",
                                "No readable text was found in that file. If it's a scanned/image PDF, the AI can't "
                                "read it - copy the text into a .txt file and attach that.");
        return;
    }
    const QString name = QFileInfo(path).fileName();
    m_funder_doc_text = qs(text);
    m_funder_doc_caption = name + "  (" + grouped(n) + " chars) - AI will match this";
    m_match_doc_input->setText(m_funder_doc_caption);
    m_autofetch_check->setEnabled(false);
    _log("Attached funder document: " + name + " (" + grouped(n) +
         " chars). AI drafts will now follow its structure and questions.");
}

void SearchTab::_clear_funder_doc() {
    m_funder_doc_text.clear();
    m_funder_doc_caption.clear();
    m_match_doc_input->clear();
    m_autofetch_check->setEnabled(true);
    _log("Cleared the attached funder document; AI uses the standard outline.");
}

void SearchTab::_attach_funder_url() {
    if (m_rfp_worker.busy()) return;
    const auto answer = m_ctx.dialogs().text_input(
        "Fetch funder RFP from URL",
        "Paste a link to the funder's RFP / application / guidelines\n(a direct PDF or DOCX link, or a web page):");
    if (!answer) return;
    const QString address = answer->trimmed();
    if (address.isEmpty()) return;
    m_match_doc_input->setText("Fetching " + qs(utf8_left(address.toStdString(), 60)) + QString::fromUtf8(" \u2026"));
    m_url_btn->setEnabled(false);
    _log("Fetching the funder's RFP from " + address + QString::fromUtf8(" \u2026"));
    m_workers.start_wired<workers::RfpUrlWorker>(
        &m_rfp_worker, json_object(m_ctx.document().data(), "service_hosts"),
        [this](workers::RfpUrlWorker* worker, QObject* sink) {
            connect(worker, &workers::RfpUrlWorker::log, sink, [this](const QString& line) { _log(line); });
            WorkerRegistry::on_outcome(
                worker, sink, &m_rfp_worker, &workers::RfpUrlWorker::done,
                [this](const QString& text, const QString& detail) { _on_rfp_url_done(text, detail); });
        },
        address);
}

void SearchTab::_on_rfp_url_done(const QString& fetched, const QString& detail) {
    m_url_btn->setEnabled(true);
    const std::string text = trim(fetched.toStdString());
    const std::size_t n = utf8_length(text);
    if (n < MIN_WEB_DOC_CHARS) {
        // A document attached earlier stays in effect; say so again.
        m_match_doc_input->setText(m_funder_doc_text.isEmpty() ? QString() : m_funder_doc_caption);
        QString message = QString::fromUtf8(
            "Couldn't get readable RFP text from that link. If it's a login-only portal or a scanned PDF, download "
            "the file and use \u2018Match funder application\u2026\u2019 instead.");
        if (!detail.trimmed().isEmpty()) message += "\n\nDetails: " + detail.trimmed();
        m_ctx.dialogs().warning("No RFP text found", message);
        return;
    }
    m_funder_doc_text = qs(text);
    m_funder_doc_caption = "RFP from web (" + grouped(n) + " chars) - AI will match this";
    m_match_doc_input->setText(m_funder_doc_caption);
    m_autofetch_check->setEnabled(false);
    _log("Fetched the funder's RFP from the web (" + grouped(n) + " chars); AI drafts will match it.");
}

// ---- compliance check ----

void SearchTab::_compliance_check() {
    if (m_ctx.ai_needs_key()) {
        m_ctx.warn_no_key("the compliance check");
        return;
    }
    const QString path = m_ctx.dialogs().open_file("Choose a draft to check", QDir::homePath(),
                                                   "Documents (*.docx *.txt);;All files (*)");
    if (path.isEmpty()) return;
    std::string draft;
    try {
        draft = read_text_from_file(_fs_path(path));
    } catch (const std::exception& e) {
        m_ctx.dialogs().critical("Could not read file", QString::fromUtf8(e.what()));
        return;
    }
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
    const std::string title = json_text(*grant, "Title");
    m_explain_title = qs(title);
    m_explain_busy = true;
    m_explain_btn->setEnabled(false);
    m_explain_btn->setText("Analyzing...");
    _log("Analyzing fit: " + qs(utf8_left(title, 50)) + "...");
    m_workers.start<workers::ExplainFitWorker>(
        &m_explain_worker, json_object(m_ctx.document().data(), "service_hosts"),
        {[this](const QString& line) { _log(line); }, [this](const QString& text) { _on_explain_done(text); },
         [this](const QString& message) { _on_explain_failed(message); }},
        m_ctx.llm(), m_ctx.profile(), *grant);
}

namespace {
void restore(QPushButton* button, const QString& text) {
    button->setEnabled(true);
    button->setText(text);
}
}  // namespace

void SearchTab::_on_explain_done(const QString& text) {
    m_explain_busy = false;
    restore(m_explain_btn, QString::fromUtf8("\u2728 Explain fit"));
    _update_row_buttons();
    const std::string title = m_explain_title.toStdString();
    _show_text_dialog(this, m_ctx.desktop(),
                      QString::fromUtf8("Fit analysis \u2014 ") + qs(title.empty() ? "grant" : utf8_left(title, 60)),
                      text);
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
    if (!question || question->trimmed().isEmpty()) return;
    if (m_answer_worker.busy()) return;
    m_answer_btn->setEnabled(false);
    m_answer_btn->setText("Answering...");
    _log("Answering a funder question with AI...");
    const auto grant = _selected_grant();
    m_workers.start<workers::AnswerQuestionWorker>(
        &m_answer_worker, json_object(m_ctx.document().data(), "service_hosts"),
        {[this](const QString& line) { _log(line); }, [this](const QString& text) { _on_answer_done(text); },
         [this](const QString& message) { _on_answer_failed(message); }},
        m_ctx.llm(), m_ctx.profile(), *question, grant ? *grant : Json());
}

void SearchTab::_on_answer_done(const QString& text) {
    restore(m_answer_btn, QString::fromUtf8("\u2753  Answer a funder question with AI"));
    _show_text_dialog(this, m_ctx.desktop(), "AI answer  (review & verify before submitting)", text);
}

void SearchTab::_on_answer_failed(const QString& message) {
    restore(m_answer_btn, QString::fromUtf8("\u2753  Answer a funder question with AI"));
    m_ctx.dialogs().critical("Answer failed", message);
}

}  // namespace mireldev::ui
