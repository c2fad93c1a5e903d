// One pipeline stage change with the real credential store answering over
// D-Bus. Run inside the throwaway keyring of the keyring test:
//   dbus-run-session -- bash tests/keyring/with-throwaway-keyring.sh build-bench/bench/bench_keyring_save
// BM_StageChange is the edit as it is now: a file write. BM_StageChangeRewritingKeys
// adds what every save used to do besides, one store write per provider key,
// for the figure from before saves became quiet.
#include "core/storage/secret_store.h"
#include "core/storage/storage.h"
#include "ui/grant_app.h"
#include "ui/services/keychain_store.h"
#include "ui/tabs/pipeline_tab.h"

#include <QApplication>
#include <QTableWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const char* const kProviders[] = {"groq", "openai", "anthropic"};

void write_document() {
    const auto home = std::filesystem::temp_directory_path() / "mireldev-bench-keyring-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / ".corvell_grant_finder");
    ::setenv("HOME", home.c_str(), 1);
    mireldev::Json doc = mireldev::Json::object();
    doc["onboarded"] = true;
    doc["provider"] = "groq";
    for (const char* id : kProviders) {
        doc["providers"][id] = {{"api_key", std::string("bench-key-") + id}, {"model", ""}, {"base_url", ""}};
    }
    doc["pipeline"] = mireldev::Json::array();
    for (int i = 0; i < 50; ++i) {
        doc["pipeline"].push_back({{"Title", "Grant " + std::to_string(i)},
                                   {"Funder", "Funder"},
                                   {"Stage", "Interested"},
                                   {"Deadline", ""},
                                   {"Amount", ""},
                                   {"Link", ""},
                                   {"Notes", ""}});
    }
    // Keys in clear text: the window moves them to the store once at start.
    std::ofstream(mireldev::CONFIG_PATH(), std::ios::binary) << doc.dump();
}

void stage_changes(benchmark::State& state, bool rewrite_keys) {
    write_document();
    mireldev::ui::GrantApp app(nullptr, nullptr, mireldev::ui::GrantAppOptions{false});
    QTableWidget* table = app.pipeline_tab()->table();
    int n = 0;
    for (auto _ : state) {
        table->item(n % 50, 2)->setText((n / 50) % 2 ? "Applying" : "Submitted");
        if (rewrite_keys) {
            for (const char* id : kProviders) mireldev::secret_store().write(id, std::string("bench-key-") + id);
        }
        ++n;
    }
}

void BM_StageChange(benchmark::State& state) { stage_changes(state, false); }
void BM_StageChangeRewritingKeys(benchmark::State& state) { stage_changes(state, true); }

BENCHMARK(BM_StageChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StageChangeRewritingKeys)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!mireldev::ui::install_secret_store()) {
        std::fprintf(stderr, "No credential store answered: run inside tests/keyring/with-throwaway-keyring.sh\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
