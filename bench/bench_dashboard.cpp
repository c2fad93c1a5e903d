// One Dashboard refresh over 5,000 pipeline entries, on the real window with
// the tab shown (charts built), and the repaint that follows it.
// It runs on every pipeline edit, so it must stay cheap.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "support/bench_context.h"
#include "ui/grant_app.h"
#include "ui/style_sheets.h"
#include "ui/tabs/dashboard_tab.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace mireldev;

namespace {

// Drives the real window instead of calling the tab's code alone. The generated entries are saved
// as a document in a throwaway home directory, GrantApp starts on that home, and the timed loop
// then repeats refresh, table repaint and event processing. A missing chart or an empty table
// turns the result into an error, since either would give a figure that is too good.
constexpr int ENTRIES = 5000;

// Every stage, dates in each accepted form and around today, some undated.
Json make_pipeline() {
    const char* stages[] = {"Interested", "Applying", "Submitted", "Awarded", "Declined"};
    Json p = Json::array();
    for (int i = 0; i < ENTRIES; ++i) {
        char deadline[32];
        const int month = i % 12 + 1;
        // Days stop at 28 so that the date exists in any month, February included.
        const int day = i % 28 + 1;
        // The same remainder picks the stage below, so date form and stage go together: i = 12
        // gives "Dec 13, 2026" and Submitted, i = 13 gives "TBD" and Awarded.
        switch (i % 5) {
            case 0: std::snprintf(deadline, sizeof deadline, "%02d/%02d/2026", month, day); break;
            case 1: std::snprintf(deadline, sizeof deadline, "2027-%02d-%02d", month, day); break;
            case 2: std::snprintf(deadline, sizeof deadline, "Dec %d, 2026", day); break;
            case 3: std::snprintf(deadline, sizeof deadline, "TBD"); break;
            default: std::snprintf(deadline, sizeof deadline, "%d/%d/2027", month, day);
        }
        char title[80], funder[32], amount[32], link[64];
        std::snprintf(title, sizeof title, "Community food access & nutrition grant, round %d", i);
        std::snprintf(funder, sizeof funder, "Funder %d", i % 300);
        std::snprintf(amount, sizeof amount, "$%d,000", 5 + i % 200);
        std::snprintf(link, sizeof link, "https://www.grants.example/opportunity/%d", 100000 + i);
        p.push_back(Json{{"Title", title},
                         {"Funder", funder},
                         {"Stage", stages[i % 5]},
                         {"Deadline", deadline},
                         {"Amount", amount},
                         {"Link", link},
                         {"Notes", "Opportunity id; verify eligibility"}});
    }
    return p;
}

void BM_RefreshDashboard(benchmark::State& state) {
    const auto home = std::filesystem::temp_directory_path() / "mireldev-bench-dashboard";
    // Leftovers of an interrupted run go first. HOME is switched before the document is saved and
    // before the window exists, so paths resolved through HOME land here.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    save_config(Json{{"onboarded", true}, {"pipeline", make_pipeline()}});

    ui::GrantApp app(std::make_unique<bench::SilentDialogs>(), nullptr, ui::GrantAppOptions{false});
    app.resize(1200, 900);
    app.show();
    // The tab is brought to the front and pending events are handled before timing starts, so the
    // first layout and paint stay out of the figure.
    app.tabs()->setCurrentIndex(1);
    QApplication::processEvents();
    ui::DashboardTab* tab = app.dashboard_tab();
    if (!tab->charts_built()) state.SkipWithError("charts not built");
    for (auto _ : state) {
        app._refresh_dashboard();
        // The repaint it causes counts too: charts and table.
        tab->deadline_table()->viewport()->repaint();
        // Table repaint above is immediate, while updates that Qt has queued are painted here.
        QApplication::processEvents();
    }
    if (tab->deadline_table()->model()->rowCount() == 0) state.SkipWithError("table not filled");
    app.close();
    std::filesystem::remove_all(home);
}

BENCHMARK(BM_RefreshDashboard)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // QApplication reads this variable when constructed, so it is set first; a platform chosen by
    // the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Keeps credentials in memory, and must be in place before a window is built.
    set_secret_store(std::make_shared<MemorySecretStore>());
    QApplication app(argc, argv);
    app.setStyleSheet(mireldev::ui::STYLESHEET());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    set_secret_store(nullptr);
    return 0;
}
