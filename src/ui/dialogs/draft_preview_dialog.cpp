/*
 * Shows a model's draft in an editable box and hands the edited text to a save callback, closing
 * as accepted only when that callback reports success. The library buttons are optional:
 * add_library puts them into the button row built by the constructor and stores the context that
 * their two handlers work through. One handler brings a passage in through the picker, the other
 * turns the selected text into a new passage.
 */
#include "ui/dialogs/draft_preview_dialog.h"

#include "core/library/library.h"
#include "core/util/dates.h"
#include "ui/app_context.h"
#include "ui/dialogs/library_picker_dialog.h"
#include "ui/dialogs/modal.h"
#include "ui/text_conv.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mireldev::ui {

DraftPreviewDialog::DraftPreviewDialog(const QString& text, Desktop& desktop, std::function<bool(const QString&)> save,
                                       QWidget* parent)
    : QDialog(parent), m_text(new QPlainTextEdit(this)) {
    setObjectName("draftPreview");
    setWindowTitle("AI draft - review before saving");
    resize(700, 580);
    auto* layout = new QVBoxLayout(this);

    auto* note = new QLabel(
        "Review and edit below if needed. <b>Nothing is saved until you click Save.</b> Verify every claim, complete "
        "each [bracketed] item, and submit through the funder's portal - MirelDev never submits.",
        this);
    note->setObjectName("preview_note");
    note->setTextFormat(Qt::RichText);
    note->setWordWrap(true);
    layout->addWidget(note);

    m_text->setObjectName("preview_text");
    m_text->setPlainText(text);
    layout->addWidget(m_text, 1);

    auto* row = new QHBoxLayout;
    m_row = row;
    auto* copy = new QPushButton("Copy", this);
    copy->setObjectName("preview_copy_btn");
    // An auto-default button becomes the default while it has the focus; with this off, Save draft
    // stays the one that Enter triggers.
    copy->setAutoDefault(false);
    // desktop is captured by reference, so it must outlive the dialog.
    connect(copy, &QPushButton::clicked, this, [this, &desktop] { desktop.set_clipboard(m_text->toPlainText()); });
    auto* close = new QPushButton("Close", this);
    close->setObjectName("preview_close_btn");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* save_btn = new QPushButton(QString::fromUtf8("\U0001F4BE  Save draft\u2026"), this);
    save_btn->setObjectName("preview_save_btn");
    save_btn->setDefault(true);
    // The callback moves into the connection and lives as long as it does, so Save can be tried
    // again after a false.
    connect(save_btn, &QPushButton::clicked, this, [this, save = std::move(save)] {
        if (save(m_text->toPlainText())) accept();
    });
    row->addWidget(copy);
    row->addStretch(1);
    row->addWidget(close);
    row->addWidget(save_btn);
    layout->addLayout(row);
}

// Meant to be called once per dialog, since each call adds another pair of buttons. ctx is kept as
// a pointer and must outlive the dialog.
void DraftPreviewDialog::add_library(AppContext& ctx, const QString& source) {
    m_ctx = &ctx;
    m_source = source;
    auto* insert = new QPushButton(QString::fromUtf8("Insert from library\u2026"), this);
    insert->setObjectName("preview_insert_library_btn");
    insert->setAutoDefault(false);
    connect(insert, &QPushButton::clicked, this, &DraftPreviewDialog::_insert_from_library);
    auto* save = new QPushButton("Save selection to library", this);
    save->setObjectName("preview_save_selection_btn");
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &DraftPreviewDialog::_save_selection);
    // The row holds Copy, the stretch, Close and Save draft; inserting at 1 and then 2 puts both
    // buttons right after Copy, left of the stretch.
    m_row->insertWidget(1, insert);
    m_row->insertWidget(2, save);
}

void DraftPreviewDialog::_insert_from_library() {
    Library* library = m_ctx ? m_ctx->library() : nullptr;
    if (!library) return;
    LibraryPickerDialog picker(*library, this);
    if (run_modal(picker) != QDialog::Accepted) return;
    // Text selected in the draft is replaced by the passage; without a selection it goes in at the
    // cursor.
    m_text->insertPlainText(picker.chosen_text());
    m_text->setFocus();
}

void DraftPreviewDialog::_save_selection() {
    Library* library = m_ctx ? m_ctx->library() : nullptr;
    if (!library) return;
    // A plain-text selection holds U+2029 between paragraphs.
    const QString selected = m_text->textCursor().selectedText().replace(QChar(0x2029), '\n').trimmed();
    if (selected.isEmpty()) {
        m_ctx->dialogs().information("Save selection to library", "Select the text to keep first.");
        return;
    }
    // The proposed title is the first line, cut to 60 characters. The selection is already
    // trimmed, so that line is not blank.
    const auto title = m_ctx->dialogs().text_input("Save selection to library",
                                                   "Title of the passage:", selected.section('\n', 0, 0).left(60));
    if (!title || title->trimmed().isEmpty()) return;
    Passage p;
    p.title = title->trimmed().toStdString();
    // The kind is guessed from the title the user settled on, not from the passage text.
    p.kind = guess_section_kind(p.title);
    p.text = selected.toStdString();
    p.last_reviewed = iso_date(local_today());
    p.origin = PassageOrigin::draft;
    p.source = m_source.toStdString();
    library->add(p);
    m_ctx->show_status("Saved to the passage library: " + title->trimmed(), 5000);
}

}  // namespace mireldev::ui
