/*
 * Shows a draft in an editable box and hands the edited text to the caller's save function,
 * closing as accepted only when that function returns true. Copy and Save both read the box at the
 * moment of the click, so they include the user's edits. The dialog does no file work of its own.
 */
#include "ui/dialogs/draft_preview_dialog.h"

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
    auto* copy = new QPushButton("Copy", this);
    copy->setObjectName("preview_copy_btn");
    copy->setAutoDefault(false);
    // The desktop is captured by reference, so it must outlive this dialog.
    connect(copy, &QPushButton::clicked, this, [this, &desktop] { desktop.set_clipboard(m_text->toPlainText()); });
    auto* close = new QPushButton("Close", this);
    close->setObjectName("preview_close_btn");
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* save_btn = new QPushButton(QString::fromUtf8("\U0001F4BE  Save draft\u2026"), this);
    save_btn->setObjectName("preview_save_btn");
    save_btn->setDefault(true);
    // The callback is moved into the connection and lives as long as it does. When it returns
    // false nothing else happens, so the user can edit further and press Save again.
    connect(save_btn, &QPushButton::clicked, this, [this, save = std::move(save)] {
        if (save(m_text->toPlainText())) accept();
    });
    row->addWidget(copy);
    row->addStretch(1);
    row->addWidget(close);
    row->addWidget(save_btn);
    layout->addLayout(row);
}

}  // namespace mireldev::ui
