#pragma once
// The passage library, a page of the Drafts tab: search as you type with
// kind, tag and "approved only" filters, an editor for the chosen passage,
// add, duplicate and remove, and the import of past proposals on a worker
// with a progress bar and Cancel. The library opens the first time the page
// is shown, not when the window starts.
#include "core/library/passage.h"
#include "ui/app_context.h"
#include "ui/services/worker_registry.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStyledItemDelegate;
class QTableWidget;

namespace mireldev::workers {
class LibraryImportWorker;
}

namespace mireldev::ui {

// "<b>"-marked HTML of a search snippet (HIGHLIGHT_OPEN/CLOSE), escaped.
QString snippet_html(const std::string& snippet);
// Draws each cell's text as HTML, so snippet_html's marks show as marks.
QStyledItemDelegate* snippet_delegate(QObject* parent);

class LibraryPanel final : public QWidget {
    Q_OBJECT
public:
    explicit LibraryPanel(AppContext& ctx, QWidget* parent = nullptr);

    // Runs the search again and shows the chosen passage.
    void refresh();
    // The same, once the page has been shown (the library is open).
    void reload_if_shown() {
        if (m_loaded) refresh();
    }

    void _add();
    void _save();
    void _duplicate();
    void _remove();
    void _import();
    void _cancel_import();
    void _select_row(int row);

    QTableWidget* table() const { return m_table; }
    std::int64_t current_id() const { return m_current; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _search();
    void _fill_tags();
    void _show_passage(std::int64_t id);
    void _import_done(const Json& outcome);

    AppContext& m_ctx;
    bool m_loaded = false;
    std::int64_t m_current = 0;
    std::vector<std::int64_t> m_ids;  // row → passage id

    QLineEdit* m_query;
    QComboBox* m_kind_filter;
    QComboBox* m_tag_filter;
    QCheckBox* m_approved_only;
    QTableWidget* m_table;
    QLabel* m_status;

    QLineEdit* m_title;
    QComboBox* m_kind;
    QLineEdit* m_tags;
    QLineEdit* m_reviewed;
    QCheckBox* m_approved;
    QLabel* m_origin;
    QPlainTextEdit* m_text;

    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QPushButton* m_import_button;
    WorkerSlot m_import_slot;
    QPointer<workers::LibraryImportWorker> m_import;
};

}  // namespace mireldev::ui
