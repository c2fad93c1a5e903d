#pragma once
// The Capital Model tab: the capital plan's levers, a scenario, and the
// three-year projection, stacked chart, KPIs and Engine 3 (grants) gap,
// recalculated on every edit. Each edit is put into the document's `capital`
// record at once and the file is written 500 ms after the last one. The tab
// brings its own scroll area; its chart is built the first time it is shown.
//
// It hands goals to the grant agent through `agent_goal_requested` (fill the
// Agent tab's goal box and show that tab) and `agent_run_requested` (start
// the agent). With nothing connected to the first, the goal is shown to the
// user instead.
#include "core/capital/capital_model.h"
#include "ui/app_context.h"
#include "ui/pages/page.h"
#include "ui/services/worker_registry.h"

#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;
class QVBoxLayout;

namespace mireldev::ui {

class CapitalChart;

class CapitalTab final : public QWidget, public Page {
    Q_OBJECT
public:
    static constexpr TabId ID = TabId::capital;
    static constexpr const char* TITLE = "\U0001F4B0  Capital Model";

    enum class FieldKind { money, pct, count };
    struct Field {
        std::string_view key;
        std::string_view label;
        FieldKind kind;
    };
    static const std::array<Field, 10> CAP_FIELDS;
    static const std::array<Field, 9> CAP_FUNNEL;
    // The tooltip of each field, on its label and its spin box.
    static QString tooltip(std::string_view key);

    explicit CapitalTab(AppContext& ctx, QWidget* parent = nullptr);
    ~CapitalTab() override;

    // Page: the plan, and the pipeline that drives Engine 3.
    bool shows(Section section) const override {
        return section == Section::capital || section == Section::pipeline || section == Section::preferences;
    }
    void show_section(Section section) override;

    // Fills the controls from the document's `capital` record laid over the
    // defaults, then recalculates once.
    void _load_capital_into_ui();
    // A complete record from the controls.
    capital::CapitalAssumptions _capital_from_ui() const;
    // The document's `pipeline` list (an empty list when absent).
    const Json& _capital_pipeline() const;
    // Stores the record in the document, redraws table, chart and labels.
    void _recalc_capital();

    // The actions.
    void _run_capital_advisor();
    void _save_capital_brief();
    void _export_board_report();
    void _import_capital_xlsx();
    void _capital_find_grants();
    // The Dashboard's "Find grants for our funding needs": the stored plan's
    // gap as a goal for the agent, and an offer to run it.
    void _find_grants_for_needs();

    // The report chart as a temporary PNG ("cap_chart_*.png"), always in
    // light colours; empty on failure. The caller removes the file.
    QString _capital_chart_png() const;

    // True while a change waits to be written.
    bool save_pending() const;

    QTableWidget* table() const { return m_table; }
    QLabel* kpi_label() const { return m_kpi_label; }
    QLabel* gap_label() const { return m_gap_label; }
    QDoubleSpinBox* spin(std::string_view key) const;
    QComboBox* scenario_combo() const { return m_scenario_combo; }
    QComboBox* source_combo() const { return m_source_combo; }
    QPlainTextEdit* advisor_box() const { return m_ai_output; }
    // The on-screen chart, or null before the tab was first shown.
    QWidget* chart_view() const;

signals:
    void agent_goal_requested(const QString& goal);
    void agent_run_requested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _cap_add_fields(QGridLayout* grid, const Field* fields, std::size_t count);
    void _draw_capital_chart(const capital::RevenueProjection& projection);
    void _on_capital_done(const QString& text);
    void _on_capital_failed(const QString& message);
    void _reset_capital_btn();
    bool dark() const;

    AppContext& m_ctx;
    bool m_loading = true;
    struct SpinField {
        std::string_view key;
        FieldKind kind;
        QDoubleSpinBox* box;
    };
    std::vector<SpinField> m_spins;
    QComboBox* m_scenario_combo = nullptr;
    QComboBox* m_source_combo = nullptr;
    QTableWidget* m_table = nullptr;
    QVBoxLayout* m_projection_box = nullptr;
    CapitalChart* m_chart = nullptr;
    std::optional<capital::RevenueProjection> m_last_projection;
    QLabel* m_kpi_label = nullptr;
    QLabel* m_gap_label = nullptr;
    QPushButton* m_ai_btn = nullptr;
    QPushButton* m_save_brief_btn = nullptr;
    QPushButton* m_board_btn = nullptr;
    QProgressBar* m_progress = nullptr;
    QPlainTextEdit* m_ai_output = nullptr;
    WorkerSlot m_advisor;
};

}  // namespace mireldev::ui
