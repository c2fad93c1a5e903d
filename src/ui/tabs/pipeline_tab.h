#pragma once
// The Pipeline tab: the pursued grants as an editable table whose row i is
// always entry i of the document's `pipeline` list. Every change is saved at
// once.
#include "ui/app_context.h"

#include <QWidget>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace mireldev::ui {

class ColumnFitter;

class PipelineTab final : public QWidget {
    Q_OBJECT
public:
    explicit PipelineTab(AppContext& ctx, QWidget* parent = nullptr);

    // Adds a search result (GrantRow) at "Interested" with the profile's
    // default amount. False, with "Already in pipeline." logged when `log`,
    // if an entry has exactly its title and funder.
    bool _add_to_pipeline(const Json& grant, bool log = true);
    // True when an entry has exactly this title and funder.
    bool _in_pipeline(const std::string& title, const std::string& funder) const;

    // Rebuilds the table from the document.
    void _load_pipeline_into_ui();
    // Recolours the deadline cells against today's date (display only).
    void _color_pipeline();

    // The buttons' actions.
    void add_row();
    void open_details();
    void remove_selected();
    void export_pipeline();

    QTableWidget* table() const { return m_table; }

signals:
    // The pipeline's entries, stages, deadlines or amounts changed.
    void pipeline_changed();
    // An obligation was appended to the document's `obligations` list.
    void obligations_changed();
    // Asks the window to show the first tab whose title contains `text`.
    void goto_tab_requested(const QString& text);

private:
    Json& pipeline_list();
    const Json& pipeline_view() const;
    void _on_item_changed(QTableWidgetItem* item);
    void _on_stage_changed(int row, const QString& stage);
    void _offer_obligation(const std::string& title, const std::string& funder, const std::string& deadline);
    void _on_double_click(int row, int column);

    AppContext& m_ctx;
    QTableWidget* m_table;
    ColumnFitter* m_columns = nullptr;
};

}  // namespace mireldev::ui
