// The pipeline's pure builders and the Pipeline table over 5,000 entries.
#include "core/pipeline/calendar.h"
#include "core/pipeline/deadlines.h"
#include "core/pipeline/pipeline.h"
#include "core/pipeline/report.h"
#include "core/storage/storage.h"
#include "support/bench_context.h"
#include "ui/grant_app.h"
#include "ui/style_sheets.h"
#include "ui/tabs/pipeline_tab.h"

#include <QApplication>
#include <QTableWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace mireldev;
namespace chr = std::chrono;

namespace {

// Measures the same generated document at three levels. The builders for statistics, calendar and
// report read it directly, the table benchmark hands it to a lone PipelineTab through a
// BenchContext, and the edit benchmark saves it to disk for a complete window to load. The last
// two check their outcome after the loop, so a run that did not do the work is reported as an
// error.
constexpr int ENTRIES = 5000;
// A fixed day keeps the split between overdue and upcoming the same on every run. The generated
// dates fall on both sides of it: entry 57 is due "Mar 2, 2026", entry 2 on the day itself.
constexpr chr::year_month_day TODAY{chr::year{2026}, chr::March, chr::day{3}};

// A realistic mix: every stage, most entries dated in one of the accepted
// forms, some undated, amounts in free text.
Json make_pipeline() {
    const char* stages[] = {"Interested", "Applying", "Submitted", "Awarded", "Declined"};
    Json p = Json::array();
    for (int i = 0; i < ENTRIES; ++i) {
        char deadline[32];
        const int month = i % 12 + 1;
        // At most 28, so the day is valid in February too.
        const int day = i % 28 + 1;
        // Date form and stage share this remainder: entry 13 is both "TBD" and Awarded, entry 14
        // is "3/15/2027" and Declined.
        switch (i % 5) {
            case 0: std::snprintf(deadline, sizeof deadline, "%02d/%02d/2026", month, day); break;
            case 1: std::snprintf(deadline, sizeof deadline, "2026-%02d-%02d", month, day); break;
            case 2: std::snprintf(deadline, sizeof deadline, "Mar %d, 2026", day); break;
            case 3: std::snprintf(deadline, sizeof deadline, "TBD"); break;
            default: std::snprintf(deadline, sizeof deadline, "%d/%d/2027", month, day);
        }
        char title[80], funder[32], amount[32], link[64], notes[96];
        std::snprintf(title, sizeof title, "Community food access & nutrition grant, round %d", i);
        // The angle brackets here and the ampersand in the title are special in HTML, so the
        // report gets text that needs escaping.
        std::snprintf(funder, sizeof funder, "Funder <%d>", i % 300);
        std::snprintf(amount, sizeof amount, "$%d,000", 5000 + i * 25);
        std::snprintf(link, sizeof link, "https://www.grants.example/opportunity/%d", 100000 + i);
        // The semicolons and the comma are special in iCalendar text values.
        std::snprintf(notes, sizeof notes, "Opportunity id %d; contact the program officer, ask; verify", i);
        p.push_back(Json{{"Title", title},
                         {"Funder", funder},
                         {"Stage", stages[i % 5]},
                         {"Deadline", deadline},
                         {"Amount", amount},
                         {"Link", link},
                         {"Notes", notes}});
    }
    return p;
}

// Built on the first call and then shared by reference, so a benchmark that needs to change
// entries must work on a copy.
const Json& pipeline() {
    static const Json p = make_pipeline();
    return p;
}

void BM_PipelineStats(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pipeline_stats(pipeline()));
}

void BM_BuildIcs(benchmark::State& state) {
    // A point in UTC, 14:00 on TODAY; the report below takes the same hour as local time without a
    // zone, which is a different type.
    const chr::sys_seconds now{chr::sys_days{TODAY} + chr::hours{14}};
    for (auto _ : state) benchmark::DoNotOptimize(build_ics(pipeline(), now));
}

void BM_BuildHtmlReport(benchmark::State& state) {
    const auto now = chr::local_days{TODAY} + chr::hours{14};
    // Statistics and deadline scan are recomputed in each iteration, so the figure covers the
    // whole way from the document to the finished page.
    for (auto _ : state) {
        const PipelineStats stats = pipeline_stats(pipeline());
        const DeadlineScan scan = upcoming_and_overdue(pipeline(), TODAY);
        benchmark::DoNotOptimize(build_html_report(stats, pipeline(), scan.overdue, scan.soon, now));
    }
}

using bench::BenchContext;

// Rebuilding the table from the document, with the deadline colours.
void BM_FillPipelineTable(benchmark::State& state) {
    BenchContext ctx(Json{{"pipeline", pipeline()}});
    ui::PipelineTab tab(ctx);
    tab.resize(1200, 700);
    // Shown and settled before timing, so that the repaint in the loop has a visible viewport to
    // draw and the first layout is not counted.
    tab.show();
    QApplication::processEvents();
    for (auto _ : state) {
        tab._load_pipeline_into_ui();
        // The first paint of the refilled table counts too.
        tab.table()->viewport()->repaint();
    }
    // A partly filled table would look fast, so the row count must match exactly.
    if (tab.table()->rowCount() != ENTRIES) state.SkipWithError("table not filled");
}

BENCHMARK(BM_PipelineStats)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildIcs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildHtmlReport)->Unit(benchmark::kMillisecond);
// One edit of a pipeline cell in the whole window, every page built and
// listening, until the document is on disk: the time, and how many file
// writes one edit costs (the counter writes_per_edit; it must be 1).
void BM_OnePipelineEditInTheWindow(benchmark::State& state) {
    const auto home = std::filesystem::temp_directory_path() / "mireldev-bench-edit";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    // Must come before the window is constructed, which gets its entries from this saved document
    // and not from an argument.
    save_config(Json{{"onboarded", true}, {"pipeline", pipeline()}});
    ui::GrantApp window(std::make_unique<bench::SilentDialogs>(), nullptr, ui::GrantAppOptions{false});
    window.build_all_tabs();
    QTableWidget* table = window.pipeline_tab()->table();
    ui::Document& doc = window.document();
    QApplication::processEvents();
    // Taken after the pending events, so writes made during start-up are not charged to the edits.
    const int before = doc.writes();
    int edits = 0;
    for (auto _ : state) {
        const int row = edits % ENTRIES;
        // Column 6 holds the notes. The running number makes each text new, even when the rows
        // start over: row 0 gets "note 1" and, 5,000 edits later, "note 5001". Setting an
        // unchanged text would not signal a change, and so would not test a write.
        table->item(row, 6)->setText(QString("note %1").arg(++edits));
        while (doc.unsaved()) QApplication::processEvents();
    }
    state.counters["writes_per_edit"] = static_cast<double>(doc.writes() - before) / edits;
    // Compares for equality, so it catches extra writes as well as edits merged into one write.
    if (doc.writes() - before != edits) state.SkipWithError("an edit did not cost exactly one write");
}

BENCHMARK(BM_FillPipelineTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OnePipelineEditInTheWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which picks its platform when constructed.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    app.setStyleSheet(mireldev::ui::STYLESHEET());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
