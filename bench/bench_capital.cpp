// One recalculation of the Capital Model tab (model, table, chart, KPI and gap
// labels, and the repaint they cause) as it runs on every keystroke, with a
// 200-entry pipeline driving Engine 3; and the model alone.
#include "core/capital/capital_model.h"
#include "support/bench_context.h"
#include "ui/style_sheets.h"
#include "ui/tabs/capital_tab.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

using namespace mireldev;

namespace {

Json make_pipeline() {
    const char* stages[] = {"Interested", "Applying", "Submitted", "Awarded", "Declined"};
    Json p = Json::array();
    for (int i = 0; i < 200; ++i) {
        p.push_back(Json{{"Title", "Grant " + std::to_string(i)},
                         {"Funder", "Funder " + std::to_string(i % 40)},
                         {"Stage", stages[i % 5]},
                         {"Amount", "$" + std::to_string(5 + i % 90) + ",000"}});
    }
    return p;
}

using bench::BenchContext;

void BM_RecalcCapital(benchmark::State& state) {
    BenchContext ctx(Json{{"pipeline", make_pipeline()}, {"capital", {{"engine3_source", "pipeline"}}}});
    ui::CapitalTab tab(ctx);
    tab.resize(1200, 900);
    tab.show();  // builds the chart
    tab._load_capital_into_ui();
    QApplication::processEvents();
    if (!tab.chart_view()) state.SkipWithError("no chart");
    QDoubleSpinBox* box = tab.spin("engine1_base");
    double value = 2'500'000;
    for (auto _ : state) {
        // A keystroke's worth of change, so the chart really moves.
        value = value == 2'500'000 ? 2'600'000 : 2'500'000;
        const QSignalBlocker quiet(box);
        box->setValue(value);
        tab._recalc_capital();
        // The repaint it causes counts too.
        QApplication::processEvents();
    }
}

void BM_CapitalModelOnly(benchmark::State& state) {
    const Json pipeline = make_pipeline();
    capital::CapitalAssumptions a = capital::default_assumptions();
    a.engine3_source = "pipeline";
    for (auto _ : state) {
        benchmark::DoNotOptimize(capital::revenue_model(a, pipeline));
        benchmark::DoNotOptimize(capital::dashboard(a, pipeline));
        benchmark::DoNotOptimize(capital::engine3_gap(a, pipeline));
    }
}

BENCHMARK(BM_RecalcCapital)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CapitalModelOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    app.setStyleSheet(mireldev::ui::STYLESHEET());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
