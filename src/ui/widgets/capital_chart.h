#pragma once
// The capital projection as a stacked bar chart: one bar per year (base, 1,
// 2, 3), one segment per engine in the engines' colours, the y axis in
// millions of dollars. Updating it changes the bars' values in place, so a
// recalculation on every keystroke stays cheap.
#include "core/capital/capital_model.h"

#include <QString>
#include <QtCharts/QChartView>

QT_BEGIN_NAMESPACE
class QBarSet;
class QBarCategoryAxis;
class QValueAxis;
QT_END_NAMESPACE

namespace mireldev::ui {

struct CapitalChartLook {
    QString title;
    QString y_label;   // empty: none
    double dpi = 100;  // fonts are sized in points at this resolution
    bool dark = false;
};

class CapitalChart final : public QChartView {
    Q_OBJECT
public:
    explicit CapitalChart(const CapitalChartLook& look, QWidget* parent = nullptr);

    void set_projection(const capital::RevenueProjection& projection);
    // Recolours for the theme; does nothing when it is already in it.
    void set_dark(bool dark);
    bool dark() const { return m_look.dark; }
    // The bar values in millions, engine by engine (for tests).
    double value(int engine, int year) const;

private:
    void apply_colours();
    CapitalChartLook m_look;
    QBarSet* m_sets[4] = {};
    QBarCategoryAxis* m_x = nullptr;
    QValueAxis* m_y = nullptr;
};

// Renders the report chart (7.6 x 3.6 inches at 130 dots per inch, light
// colours) to `path` as PNG; false on failure.
bool render_capital_chart_png(const capital::RevenueProjection& projection, const QString& path);

}  // namespace mireldev::ui
