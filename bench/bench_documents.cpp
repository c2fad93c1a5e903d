// Writing a long model draft as a Word document, and reading a long PDF.
#include "../tests/support/pdf_maker.h"
#include "core/documents/document_text.h"
#include "core/documents/draft_writers.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>

using namespace mireldev;

namespace {

// A model reply of `lines` lines: headings, paragraphs and blank lines.
std::string model_draft(std::size_t lines) {
    static const char* headings[] = {"Introduction",  "Statement of Need:", "Project Description",
                                     "Key partners:", "Budget Summary",     "Closing"};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        // Tested before the multiples of 5, which include the multiples of 25. In 5,000 lines this
        // gives 200 headings, 800 blank lines and 4,000 paragraphs.
        if (i % 25 == 0) {
            text += headings[(i / 25) % 6];
        } else if (i % 5 == 0) {
            // blank line
        } else {
            text +=
                "Our pantry served [number] families last year, and this grant will extend hours to evenings "
                "and weekends for working parents in " +
                std::to_string(i) + " neighbourhoods.";
        }
        // Added on every branch, which is what turns the empty branch into a blank line.
        text += '\n';
    }
    return text;
}

void BM_SaveModelDraftDocx5000Lines(benchmark::State& state) {
    const std::string text = model_draft(5000);
    const DraftMeta meta{"USDA", "Community Food Security", "2026-05-01", "https://www.grants.gov/", "Full Proposal"};
    // The random number keeps two runs at the same time from writing to one file.
    const auto path =
        std::filesystem::temp_directory_path() / ("mireldev-bench-" + std::to_string(std::random_device{}()) + ".docx");
    // Every pass saves to the same path, so from the second on the file already exists.
    for (auto _ : state) save_ai_docx(path, meta, text);
    // Read after the loop and before the removal, so it is the size of the last saved file.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveModelDraftDocx5000Lines)->Unit(benchmark::kMillisecond);

void BM_ReadPdf100Pages(benchmark::State& state) {
    // 100 pages of 60 lines make 6,000 lines, each with its own page and line number.
    std::vector<std::vector<std::string>> pages(100);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (int l = 0; l < 60; ++l) {
            pages[p].push_back("Page " + std::to_string(p + 1) + " line " + std::to_string(l) +
                               ": applicants must describe the need, the approach and measurable outcomes.");
        }
    }
    // Made once outside the loop, so that only the reading is timed.
    const std::string pdf = testsupport::make_pdf(pages);
    std::size_t chars = 0;
    for (auto _ : state) {
        // The bytes come without a file name, so the extension is passed beside them.
        const std::string text = read_text_from_bytes(pdf, ".pdf");
        chars = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_bytes"] = static_cast<double>(chars);
}
BENCHMARK(BM_ReadPdf100Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
