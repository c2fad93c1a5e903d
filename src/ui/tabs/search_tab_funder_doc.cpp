// The funder's own document that model drafts follow: a file the user
// attaches, or a web page fetched on a worker, until it is cleared.
#include "core/ai/advisory_prompts.h"
#include "core/ai/draft_prompts.h"
#include "core/documents/document_text.h"
#include "core/documents/draft_writers.h"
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

namespace {

// "12,345"
QString grouped(std::size_t n) {
    // The locale is fixed to US English so that the comma grouping does not change with the
    // system's language. The cast picks one integer overload of toString.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(static_cast<qulonglong>(n));
}

// Funder documents shorter than these, after trimming, are not worth matching.
constexpr std::size_t MIN_FILE_DOC_CHARS = 40;
// The length checks use a plain less-than, so a page of exactly 200 characters is accepted and one
// of 199 is refused.
constexpr std::size_t MIN_WEB_DOC_CHARS = 200;

}  // namespace

// The members change only after the text has been read and has passed the length check. A
// cancelled dialog, a read error or a nearly empty file therefore leaves an earlier document, its
// caption and the checkbox as they were.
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
    // Kept apart from the line edit, because a URL fetch overwrites that field with its progress
    // text and a failed one puts this caption back. A file guide.pdf with 12345 characters gives
    // "guide.pdf  (12,345 chars) - AI will match this".
    m_funder_doc_caption = name + "  (" + grouped(n) + " chars) - AI will match this";
    m_match_doc_input->setText(m_funder_doc_caption);
    // Greys the box out but keeps its tick, so the user's choice is back in force once
    // _clear_funder_doc enables it again.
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

// Starts the fetch and returns at once; the result arrives later in _on_rfp_url_done. The busy
// check allows one fetch at a time, since m_rfp_worker is a single slot.
void SearchTab::_attach_funder_url() {
    if (m_rfp_worker.busy()) return;
    const auto answer = m_ctx.dialogs().text_input(
        "Fetch funder RFP from URL",
        "Paste a link to the funder's RFP / application / guidelines\n(a direct PDF or DOCX link, or a web page):");
    // No answer means the dialog was dismissed. An answer of blanks is treated the same way below,
    // after trimming.
    if (!answer) return;
    const QString address = answer->trimmed();
    if (address.isEmpty()) return;
    // Only this display is cut to 60; the log and the worker get the full address.
    m_match_doc_input->setText("Fetching " + qs(utf8_left(address.toStdString(), 60)) + QString::fromUtf8(" \u2026"));
    m_url_btn->setEnabled(false);
    _log("Fetching the funder's RFP from " + address + QString::fromUtf8(" \u2026"));
    // The worker's log lines go to the activity log. Its done signal reaches _on_rfp_url_done by
    // way of on_outcome, which is also given the slot that the busy check reads.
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
    // Comes before the length check, so the button works again whether the fetch brought a usable
    // text or not.
    m_url_btn->setEnabled(true);
    const std::string text = trim(fetched.toStdString());
    const std::size_t n = utf8_length(text);
    // Failure is judged by the text alone: an error that delivers an empty string lands here just
    // like a page with too little text. The detail string only adds a reason to the warning.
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
    // From here the fetched text replaces whatever was attached before, be it a file or an earlier
    // page.
    m_funder_doc_text = qs(text);
    m_funder_doc_caption = "RFP from web (" + grouped(n) + " chars) - AI will match this";
    m_match_doc_input->setText(m_funder_doc_caption);
    m_autofetch_check->setEnabled(false);
    _log("Fetched the funder's RFP from the web (" + grouped(n) + " chars); AI drafts will match it.");
}

}  // namespace mireldev::ui
