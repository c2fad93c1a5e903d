#pragma once
// The Dashboard's figure: "Pipeline by stage", "Funding ($)" and "Estimated
// vs. won" (the win estimates against the user's outcomes, by band) as bar
// charts side by side. Redrawn in place with new figures and the theme's
// colours; the widget itself holds no data of the program.
#include <QColor>
#include <QWidget>
#include <vector>

namespace mireldev {
struct Calibration;
}

QT_BEGIN_NAMESPACE
class QBarSet;
class QChart;
class QChartView;
class QValueAxis;
class QBarCategoryAxis;
QT_END_NAMESPACE

namespace mireldev::ui {

class DashboardCharts final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardCharts(QWidget* parent = nullptr);

    // `stage_counts` follows STAGES (missing values count as 0). Dark uses
    // #21262d behind #e7eaf0, light #ffffff behind #222838.
    void draw(const std::vector<int>& stage_counts, double requested, double awarded, bool dark);
    // The estimate bands with their decided count; empty bars until there is
    // enough history. Uses the colours of the last draw.
    void draw_odds(const Calibration& odds);

    QChart* stage_chart() const { return m_stage_chart; }
    QChart* funding_chart() const { return m_funding_chart; }
    QChart* odds_chart() const { return m_odds_chart; }
    QBarSet* estimated_set() const { return m_estimated; }
    QBarSet* won_set() const { return m_won; }
    QBarCategoryAxis* odds_axis() const { return m_odds_x; }
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }

private:
    void apply_colours(QChart* chart, QBarCategoryAxis* x, QValueAxis* y);

    QChart* m_stage_chart;
    QChart* m_funding_chart;
    QBarSet* m_stages;
    QBarSet* m_requested;
    QBarSet* m_awarded;
    QBarCategoryAxis* m_stage_x;
    QValueAxis* m_stage_y;
    QBarCategoryAxis* m_funding_x;
    QValueAxis* m_funding_y;
    QChart* m_odds_chart;
    QBarSet* m_estimated;
    QBarSet* m_won;
    QBarCategoryAxis* m_odds_x;
    QValueAxis* m_odds_y;
    QColor m_background;
    QColor m_foreground;
};

}  // namespace mireldev::ui
