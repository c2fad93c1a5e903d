/*
 * Shows the program's dialogs with Qt widgets, each parented to m_parent and blocking its caller
 * until the user answers. Message boxes are built by hand rather than through Qt's static helpers,
 * so that keep_lines can widen them before exec(). Boxes with custom buttons report a position in
 * the caller's list, and the file dialogs pass on Qt's own result, empty on cancel.
 */
#include "ui/services/user_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace mireldev::ui {

namespace {
QMessageBox::Icon to_qt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::information: return QMessageBox::Information;
        case MessageIcon::warning: return QMessageBox::Warning;
        case MessageIcon::critical: return QMessageBox::Critical;
        case MessageIcon::question: return QMessageBox::Question;
    }
    // The switch has no default, so a compiler can warn about a MessageIcon value that isn't
    // mapped; this return catches a value outside the enum.
    return QMessageBox::NoIcon;
}
// A message box wraps its text at about 500 px, which breaks lists such as
// the deadline reminder mid-entry. Lines the caller broke itself are kept
// whole, as far as a sensible share of the screen allows.
void keep_lines(QMessageBox& box, const QString& text) {
    // Tags would be measured as if they were text, so rich text keeps Qt's own wrapping. This is
    // why ask() sets the format before it calls here.
    if (box.textFormat() == Qt::RichText || Qt::mightBeRichText(text)) return;
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return;
    // Polishing applies the style's font first; without it the widths could be measured in another
    // font.
    label->ensurePolished();
    const QFontMetrics metrics = label->fontMetrics();
    int widest = 0;
    for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    const QScreen* screen = box.screen();
    // A screen 1200 px wide gives a cap of 800, one 1920 px wide gives 900.
    const int cap = std::min(900, screen ? screen->availableGeometry().width() * 2 / 3 : 900);
    if (widest <= 480) return;
    // On a 1920 px screen, a widest line of 600 px sets a minimum of 604; one of 1000 px is held
    // to 900 and can still wrap.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: %1px; }").arg(std::min(widest + 4, cap)));
}

}  // namespace

void QtUserDialogs::message(MessageIcon icon, const QString& title, const QString& text) {
    QMessageBox box(to_qt(icon), title, text, QMessageBox::Ok, m_parent);
    keep_lines(box, text);
    box.exec();
}

bool QtUserDialogs::question(const QString& title, const QString& text, bool default_yes) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
    keep_lines(box, text);
    // Escape or closing the box counts as No, Qt's escape button here, and so returns false.
    return box.exec() == QMessageBox::Yes;
}

int QtUserDialogs::choice(MessageIcon icon, const QString& title, const QString& text, const QStringList& buttons,
                          int default_index) {
    QMessageBox box(to_qt(icon), title, text, QMessageBox::NoButton, m_parent);
    QList<QAbstractButton*> made;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* b = box.addButton(buttons[i], QMessageBox::AcceptRole);
        // Kept in the caller's order, since Qt may arrange the buttons on screen differently by
        // platform.
        made.append(b);
        if (i == default_index) box.setDefaultButton(b);
    }
    keep_lines(box, text);
    box.exec();
    // clickedButton() is null when the box ended without a button, and indexOf then gives -1.
    return static_cast<int>(made.indexOf(box.clickedButton()));
}

int QtUserDialogs::ask(const MessageSpec& spec) {
    QMessageBox box(to_qt(spec.icon), spec.title, spec.text, QMessageBox::NoButton, m_parent);
    if (spec.rich_text) box.setTextFormat(Qt::RichText);
    if (!spec.informative.isEmpty()) box.setInformativeText(spec.informative);
    QList<QAbstractButton*> made;
    for (const auto& [label, role] : spec.buttons) {
        const QMessageBox::ButtonRole qt_role = role == ButtonRole::accept   ? QMessageBox::AcceptRole
                                                : role == ButtonRole::reject ? QMessageBox::RejectRole
                                                                             : QMessageBox::DestructiveRole;
        made.append(box.addButton(label, qt_role));
    }
    keep_lines(box, spec.text);
    box.exec();
    // When exactly one button has the reject role, Qt takes Escape as pressing it, so the result
    // is then that button's index, not -1.
    return static_cast<int>(made.indexOf(box.clickedButton()));
}

QString QtUserDialogs::save_file(const QString& title, const QString& proposed, const QString& filter) {
    return QFileDialog::getSaveFileName(m_parent, title, proposed, filter);
}

QString QtUserDialogs::open_file(const QString& title, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(m_parent, title, dir, filter);
}

QStringList QtUserDialogs::open_files(const QString& title, const QString& dir, const QString& filter) {
    // Replaces the base class's split at line breaks, so a file name that holds one stays whole.
    return QFileDialog::getOpenFileNames(m_parent, title, dir, filter);
}

QString QtUserDialogs::choose_folder(const QString& title, const QString& dir) {
    return QFileDialog::getExistingDirectory(m_parent, title, dir);
}

std::optional<QString> QtUserDialogs::text_input(const QString& title, const QString& label, const QString& text) {
    bool ok = false;
    const QString value = QInputDialog::getText(m_parent, title, label, QLineEdit::Normal, text, &ok);
    // `ok` tells a cancel from an empty text that was confirmed, which returns "" and not nullopt.
    if (!ok) return std::nullopt;
    return value;
}

std::optional<QString> QtUserDialogs::multiline_input(const QString& title, const QString& label, const QString& text) {
    bool ok = false;
    const QString value = QInputDialog::getMultiLineText(m_parent, title, label, text, &ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace mireldev::ui
