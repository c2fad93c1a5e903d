#pragma once
// The review-before-saving window of a model draft. Nothing is written until
// Save; a Save that does not succeed (file dialog cancelled, write failed)
// leaves the window and the text as they are.
#include "ui/services/desktop.h"

#include <QDialog>
#include <functional>

class QPlainTextEdit;

namespace mireldev::ui {

class DraftPreviewDialog final : public QDialog {
    Q_OBJECT
public:
    // `save` receives the text as edited and returns true once it is saved.
    DraftPreviewDialog(const QString& text, Desktop& desktop, std::function<bool(const QString&)> save,
                       QWidget* parent = nullptr);

    QPlainTextEdit* text_box() const { return m_text; }

private:
    QPlainTextEdit* m_text;
};

}  // namespace mireldev::ui
