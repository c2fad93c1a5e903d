// The passage library at size: 10,000 passages (about 20 MB of text),
// searched as the user types; the library page opened over it; and the
// import of 100 Word proposals.
#include "core/documents/docx_writer.h"
#include "core/library/library.h"
#include "support/bench_context.h"
#include "ui/application.h"
#include "ui/grant_app.h"
#include "ui/tabs/drafts_tab.h"
#include "ui/tabs/library_panel.h"

#include <QApplication>
#include <QTableWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;
using namespace mireldev;

namespace {

// Gives the benchmarks one fixed directory under the temp directory and makes it HOME; the static
// local does this once, on the first call, which main makes before Qt starts. The 10,000-passage
// database is kept there between runs: the search benchmarks open it by path, and the page
// benchmark makes sure it exists before building a window. The import benchmark writes to a
// database of its own beside it, so the large library stays as generated.
const fs::path& bench_home() {
    static const fs::path home = [] {
        const auto h = fs::temp_directory_path() / "mireldev-bench-library";
        fs::create_directories(h);
        ::setenv("HOME", h.c_str(), 1);
        return h;
    }();
    return home;
}

const char* const kWords[] = {"community", "families",  "evaluation", "outcomes", "youth",      "mentoring",
                              "housing",   "nutrition", "volunteers", "capacity", "budget",     "sustainable",
                              "partners",  "valley",    "services",   "program",  "measure",    "training",
                              "equity",    "students",  "seniors",    "pantry",   "shelter",    "workforce",
                              "health",    "county",    "grant",      "annual",   "leadership", "data"};

// Grant prose: a few words in every passage, most from a wide vocabulary.
std::string rare_word(std::size_t n) {
    static const char* const syllables[] = {"ka", "lo", "mer", "ten", "sa", "vi", "dor", "un", "pra", "lis"};
    std::string w;
    // Takes the decimal digits of n from the last to the first, filling with zeros: 210 gives
    // "ka", "lo", "mer" and so "kalomerment", one of the queries below.
    for (std::size_t k = 0; k < 3; ++k, n /= 10) w += syllables[n % 10];
    return w + "ment";
}

// The generator is passed by reference, so successive calls continue one sequence: the texts
// differ from each other, yet a fixed seed gives the same texts again on the same standard
// library.
std::string paragraph(std::mt19937& rng, std::size_t words) {
    std::string text;
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
    // Each frequent word is about 0.2% of the words, as "community" or
    // "evaluation" are in grant prose: it appears in about half the passages.
    std::uniform_int_distribution<std::size_t> rare(0, 999);
    std::uniform_int_distribution<int> coin(0, 99);
    for (std::size_t i = 0; i < words; ++i) {
        if (i) text += i % 17 == 0 ? ". " : " ";
        // Six of a hundred draws take a frequent word. Spread over the 30 entries of kWords that
        // is 0.2% each, so changing the length of that list shifts the frequency the searches
        // depend on.
        text += coin(rng) < 6 ? std::string(kWords[pick(rng)]) : rare_word(rare(rng));
        // The number is joined to the word, starting with the first: "housing" at position 10 is
        // written "housing10".
        if (i % 5 == 0) text += std::to_string(i);
    }
    return text + ".";
}

// The 10,000-passage library, made once.
const fs::path& large_library() {
    static const fs::path path = [] {
        const fs::path p = bench_home() / ".corvell_grant_finder" / "library.sqlite3";
        // Reuses the file of an earlier run if it is complete; one left with 9,500 passages is
        // deleted and rebuilt. Just the count is compared, so after a change to the generated text
        // the old file has to be deleted by hand.
        if (fs::exists(p) && Library::open(p)->count() == 10'000) return p;
        fs::remove(p);
        auto lib = Library::open(p);
        std::mt19937 rng(7);
        std::vector<Passage> batch;
        std::size_t bytes = 0;
        for (int i = 0; i < 10'000; ++i) {
            Passage x;
            x.title = "Passage " + std::to_string(i) + " " + kWords[i % std::size(kWords)];
            x.kind = static_cast<SectionKind>(i % 10);
            // 7 and 30 share no factor, so the first tag still goes through the whole word list,
            // but out of step with the title: passage 1 has "families" in its title and
            // "nutrition" as its tag.
            x.tags = {kWords[(i * 7) % std::size(kWords)], i % 2 ? "federal" : "foundation"};
            x.text = paragraph(rng, 290);
            x.approved = i % 3 != 0;
            x.last_reviewed = "2026-01-15";
            // Has to be counted before the move below, which leaves x without its text.
            bytes += x.text.size();
            batch.push_back(std::move(x));
            // 10,000 is a multiple of 500, so the twentieth batch empties the vector and nothing
            // is left after the loop. A total that does not divide evenly would need one more
            // add_all.
            if (batch.size() == 500) {
                lib->add_all(batch);
                batch.clear();
            }
        }
        std::fprintf(stderr, "library text: %.1f MB\n", static_cast<double>(bytes) / 1e6);
        return p;
    }();
    return path;
}

// From words in half the passages to a word in a few dozen, and a word
// still being typed.
const char* const queries[] = {"evaluate outcomes",           "youth mentor",     "housing",
                               "nutrition pantry sen",        "\"budget\" NEAR(", "kalomerment",
                               "leadership capacity training"};

void BM_LibrarySearch(benchmark::State& state) {
    auto lib = Library::open(large_library());
    const char* const queries[] = {"evaluate outcomes",    "youth mentor",     "housing",
                                   "nutrition pantry sen", "\"budget\" NEAR(", "leadership capacity training"};
    // Each iteration takes the next query, so the reported time is an average over the mix;
    // BM_LibrarySearchOne gives the separate figures.
    std::size_t i = 0;
    for (auto _ : state) {
        // The page's own request: the first 100 results with snippets.
        auto hits = lib->search(queries[i++ % std::size(queries)], LibraryFilter{});
        benchmark::DoNotOptimize(hits);
    }
}
// Five repetitions are run and just their statistics, such as mean and deviation, are printed.
BENCHMARK(BM_LibrarySearch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Each query on its own (the argument indexes `queries`).
void BM_LibrarySearchOne(benchmark::State& state) {
    auto lib = Library::open(large_library());
    const char* query = queries[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) benchmark::DoNotOptimize(lib->search(query));
    state.SetLabel(query);
}
// Both ends of the range are included, which covers the seven queries at file level. The bound
// must follow the length of that list, because the argument is used as an index without a check.
BENCHMARK(BM_LibrarySearchOne)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_LibraryPageOpen(benchmark::State& state) {
    // Called for its effect: the database must exist before the first window is built.
    large_library();
    for (auto _ : state) {
        // Timed: the library opened and its first page of passages shown.
        state.PauseTiming();
        // The window is built with the clock stopped, so its start-up cost does not hide that of
        // the refresh.
        auto app = std::make_unique<ui::GrantApp>(std::make_unique<bench::SilentDialogs>(), nullptr,
                                                  ui::GrantAppOptions{false});
        auto* panel = app->drafts_tab()->findChild<ui::LibraryPanel*>();
        state.ResumeTiming();
        panel->refresh();
        benchmark::DoNotOptimize(panel->table()->rowCount());
    }
}
// The count is fixed because paused time does not count towards the minimum time, and the library
// could otherwise ask for many costly window constructions.
BENCHMARK(BM_LibraryPageOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// The proposals are written before the timed loop. Each has 7 headings with 4 paragraphs of 120
// words, so an iteration imports 2,800 paragraphs.
void BM_Import100Proposals(benchmark::State& state) {
    const fs::path dir = bench_home() / "proposals";
    fs::create_directories(dir);
    std::vector<fs::path> files;
    std::mt19937 rng(11);
    for (int i = 0; i < 100; ++i) {
        DocxWriter docx;
        for (const char* heading : {"Mission", "Organization History", "Statement of Need", "Program Design",
                                    "Evaluation Plan", "Budget Justification", "Sustainability"}) {
            docx.add_heading(heading);
            for (int k = 0; k < 4; ++k) docx.add_paragraph(paragraph(rng, 120));
        }
        files.push_back(dir / ("proposal" + std::to_string(i) + ".docx"));
        docx.save(files.back());
    }
    for (auto _ : state) {
        const fs::path p = bench_home() / "import.sqlite3";
        // Every iteration starts from an empty database; otherwise later ones would import into a
        // library that already holds these proposals. The previous handle is gone by now, as lib
        // ends with its iteration.
        fs::remove(p);
        auto lib = Library::open(p);
        auto outcome = import_files(*lib, files, {}, std::make_shared<std::atomic_bool>(false));
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_Import100Proposals)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Sets HOME before Qt or the library code can look it up.
    bench_home();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
