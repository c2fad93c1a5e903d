// Calibrating the win estimates against 5,000 pipeline entries: it runs on
// every pipeline change (the Search tooltip, the Dashboard), so it must stay
// far below a frame.
#include "core/pipeline/calibration.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace mireldev;
namespace chr = std::chrono;

namespace {

constexpr int ENTRIES = 5000;
constexpr chr::year_month_day TODAY{chr::year{2026}, chr::December, chr::day{30}};

// Every stage; most entries carry an estimate, across every band and kind of
// funder; a decided entry in three is won.
Json make_pipeline() {
    const char* stages[] = {"Interested", "Applying", "Submitted", "Awarded", "Declined"};
    const char* sources[] = {"Grants.gov", "Ohio State Agencies", "ProPublica (funder research)",
                             "USAspending (past award)", "GrantWatch"};
    Json p = Json::array();
    for (int i = 0; i < ENTRIES; ++i) {
        Json e{{"Title", "Grant " + std::to_string(i)},
               {"Funder", "Funder " + std::to_string(i % 97)},
               {"Stage", stages[i % 5]},
               {"Deadline", "03/14/2026"},
               {"Amount", "$25,000"},
               {"Link", "https://example.org"},
               {"Notes", "note"}};
        if (i % 7 != 0) {
            e[std::string(ESTIMATE_KEY)] =
                Json{{"win", 3 + (i * 13) % 95},
                     {"fit", (i * 7) % 100},
                     {"label", "Good"},
                     {"factors", Json::array({"Federal source", "Deadline in 40 days", "Mission match"})},
                     {"source", sources[i % 5]},
                     {"date", "2026-0" + std::to_string(1 + i % 9) + "-15"}};
        }
        if (i % 3 == 0 && (i % 5 == 3 || i % 5 == 4)) e["Stage"] = "Awarded";
        p.push_back(std::move(e));
    }
    return p;
}

void BM_Calibrate5000(benchmark::State& state) {
    const Json pipeline = make_pipeline();
    for (auto _ : state) {
        Calibration c = calibrate(pipeline, TODAY);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations() * ENTRIES);
}
BENCHMARK(BM_Calibrate5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
