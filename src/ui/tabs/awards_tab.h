#pragma once
// The Awards & Reporting tab: what is owed after a win (reports, renewals,
// deliverables) over the document's `obligations` list, saved on every
// change. Obligations are derived from awarded pipeline grants, and the model
// drafts a progress report for the selected one through the window's
// one-shot text runner.
#include "ui/app_context.h"

#include <QWidget>

namespace mireldev::ui {

class RecordTable;

class AwardsTab final : public QWidget {
    Q_OBJECT
public:
    explicit AwardsTab(AppContext& ctx, QWidget* parent = nullptr);

    // Adds a "Report" obligation for every pipeline grant at exactly
    // "Awarded" whose title is not yet listed (trimmed, letter case
    // ignored), logs the count, and says so when there was none.
    void _obligations_from_awarded();
    // Asks the model for a progress report for the selected obligation.
    void _draft_progress_report();

    // Refills the table from the document; call after the list changed
    // elsewhere (the Pipeline tab's award question, a restore).
    void reload();
    RecordTable* table() const { return m_table; }

private:
    AppContext& m_ctx;
    RecordTable* m_table;
};

}  // namespace mireldev::ui
