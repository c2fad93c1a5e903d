// Grant discovery throughput: scoring and de-duplication of a large result
// list, and a whole search run against loopback services that answer at once.
#include "core/scoring/scoring.h"
#include "core/sources/sources.h"
#include "support/bench_fixture.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <sstream>
#include <thread>

using namespace mireldev;

namespace {

// A fixed day, so that results that depend on the date do not change from one run to the next.
constexpr std::chrono::year_month_day TODAY{std::chrono::year(2026), std::chrono::June, std::chrono::day(15)};
constexpr std::size_t ROWS = 10000;

const char* const WORDS[] = {"food",   "pantry", "housing", "youth",   "mentoring", "clinic", "rural",   "energy",
                             "senior", "meals",  "shelter", "reentry", "literacy",  "health", "veteran", "disaster"};
// Six sources against the three-row status cycle in make_rows: the first and fourth source get
// "Posted" rows, the others "Verify".
const char* const SOURCES[] = {"Grants.gov", "USAspending (past award)", "GrantWatch", "ProPublica (funder research)",
                               "United Way", "Ohio State Agencies"};

// Deterministic rows of realistic length; every fifth repeats an earlier
// title with other letter case, as real combined results do.
GrantRows make_rows() {
    GrantRows rows;
    rows.reserve(ROWS);
    for (std::size_t i = 0; i < ROWS; ++i) {
        std::string title;
        for (std::size_t w = 0; w < 6; ++w) {
            if (!title.empty()) title += ' ';
            // Steps of 3 through 16 words cannot meet the same word twice in six picks. Row 0
            // takes indexes 0, 3, 6, 9, 12 and 15: "food youth rural meals literacy disaster".
            title += WORDS[(i * 7 + w * 3) % std::size(WORDS)];
        }
        title += " program " + std::to_string(i % 5 == 4 ? i - 1 : i);
        if (i % 5 == 4) title = "  " + title + " ";
        // Row 30 closes on "7/3/2026". The months run through the whole year, so some dates lie
        // before TODAY and others after it.
        const std::string close = std::to_string(1 + i % 12) + "/" + std::to_string(1 + i % 28) + "/2026";
        rows.push_back(make_row(SOURCES[i % std::size(SOURCES)], title, "Department of Health and Human Services",
                                i % 3 == 0 ? "Posted" : "Verify", close, "https://www.example.org/opportunity",
                                "id=" + std::to_string(i) + "; Opp #HHS-2026-" + std::to_string(i)));
    }
    return rows;
}

OrgProfile profile() {
    OrgProfile p;
    p.org = "Corvell";
    p.mission = "Ending hunger and homelessness for every family in the region";
    p.program = "food pantry and emergency shelter";
    p.impact_stats = "1,200 families a month";
    return p;
}

void BM_ScoreRows(benchmark::State& state) {
    // Made once and scored in place: from the second iteration on, each pass overwrites the
    // figures of the one before.
    GrantRows rows = make_rows();
    const OrgProfile p = profile();
    for (auto _ : state) {
        // Query, program and state words end up in one set. It is built inside the loop, so its
        // cost counts, but only once per 10,000 rows.
        KeywordSet kw = keywords("food pantry refrigerator");
        kw.merge(keywords(p.program));
        kw.merge(keywords("California"));
        for (auto& row : rows) {
            row["Fit"] = std::to_string(fit_score(row, kw)) + "%";
            // Runs after Fit is stored, so the row passed to win_probability already carries the
            // current score.
            store_win(row, win_probability(row, p, TODAY));
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ROWS));  // rows per second
}
BENCHMARK(BM_ScoreRows)->Unit(benchmark::kMillisecond);

void BM_DedupeRows(benchmark::State& state) {
    // Const, and dedupe_rows returns a new list, so each iteration starts from the same input.
    const GrantRows rows = make_rows();
    for (auto _ : state) {
        // The result is destroyed at the end of each pass, so freeing its rows is part of the
        // time.
        GrantRows out = dedupe_rows(rows);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ROWS));
}
BENCHMARK(BM_DedupeRows)->Unit(benchmark::kMillisecond);

using mireldev::bench::fixture;

// Loopback stand-ins for the four network services, answering at once.
class InstantServices {
public:
    InstantServices() {
        // Bodies are loaded before the server starts, so no reply has to wait for a file to be
        // read.
        const std::string grants =
            fixture("grantsgov/v1-search2-food-security-posted-rows5.json", R"({"errorcode":0})");
        const std::string awards = fixture("usaspending/marin-spending-by-award-grants-p1.json", R"({"results":[]})");
        const std::string orgs = fixture("propublica/search-american-red-cross-11.json", R"({"organizations":[]})");
        std::string page = "<html><body>";
        for (int i = 0; i < 20; ++i)
            page += "<div><h3><a href='#'>Community grant listing " + std::to_string(i) + "</a></h3></div>";
        page += "</body></html>";
        // The handlers capture their bodies by value: they run long after the constructor's local
        // strings are gone.
        m_server.Post("/v1/api/search2", [grants](const httplib::Request&, httplib::Response& res) {
            res.set_content(grants, "application/json");
        });
        m_server.Post("/api/v2/search/spending_by_award/", [awards](const httplib::Request&, httplib::Response& res) {
            res.set_content(awards, "application/json");
        });
        m_server.Get("/grant-search",
                     [page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
        m_server.Get("/nonprofits/api/v2/search.json", [orgs](const httplib::Request&, httplib::Response& res) {
            res.set_content(orgs, "application/json");
        });
        // Without this each reply waits on a delayed acknowledgement, which
        // would swamp the figure being measured.
        m_server.set_tcp_nodelay(true);
        // The system picks a free port, so two runs do not collide. Binding before the thread
        // starts means the port is known by the time hosts() can be called.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // listen_after_bind() blocks until the server stops, hence its own thread. The constructor
        // then waits until the server runs, so callers can send requests straight away.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~InstantServices() {
        // Stop comes before join: the thread leaves listen_after_bind() only once the server is
        // told to stop, so joining first would wait forever.
        m_server.stop();
        m_thread.join();
    }
    // The listening thread holds a pointer to this object, so it must not be copied.
    InstantServices(const InstantServices&) = delete;
    InstantServices& operator=(const InstantServices&) = delete;

    // One base address serves all four services, since the handlers tell them apart by path.
    Json hosts() const {
        const std::string base = "http://127.0.0.1:" + std::to_string(m_port);
        return {{"grants_gov_api", base}, {"usaspending_api", base}, {"grantwatch", base}, {"propublica_api", base}};
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

void BM_RunAllSources(benchmark::State& state) {
    InstantServices services;
    const Json hosts = services.hosts();
    const LogFn quiet = [](std::string_view) {};
    // Turns runs into calls for the counter below: 100 runs are 400 calls, or 0.0004 million. Over
    // 2 seconds that rate, inverted, gives 5,000 microseconds per call.
    constexpr int NETWORK_SOURCES = 4;
    for (auto _ : state) {
        // No session given: each run makes its own, as the Search tab does.
        GrantRows rows = run_all_sources("food pantry", "CA", quiet, nullptr, hosts, TODAY);
        benchmark::DoNotOptimize(rows.data());
    }
    // Inverted rate of calls counted in millions: microseconds per call.
    state.counters["us_per_source_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * NETWORK_SOURCES / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall time, because the run spends time waiting for replies, which the calling thread's processor
// time would leave out.
BENCHMARK(BM_RunAllSources)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Called while the process still has a single thread, before any benchmark starts a server
    // thread or makes a request.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so a mistyped one is still in argv and ends the
    // program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
