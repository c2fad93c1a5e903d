/*
 * Provides two read-only windows, one for rich text with clickable links and one for plain text
 * with a copy button. The first is returned unshown so that the caller can add widgets before
 * running it, while the second is built, run and destroyed within a single call. Both reach the
 * clipboard or the browser through the Desktop passed in, which they hold by reference and which
 * must therefore outlive them.
 */
#include "ui/dialogs/html_dialog.h"

#include "ui/dialogs/modal.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace mireldev::ui {

HtmlDialog::HtmlDialog(const QString& title, const QString& html, Desktop& desktop, int width, int height,
                       QWidget* parent)
    : QDialog(parent),
      m_layout(new QVBoxLayout(this)),
      m_browser(new QTextBrowser(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Close, this)) {
    setObjectName("htmlDialog");
    setWindowTitle(title);
    resize(width, height);
    m_browser->setObjectName("html_browser");
    m_browser->setReadOnly(true);
    // Links go to the user's browser, never into this read-only page.
    m_browser->setOpenLinks(false);
    m_browser->setHtml(html);
    // With link opening switched off, a click only emits anchorClicked, and this connection is
    // what passes the address on.
    connect(m_browser, &QTextBrowser::anchorClicked, this,
            [&desktop](const QUrl& url) { desktop.open_url(url.toString()); });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_layout->addWidget(m_browser, 1);
    m_layout->addWidget(m_buttons);
}

// The position of the buttons is looked up at each call, so widgets added one after another appear
// in the order they were added, the latest directly above Close.
void HtmlDialog::add_above_buttons(QWidget* widget) { m_layout->insertWidget(m_layout->indexOf(m_buttons), widget); }

std::unique_ptr<HtmlDialog> _show_html_dialog(QWidget* parent, Desktop& desktop, const QString& title,
                                              const QString& html, int width, int height) {
    return std::make_unique<HtmlDialog>(title, html, desktop, width, height, parent);
}

void _show_text_dialog(QWidget* parent, Desktop& desktop, const QString& title, const QString& text) {
    QDialog dialog(parent);
    dialog.setObjectName("textDialog");
    dialog.setWindowTitle(title);
    dialog.resize(600, 400);
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new QPlainTextEdit(&dialog);
    box->setObjectName("text_box");
    box->setReadOnly(true);
    box->setPlainText(text);
    layout->addWidget(box, 1);
    auto* row = new QHBoxLayout;
    auto* copy = new QPushButton("Copy to clipboard", &dialog);
    copy->setObjectName("copy_btn");
    // The text is captured by value and the box is read-only, so what is copied matches what is
    // shown.
    QObject::connect(copy, &QPushButton::clicked, &dialog, [&desktop, text] { desktop.set_clipboard(text); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    row->addWidget(copy);
    row->addStretch(1);
    row->addWidget(buttons);
    layout->addLayout(row);
    // The dialog is a local object, so it has to finish here before the function returns and
    // destroys it along with its children.
    run_modal(dialog);
}

}  // namespace mireldev::ui
