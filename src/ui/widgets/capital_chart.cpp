/*
 * Draws capital per year as stacked bars, one colour for each of four engines, on screen or into a
 * PNG. The constructor builds the chart with zero bars, set_projection replaces the values and
 * fits the vertical axis, and set_dark recolours the same chart. Amounts are divided by a million
 * on the way in, and value() reads them back in that unit. render_capital_chart_png takes the same
 * steps on a view that is never shown.
 */
#include "ui/widgets/capital_chart.h"

#include "ui/text_conv.h"

#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSet>
#include <QtCharts/QLegend>
#include <QtCharts/QStackedBarSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace mireldev::ui {

namespace {

const QColor ENGINE_COLOURS[4] = {QColor("#d22630"), QColor("#2e6fb0"), QColor("#3a9d5d"), QColor("#e0a52e")};

// A font of `points` at the chart's resolution.
QFont font_of(double points, double dpi, bool bold = false) {
    QFont f;
    // A point is 1/72 inch, so 10 points at 130 dpi give 18 pixels. Sizing in pixels ties the text
    // to the chart's own dpi and not the screen's; 6 is the floor.
    f.setPixelSize(std::max(6, static_cast<int>(std::lround(points * dpi / 72.0))));
    f.setBold(bold);
    return f;
}

// The years of a row, in millions.
std::array<double, 4> years_of(const capital::EngineRow& r) {
    // The order must match the axis categories, as the position here becomes the bar index.
    return {r.base / 1e6, r.y1 / 1e6, r.y2 / 1e6, r.y3 / 1e6};
}

}  // namespace

CapitalChart::CapitalChart(const CapitalChartLook& look, QWidget* parent) : QChartView(parent), m_look(look) {
    setObjectName("capital_chart");
    setRenderHint(QPainter::Antialiasing);
    auto* chart = new QChart;
    chart->setTitle(look.title);
    chart->setTitleFont(font_of(10, look.dpi, true));
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::NoAnimation);

    auto* series = new QStackedBarSeries;
    for (int i = 0; i < 4; ++i) {
        m_sets[i] = new QBarSet(qs(capital::ENGINES[static_cast<std::size_t>(i)].short_name));
        *m_sets[i] << 0 << 0 << 0 << 0;
        m_sets[i]->setColor(ENGINE_COLOURS[i]);
        m_sets[i]->setBorderColor(ENGINE_COLOURS[i]);
        series->append(m_sets[i]);
    }
    series->setBarWidth(0.6);
    chart->addSeries(series);

    m_x = new QBarCategoryAxis;
    m_x->append({"Base", "Yr 1", "Yr 2", "Yr 3"});
    m_x->setGridLineVisible(false);
    m_y = new QValueAxis;
    m_y->setLabelFormat("$%.1fM");
    // The same range that set_projection picks when there is nothing to show.
    m_y->setRange(0, 1);
    if (!look.y_label.isEmpty()) {
        m_y->setTitleText(look.y_label);
        m_y->setTitleFont(font_of(8, look.dpi));
    }
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(m_x), static_cast<QAbstractAxis*>(m_y)}) {
        axis->setLabelsFont(font_of(8, look.dpi));
    }
    chart->addAxis(m_x, Qt::AlignBottom);
    chart->addAxis(m_y, Qt::AlignLeft);
    series->attachAxis(m_x);
    series->attachAxis(m_y);

    QLegend* legend = chart->legend();
    // Attached (a detached legend outlives its chart): above the plot, at the left.
    legend->setAlignment(Qt::AlignTop);
    legend->setFont(font_of(7, look.dpi));
    legend->setBackgroundVisible(true);
    // The view made a default chart of its own; setChart releases it
    // without deleting it.
    QChart* placeholder = this->chart();
    setChart(chart);
    delete placeholder;
    // Has to follow setChart, because it colours whatever chart() returns and uses both axes.
    apply_colours();
}

void CapitalChart::apply_colours() {
    const QColor bg = m_look.dark ? QColor("#21262d") : QColor("#ffffff");
    const QColor fg = m_look.dark ? QColor("#e7eaf0") : QColor("#222838");
    QChart* c = chart();
    c->setBackgroundBrush(bg);
    c->setPlotAreaBackgroundBrush(bg);
    c->setPlotAreaBackgroundVisible(true);
    c->setTitleBrush(fg);
    setBackgroundBrush(bg);
    for (QAbstractAxis* axis : {static_cast<QAbstractAxis*>(m_x), static_cast<QAbstractAxis*>(m_y)}) {
        axis->setLabelsColor(fg);
        axis->setLinePenColor(fg);
        axis->setTitleBrush(fg);
    }
    QColor grid = fg;
    // Grid and borders reuse the text colour at low opacity, so they suit both themes.
    grid.setAlphaF(0.15);
    m_y->setGridLineColor(grid);
    QLegend* legend = c->legend();
    legend->setLabelColor(fg);
    QColor frame = bg;
    frame.setAlphaF(0.8);
    legend->setBrush(frame);
    QColor border = fg;
    border.setAlphaF(0.2);
    legend->setPen(QPen(border));
}

void CapitalChart::set_dark(bool dark) {
    // Nothing to repaint when the theme is unchanged.
    if (dark == m_look.dark) return;
    m_look.dark = dark;
    apply_colours();
}

// Row i feeds the set named after engine i, so rows must come in the order of capital::ENGINES;
// rows past the fourth are ignored.
void CapitalChart::set_projection(const capital::RevenueProjection& projection) {
    double top = 0.0;
    std::array<double, 4> stacked{};
    for (std::size_t i = 0; i < 4 && i < projection.rows.size(); ++i) {
        const auto years = years_of(projection.rows[i]);
        for (int y = 0; y < 4; ++y) {
            // Negative amounts count as 0, in the bars and in the stack height alike.
            const double v = std::max(0.0, years[static_cast<std::size_t>(y)]);
            // Replacing only values that differ spares the chart needless updates.
            if (m_sets[i]->at(y) != v) m_sets[i]->replace(y, v);
            stacked[static_cast<std::size_t>(y)] += v;
        }
    }
    for (double s : stacked) top = std::max(top, s);
    // Headroom above the tallest bar for the legend.
    const double upper = top > 0.0 ? top * 1.25 : 1.0;
    if (m_y->max() != upper) {
        m_y->setRange(0, upper);
        m_y->applyNiceNumbers();
    }
}

// Both indexes run from 0 to 3, with year 0 as the base year.
double CapitalChart::value(int engine, int year) const { return m_sets[engine]->at(year); }

bool render_capital_chart_png(const capital::RevenueProjection& projection, const QString& path) {
    constexpr double dpi = 130.0;
    // Comes to 988 by 468 pixels.
    const QSize size(static_cast<int>(7.6 * dpi), static_cast<int>(3.6 * dpi));
    CapitalChart view({"Total capital raised by engine", "$", dpi, false});
    view.resize(size);
    // A hidden widget gets its resize event only when shown, so the chart is sized directly too.
    view.chart()->resize(size);
    view.set_projection(projection);
    // Lays the chart out now, without waiting for the event loop.
    view.chart()->layout()->activate();
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The view is never shown, so its scene is drawn directly.
        const QRectF area(QPointF(0, 0), size);
        // Source and target are the same rectangle, so nothing is scaled.
        view.scene()->render(&painter, area, area);
    }
    // False means the file could not be written.
    return image.save(path, "PNG");
}

}  // namespace mireldev::ui
