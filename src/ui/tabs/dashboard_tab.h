#pragma once
// The Dashboard tab: the setup checklist until setup is complete, five KPI
// cards, the pipeline summary, two bar charts, every dated deadline with its
// urgency, the calendar and report exports, the review of a draft file and
// the model's "what should I do next?". It only reads the document;
// `_refresh_dashboard` recomputes everything from it.
// The charts are built the first time the tab is shown.
#include "core/pipeline/calibration.h"
#include "core/util/json.h"
#include "ui/app_context.h"
#include "ui/pages/page.h"
#include "ui/services/worker_registry.h"

#include <QString>
#include <QWidget>
#include <functional>

class QFrame;
class QGroupBox;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace mireldev::ui {

class DashboardCharts;
class DeadlineModel;

class DashboardTab final : public QWidget, public Page {
    Q_OBJECT
public:
    static constexpr TabId ID = TabId::dashboard;
    static constexpr const char* TITLE = "\U0001F4CA  Dashboard";

    explicit DashboardTab(AppContext& ctx, QWidget* parent = nullptr);

    // Page: everything it counts, and the theme of its charts.
    bool shows(Section section) const override {
        return section == Section::pipeline || section == Section::drafts || section == Section::profile ||
               section == Section::providers || section == Section::preferences || section == Section::whole;
    }
    void show_section(Section section) override;
    void on_shown() override { _refresh_dashboard(); }

    // Recomputes the setup card, KPIs, summary, charts and deadline table.
    void _refresh_dashboard();
    // The record handed to the next-action prompt, built now.
    Json _dashboard_context() const;

    // "✨  What should I do next?": one model request at a time.
    void _ai_next_actions();
    // "Improve a Draft with AI...": critiques and rewrites a draft file.
    void review_draft_file();

    // Where the context's "engine3" record comes from (the capital model's
    // grant-engine gap: target, weighted, gap, awards_needed). Unset, or
    // returning a non-object, leaves "engine3" out.
    void set_engine3_source(std::function<Json()> source) { m_engine3 = std::move(source); }
    // Enables "🎯  Find grants for our funding needs"; its clicks emit
    // find_grants_requested. Disabled until the capital plan's action exists.
    void set_find_grants_available(bool available);

    // A card of the KPI row: the frame and its number label (initially "–").
    static QFrame* _make_kpi_card(const QString& caption, const QString& accent, QLabel** number);

    bool charts_built() const { return m_charts != nullptr; }
    DashboardCharts* charts() const { return m_charts; }
    QTableView* deadline_table() const { return m_table; }

signals:
    // "How it works": the help window.
    void help_requested();
    // "🎯  Find grants for our funding needs" was pressed.
    void find_grants_requested();
    // A draft review started (true) or reported (false).
    void review_busy_changed(bool busy);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QGroupBox* build_setup_group();
    QGroupBox* build_insights_group();
    void build_charts();
    void fill_setup_card();
    void _on_deadline_double_click(const QModelIndex& index);
    void _on_next_action_done(const QString& text);
    void _on_next_action_failed(const QString& message);
    void end_next_action();
    void _on_review_done(const QString& text);
    void _on_review_failed(const QString& message);
    bool dark() const;

    AppContext& m_ctx;
    std::function<Json()> m_engine3;

    QGroupBox* m_setup_group = nullptr;
    QLabel* m_setup_label = nullptr;
    QLabel* m_kpi_tracked = nullptr;
    QLabel* m_kpi_requested = nullptr;
    QLabel* m_kpi_awarded = nullptr;
    QLabel* m_kpi_win = nullptr;
    QLabel* m_kpi_due = nullptr;
    QLabel* m_summary = nullptr;
    QWidget* m_chart_slot = nullptr;
    DashboardCharts* m_charts = nullptr;
    QLabel* m_odds_label = nullptr;  // whether the estimates ran high or low
    Calibration m_odds;
    QTableView* m_table = nullptr;
    DeadlineModel* m_model = nullptr;
    QProgressBar* m_review_progress = nullptr;
    QPushButton* m_next_btn = nullptr;
    QPushButton* m_find_grants_btn = nullptr;
    QProgressBar* m_insights_progress = nullptr;
    QPlainTextEdit* m_insights_output = nullptr;

    // The last figures drawn, so charts built later show them at once.
    std::vector<int> m_stage_counts;
    double m_requested = 0.0;
    double m_awarded = 0.0;

    WorkerSlot m_next_action_worker;
    WorkerSlot m_review_worker;
};

}  // namespace mireldev::ui
