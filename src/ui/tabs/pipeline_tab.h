#pragma once
// The Pipeline tab: the pursued grants as an editable table whose row i is
// always entry i of the document's `pipeline` list. Every change goes into
// the document at once.
#include "ui/app_context.h"
#include "ui/pages/page.h"
#include "ui/services/worker_registry.h"

#include <QWidget>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace mireldev::ui {

class ColumnFitter;

class PipelineTab final : public QWidget, public Page {
    Q_OBJECT
public:
    static constexpr TabId ID = TabId::pipeline;
    static constexpr const char* TITLE = "\U0001F4CB  Pipeline";

    explicit PipelineTab(AppContext& ctx, QWidget* parent = nullptr);

    // Page
    bool shows(Section section) const override { return section == Section::pipeline; }
    void show_section(Section) override { _load_pipeline_into_ui(); }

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

    // Fetches every open entry that came from Grants.gov again (on a worker)
    // and lists what changed in one dialog; only ticked changes are applied,
    // with one save. `quiet` (the start-up check) reports through
    // changes_found instead of a dialog or a box.
    void check_for_changes(bool quiet = false);
    // Shows the changes a quiet check found, against the entries as they are now.
    void review_found_changes();
    bool checking_changes() const { return m_change_worker.busy(); }

    QTableWidget* table() const { return m_table; }

signals:
    // The user wants this obligation (an award_obligation record) on Awards &
    // Reporting; it is added there as the table's own Add would add it.
    void obligation_requested(const Json& record);
    // Asks the window to show another tab.
    void goto_tab_requested(mireldev::ui::TabId which);
    // A quiet check found `count` changes (review_found_changes shows them),
    // or could not reach Grants.gov (`count` -1, `message` says why).
    void changes_found(int count, const QString& message);

private:
    const Json& pipeline_view() const;
    // Appends an entry to the document, as this tab's own change.
    std::size_t add_entry(Json entry);
    void _on_item_changed(QTableWidgetItem* item);
    void _on_stage_changed(int row, const QString& stage);
    void _offer_obligation(const std::string& title, const std::string& funder, const std::string& deadline);
    void _on_double_click(int row, int column);
    void _on_changes_fetched(const Json& results, int skipped, bool quiet);
    void _show_changes(const Json& results, int skipped);
    void _report_check_failed(const QString& message, bool quiet);

    AppContext& m_ctx;
    QTableWidget* m_table;
    ColumnFitter* m_columns = nullptr;
    QPushButton* m_check_btn = nullptr;
    WorkerSlot m_change_worker;
    // What the last quiet check fetched, until the user reviews it.
    Json m_found = Json::array();
    int m_found_skipped = 0;
    // "Check for changes" was clicked while the quiet check ran.
    bool m_show_when_done = false;
};

}  // namespace mireldev::ui
