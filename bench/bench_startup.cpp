// Start-up cost of the main window against a bare nine-tab window, both
// built, shown and painted once in the same process. The ratio is the figure.
#include "core/storage/secret_store.h"
#include "ui/grant_app.h"
#include "ui/style_sheets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTabWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace {

// Waits for the first paint of `w` after show().
class PaintWatch final : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

template <typename Make>
void show_until_painted(Make make) {
    auto window = make();
    PaintWatch watch;
    window->installEventFilter(&watch);
    window->show();
    QElapsedTimer guard;
    guard.start();
    while (!watch.painted && guard.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    window->removeEventFilter(&watch);
}

std::filesystem::path empty_home() {
    const auto home = std::filesystem::temp_directory_path() / "mireldev-bench-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    return home;
}

void BM_BareNineTabWindow(benchmark::State& state) {
    for (auto _ : state) {
        show_until_painted([] {
            auto w = std::make_unique<QMainWindow>();
            auto* tabs = new QTabWidget(w.get());
            // The same nine titles: their emoji cost the same font fallback in both.
            for (const char* title : {"\U0001F3AF  Agent", "\U0001F4CA  Dashboard", "\U0001F50E  Search",
                                      "\U0001F4CB  Pipeline", "\U0001F4DD  Drafts", "\U0001F4B0  Capital Model",
                                      "\U0001F91D  Funders", "\U0001F3C6  Awards & Reporting", "\u2699  Settings"}) {
                tabs->addTab(new QWidget, QString::fromUtf8(title));
            }
            w->setCentralWidget(tabs);
            w->resize(1200, 760);
            return w;
        });
    }
}

void BM_MainWindowEmptyDocument(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        empty_home();
        state.ResumeTiming();
        show_until_painted([] { return std::make_unique<mireldev::ui::GrantApp>(); });
    }
}

BENCHMARK(BM_BareNineTabWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MainWindowEmptyDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    app.setStyleSheet(mireldev::ui::STYLESHEET());
    empty_home();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
