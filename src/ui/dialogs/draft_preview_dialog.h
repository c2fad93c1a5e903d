#pragma once
// The review-before-saving window of a model draft. Nothing is written until
// Save; a Save that does not succeed (file dialog cancelled, write failed)
// leaves the window and the text as they are.
#include "ui/services/desktop.h"

#include <QDialog>
#include <functional>

class QHBoxLayout;
class QPlainTextEdit;

namespace mireldev::ui {

class AppContext;

class DraftPreviewDialog final : public QDialog {
    Q_OBJECT
public:
    // `save` receives the text as edited and returns true once it is saved.
    DraftPreviewDialog(const QString& text, Desktop& desktop, std::function<bool(const QString&)> save,
                       QWidget* parent = nullptr);

    QPlainTextEdit* text_box() const { return m_text; }

    // Adds "Insert from library…" (search, pick, insert at the cursor) and
    // "Save selection to library" (a new unapproved passage from `source`).
    void add_library(AppContext& ctx, const QString& source);
    void _insert_from_library();
    void _save_selection();

private:
    QPlainTextEdit* m_text;
    QHBoxLayout* m_row = nullptr;
    AppContext* m_ctx = nullptr;
    QString m_source;
};

}  // namespace mireldev::ui
