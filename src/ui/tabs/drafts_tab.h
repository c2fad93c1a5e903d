#pragma once
// The Drafts tab: every recorded draft, one row per record of the document's
// `drafts` list in stored order (the table is never sorted, so row i is
// record i). Removing a row forgets the record; the file stays on disk.
#include "ui/app_context.h"
#include "ui/pages/page.h"

#include <QWidget>

class QTableWidget;

namespace mireldev::ui {

class ColumnFitter;
class LibraryPanel;

class DraftsTab final : public QWidget, public Page {
    Q_OBJECT
public:
    static constexpr TabId ID = TabId::drafts;
    static constexpr const char* TITLE = "\U0001F4DD  Drafts";

    explicit DraftsTab(AppContext& ctx, QWidget* parent = nullptr);

    // Page
    bool shows(Section section) const override { return section == Section::drafts; }
    void show_section(Section section) override;

    void _load_drafts_into_ui();
    // Opens the draft of `row`; a row outside the list does nothing.
    void _open_draft(int row);
    void _remove_draft();

    QTableWidget* table() const { return m_table; }

signals:
    void compliance_check_requested();
    void answer_question_requested();

private:
    AppContext& m_ctx;
    QTableWidget* m_table;
    ColumnFitter* m_columns = nullptr;
    LibraryPanel* m_library = nullptr;
};

}  // namespace mireldev::ui
