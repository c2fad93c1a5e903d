#pragma once
// A read-only rich-text window with a Close button; its links open in the
// user's browser. Shared by the help page, the welcome and later tabs.
#include "ui/services/desktop.h"

#include <QDialog>
#include <memory>

class QDialogButtonBox;
class QTextBrowser;
class QVBoxLayout;

namespace mireldev::ui {

class HtmlDialog final : public QDialog {
    Q_OBJECT
public:
    HtmlDialog(const QString& title, const QString& html, Desktop& desktop, int width, int height,
               QWidget* parent = nullptr);

    QTextBrowser* browser() const { return m_browser; }
    // Places `widget` between the page and the Close button.
    void add_above_buttons(QWidget* widget);

private:
    QVBoxLayout* m_layout;
    QTextBrowser* m_browser;
    QDialogButtonBox* m_buttons;
};

// Builds the window unshown; the caller runs it modally (run_modal). The
// parent must outlive the returned dialog.
std::unique_ptr<HtmlDialog> _show_html_dialog(QWidget* parent, Desktop& desktop, const QString& title,
                                              const QString& html, int width = 640, int height = 520);

// A modal read-only plain-text window with "Copy to clipboard" and Close;
// returns when closed.
void _show_text_dialog(QWidget* parent, Desktop& desktop, const QString& title, const QString& text);

}  // namespace mireldev::ui
