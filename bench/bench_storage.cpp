// Saving and loading a large data document.
#include "core/storage/storage.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>

namespace {

// Builds the same document on every call, with 5000 pipeline entries, 2000 funders and 1000
// drafts. Only the index varies inside a list, so timings from different runs compare like with
// like.
mireldev::Json large_document() {
    using mireldev::Json;
    Json doc = Json::object();
    doc["profile"] = {{"org", "Corvell Eastside"}, {"mission", "Food, shelter and dignity for every neighbour."}};
    Json pipeline = Json::array();
    for (int i = 0; i < 5000; ++i) {
        pipeline.push_back({{"Title", "Community Food Security Grant " + std::to_string(i)},
                            {"Funder", "Department of Agriculture"},
                            {"Stage", "Drafting"},
                            {"Deadline", "2027-03-15"},
                            {"Amount", "$25,000"},
                            {"Link", "https://www.grants.gov/search-results-detail/" + std::to_string(350000 + i)},
                            {"Notes", "Follow up with the program officer about the match requirement."}});
    }
    Json funders = Json::array();
    for (int i = 0; i < 2000; ++i) {
        // The note holds a two-byte UTF-8 character, so saving and loading also meet text outside
        // ASCII.
        funders.push_back({{"Funder", "Family Foundation " + std::to_string(i)},
                           {"Contact", "Jordan Lee, Program Officer"},
                           {"Email", "jlee" + std::to_string(i) + "@example.org"},
                           {"Notes", "Prefers a short letter of inquiry. Caf\xc3\xa9 meeting in spring."}});
    }
    Json drafts = Json::array();
    for (int i = 0; i < 1000; ++i) {
        drafts.push_back({{"Date", "2026-12-01 10:30"},
                          {"Type", "Letter of Inquiry"},
                          {"Title", "Food pantry expansion " + std::to_string(i)},
                          {"Funder", "Regional Foundation"},
                          {"Path", "/home/user/Documents/drafts/loi_" + std::to_string(i) + ".docx"}});
    }
    doc["pipeline"] = pipeline;
    doc["funders"] = funders;
    doc["drafts"] = drafts;
    return doc;
}

// Must run before any save or load here, since both benchmarks call these without a path and rely
// on HOME being redirected.
void use_temp_home() {
    const auto home = std::filesystem::temp_directory_path() / "mireldev-bench-storage";
    // An existing folder is no error, so the benchmarks can call this repeatedly.
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
}

void BM_SaveLargeDocument(benchmark::State& state) {
    use_temp_home();
    // Built ahead of the loop, so that building the document stays out of the measured time.
    const auto doc = large_document();
    for (auto _ : state) benchmark::DoNotOptimize(mireldev::save_config(doc));
}

void BM_LoadLargeDocument(benchmark::State& state) {
    use_temp_home();
    // Puts a full document on disk before timing starts; without it the loop would time whatever
    // an earlier run left, or no file.
    mireldev::save_config(large_document());
    for (auto _ : state) benchmark::DoNotOptimize(mireldev::load_config());
}

BENCHMARK(BM_SaveLargeDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLargeDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
