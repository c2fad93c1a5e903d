/*
 * Builds three bar charts once and afterwards changes only their values, ranges, labels and
 * colours in place. The constructor gives each bar set its fixed number of zero values and hands
 * sets, series and axes to the charts. draw() and draw_odds() then overwrite those values by
 * index, so the slots must exist first. draw() also picks the theme colours, keeps them in
 * m_background and m_foreground and recolours all three charts, while draw_odds() leaves colours
 * alone. The constructor ends by calling both, so the widget starts complete, with zero bars.
 */
#include "ui/widgets/dashboard_charts.h"

#include "core/pipeline/calibration.h"
#include "core/pipeline/pipeline_constants.h"
#include "ui/text_conv.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLegend>
#include <QLocale>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace mireldev::ui {

namespace {

const QColor STAGE_BAR("#d22630");
const QColor REQUESTED_BAR("#4a6fa5");
// Also the colour of the won bars in the odds chart.
const QColor AWARDED_BAR("#2e8b57");
const QColor ESTIMATED_BAR("#8a94a6");

QFont points(double size) {
    QFont f;
    f.setPointSizeF(size);
    return f;
}

// The chart has no owner yet: make_view() passes it to a view, which takes it over. The legend is
// off by default here, and the odds chart turns its own back on.
QChart* make_chart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(points(9));
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    // Without this the plot area brush and pen from apply_colours() would not be painted.
    chart->setPlotAreaBackgroundVisible(true);
    // Tight: the figure is short, and every pixel goes to the bars and labels.
    chart->setMargins(QMargins(4, 2, 6, 2));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    return chart;
}

QChartView* make_view(QChart* chart, const char* name) {
    auto* view = new QChartView(chart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    return view;
}

// A value axis from 0 to a round number above `top`; 0..1 when all is zero,
// so zero bars still stand on a readable axis.
void fit_axis(QValueAxis* axis, double top) {
    // Written as a negated comparison so that NaN lands here too; log10 below needs a finite value
    // above zero.
    if (!(top > 0) || !std::isfinite(top)) {
        axis->setRange(0, 1);
        axis->setTickCount(2);
        return;
    }
    // The power of ten at or below `top`: 100,000 for 980,000, and 1,000,000 for 1,200,000.
    const double step = std::pow(10.0, std::floor(std::log10(top)));
    double m = 1.0;
    // Some headroom above the taller bar.
    for (const double candidate : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // Takes the first multiple that leaves 5% of room. For 1,200,000 that is 2, so the axis
        // ends at 2,000,000. For 980,000 even 10 falls short of 1,029,000, but the loop ends with
        // m at 10 and the axis at 1,000,000, still above the bar.
        m = candidate;
        if (m * step >= top * 1.05) break;
    }
    axis->setRange(0, m * step);
    // Ticks on round values: 2 splits in four, the others in five.
    axis->setTickCount(m == 2.0 ? 5 : 6);
}

}  // namespace

DashboardCharts::DashboardCharts(QWidget* parent)
    : QWidget(parent),
      m_stage_chart(make_chart("Pipeline by stage")),
      m_funding_chart(make_chart("Funding ($)")),
      m_stages(new QBarSet("Count")),
      m_requested(new QBarSet("Requested")),
      m_awarded(new QBarSet("Awarded")),
      m_stage_x(new QBarCategoryAxis),
      m_stage_y(new QValueAxis),
      m_funding_x(new QBarCategoryAxis),
      m_funding_y(new QValueAxis),
      m_odds_chart(make_chart("Estimated vs. won (%)")),
      m_estimated(new QBarSet("Estimated")),
      m_won(new QBarSet("Won")),
      m_odds_x(new QBarCategoryAxis),
      m_odds_y(new QValueAxis) {
    setObjectName("dashboard_charts");
    // A QWidget subclass paints its style sheet background only with this attribute; draw() sets
    // that style sheet by the object name given above.
    setAttribute(Qt::WA_StyledBackground, true);

    QStringList stages;
    for (const auto s : STAGES) {
        stages << qs(s);
        // Reserves the slot that draw() later fills with replace(), in the order of STAGES.
        m_stages->append(0);
    }
    m_stages->setColor(STAGE_BAR);
    m_stages->setBorderColor(STAGE_BAR);
    auto* stage_series = new QBarSeries;
    stage_series->append(m_stages);
    // The series has to be in the chart, and the axes added to it, before attachAxis() can tie
    // them together. The chart then owns the series and axes, and the series owns its bar set.
    m_stage_chart->addSeries(stage_series);
    m_stage_x->append(stages);
    m_stage_x->setLabelsAngle(-30);
    m_stage_chart->addAxis(m_stage_x, Qt::AlignBottom);
    m_stage_chart->addAxis(m_stage_y, Qt::AlignLeft);
    stage_series->attachAxis(m_stage_x);
    stage_series->attachAxis(m_stage_y);
    m_stage_y->setLabelFormat("%d");

    // One bar per category, each in its own colour: two sets stacked, each
    // zero where the other stands.
    *m_requested << 0 << 0;
    *m_awarded << 0 << 0;
    m_requested->setColor(REQUESTED_BAR);
    m_requested->setBorderColor(REQUESTED_BAR);
    m_awarded->setColor(AWARDED_BAR);
    m_awarded->setBorderColor(AWARDED_BAR);
    auto* funding_series = new QStackedBarSeries;
    funding_series->append(m_requested);
    funding_series->append(m_awarded);
    funding_series->setBarWidth(0.5);
    m_funding_chart->addSeries(funding_series);
    m_funding_x->append({"Requested", "Awarded"});
    m_funding_chart->addAxis(m_funding_x, Qt::AlignBottom);
    m_funding_chart->addAxis(m_funding_y, Qt::AlignLeft);
    funding_series->attachAxis(m_funding_x);
    funding_series->attachAxis(m_funding_y);
    // Dollar ticks with thousands separators ("2,000,000", not "2000000").
    m_funding_chart->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_funding_chart->setLocalizeNumbers(true);
    m_funding_y->setLabelFormat("%.0f");

    // Reliability: each band's mean estimate beside the share actually won.
    m_estimated->setColor(ESTIMATED_BAR);
    m_estimated->setBorderColor(ESTIMATED_BAR);
    m_won->setColor(AWARDED_BAR);
    m_won->setBorderColor(AWARDED_BAR);
    // One slot per band in both sets, so draw_odds() can use the same index for the pair.
    for (std::size_t i = 0; i < WIN_BANDS.size(); ++i) {
        m_estimated->append(0);
        m_won->append(0);
    }
    auto* odds_series = new QBarSeries;
    odds_series->append(m_estimated);
    odds_series->append(m_won);
    m_odds_chart->addSeries(odds_series);
    m_odds_chart->addAxis(m_odds_x, Qt::AlignBottom);
    m_odds_chart->addAxis(m_odds_y, Qt::AlignLeft);
    odds_series->attachAxis(m_odds_x);
    odds_series->attachAxis(m_odds_y);
    m_odds_y->setRange(0, 100);
    // Five ticks over 0 to 100 fall on 0, 25, 50, 75 and 100.
    m_odds_y->setTickCount(5);
    m_odds_y->setLabelFormat("%d");
    m_odds_x->setLabelsAngle(-30);
    m_odds_chart->legend()->show();
    m_odds_chart->legend()->setAlignment(Qt::AlignTop);
    m_odds_chart->legend()->setFont(points(7));

    // The casts give the braced list a single element type, which the loop needs because the axes
    // are of two classes.
    for (auto* axis : {static_cast<QAbstractAxis*>(m_stage_x), static_cast<QAbstractAxis*>(m_stage_y),
                       static_cast<QAbstractAxis*>(m_funding_x), static_cast<QAbstractAxis*>(m_funding_y),
                       static_cast<QAbstractAxis*>(m_odds_x), static_cast<QAbstractAxis*>(m_odds_y)}) {
        axis->setLabelsFont(points(7));
        axis->setGridLineVisible(false);
    }

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Adding the views to the row makes them children of this widget. That must come before
    // draw(), which finds them through findChildren().
    row->addWidget(make_view(m_stage_chart, "stage_chart_view"));
    row->addWidget(make_view(m_funding_chart, "funding_chart_view"));
    row->addWidget(make_view(m_odds_chart, "odds_chart_view"));
    draw({}, 0.0, 0.0, false);
    draw_odds(Calibration{});
}

// Reads m_background and m_foreground, so draw() sets both before calling it.
void DashboardCharts::apply_colours(QChart* chart, QBarCategoryAxis* x, QValueAxis* y) {
    chart->setBackgroundBrush(m_background);
    chart->setBackgroundPen(QPen(m_background));
    chart->setPlotAreaBackgroundBrush(m_background);
    chart->setPlotAreaBackgroundPen(QPen(m_foreground));
    chart->setTitleBrush(m_foreground);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(x), static_cast<QAbstractAxis*>(y)}) {
        axis->setLabelsBrush(m_foreground);
        axis->setLinePen(QPen(m_foreground));
    }
}

void DashboardCharts::draw(const std::vector<int>& stage_counts, double requested, double awarded, bool dark) {
    m_background = QColor(dark ? "#21262d" : "#ffffff");
    m_foreground = QColor(dark ? "#e7eaf0" : "#222838");
    setStyleSheet("QWidget#dashboard_charts { background: " + m_background.name() + "; }");
    for (auto* view : findChildren<QChartView*>()) view->setBackgroundBrush(m_background);
    apply_colours(m_stage_chart, m_stage_x, m_stage_y);
    apply_colours(m_funding_chart, m_funding_x, m_funding_y);
    apply_colours(m_odds_chart, m_odds_x, m_odds_y);
    m_odds_chart->legend()->setLabelColor(m_foreground);

    int top = 0;
    for (int i = 0; i < static_cast<int>(STAGES.size()); ++i) {
        // A list shorter than STAGES leaves the remaining bars at zero, and values beyond STAGES
        // are ignored.
        const int n = i < static_cast<int>(stage_counts.size()) ? stage_counts[static_cast<std::size_t>(i)] : 0;
        m_stages->replace(i, n);
        top = std::max(top, n);
    }
    // Whole-number ticks for counts, at most about five of them.
    const int step = std::max(1, (top + 4) / 5);
    m_stage_y->setTickType(QValueAxis::TicksDynamic);
    m_stage_y->setTickAnchor(0);
    m_stage_y->setTickInterval(step);
    // One step of headroom above the tallest bar.
    const int ceiling = (top / step + 1) * step;
    m_stage_y->setRange(0, ceiling);
    // Requested goes in the first category and awarded in the second; the other slot of each set
    // stays at zero. The bars therefore never add up, and the axis needs the larger figure, not
    // the sum.
    m_requested->replace(0, requested);
    m_awarded->replace(1, awarded);
    fit_axis(m_funding_y, std::max(requested, awarded));
}

void DashboardCharts::draw_odds(const Calibration& odds) {
    QStringList bands;
    for (std::size_t i = 0; i < WIN_BANDS.size(); ++i) {
        const OddsRecord& r = odds.bands[i];
        // Nothing calibrated is drawn below the history the figures need.
        const bool shown = odds.enough() && r.decided > 0;
        m_estimated->replace(static_cast<int>(i), shown ? 100.0 * r.estimated : 0.0);
        // The check on `decided` in `shown` also keeps this division from dividing by zero.
        // Multiplying by 100.0 first makes it a floating-point division: 3 won of 8 decided gives
        // 37.5.
        m_won->replace(static_cast<int>(i), shown ? 100.0 * r.won / r.decided : 0.0);
        // The decided count appears in the label even while the bars are held at zero.
        bands << qs(band_range_text(i)) + " (" + QString::number(r.decided) + ")";
    }
    // Labels change only when a count does, so an unchanged axis is not set again.
    if (m_odds_x->categories() != bands) m_odds_x->setCategories(bands);
}

}  // namespace mireldev::ui
