#pragma once
// The Funders tab: a small funder CRM over the document's `funders` list, one
// editable row per funder, saved on every change. Funders can be imported
// from the pipeline, and the model writes an approach strategy for the
// selected one through the window's one-shot text runner.
#include "ui/app_context.h"

#include <QWidget>

namespace mireldev::ui {

class RecordTable;

class FundersTab final : public QWidget {
    Q_OBJECT
public:
    explicit FundersTab(AppContext& ctx, QWidget* parent = nullptr);

    // Adds a "Prospect" row for every pipeline funder not yet listed
    // (trimmed, letter case ignored), logs the count, and says so when
    // there was none.
    void _funders_from_pipeline();
    // Asks the model for an approach strategy for the selected funder.
    void _funder_strategy();

    // Refills the table from the document; call after the list changed
    // elsewhere (a restore).
    void reload();
    RecordTable* table() const { return m_table; }

private:
    AppContext& m_ctx;
    RecordTable* m_table;
};

}  // namespace mireldev::ui
