// A whole search run against loopback services that each take 300 ms to
// answer: all sources at once (run_all_sources) against the same source
// functions called one after another, and how soon a cancelled run returns.
#include "core/sources/sources.h"
#include "support/bench_fixture.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <sstream>
#include <thread>

using namespace mireldev;

namespace {

using std::chrono::milliseconds;

constexpr std::chrono::year_month_day TODAY{std::chrono::year(2026), std::chrono::June, std::chrono::day(15)};
constexpr milliseconds ANSWER_AFTER{300};

using mireldev::bench::fixture;

// Loopback stand-ins for the four network services. Each reply is held for
// `delay`, or until release() when that comes first.
class SlowServices {
public:
    explicit SlowServices(milliseconds delay) : m_delay(delay) {
        const std::string grants =
            fixture("grantsgov/v1-search2-food-security-posted-rows5.json", R"({"errorcode":0})");
        const std::string awards = fixture("usaspending/marin-spending-by-award-grants-p1.json", R"({"results":[]})");
        const std::string orgs = fixture("propublica/search-american-red-cross-11.json", R"({"organizations":[]})");
        const std::string page = "<html><body><h3>Community grant listing</h3></body></html>";
        auto answer = [this](std::string body, std::string type) {
            return [this, body = std::move(body), type = std::move(type)](const httplib::Request&,
                                                                          httplib::Response& res) {
                ++m_asked;
                ++m_holding;
                const auto until = std::chrono::steady_clock::now() + m_delay;
                while (std::chrono::steady_clock::now() < until && !m_release)
                    std::this_thread::sleep_for(milliseconds(2));
                res.set_content(body, type);
                --m_holding;
            };
        };
        m_server.Post("/v1/api/search2", answer(grants, "application/json"));
        m_server.Post("/api/v2/search/spending_by_award/", answer(awards, "application/json"));
        m_server.Get("/grant-search", answer(page, "text/html"));
        m_server.Get("/nonprofits/api/v2/search.json", answer(orgs, "application/json"));
        m_server.set_tcp_nodelay(true);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(milliseconds(1));
    }
    ~SlowServices() {
        m_release = true;
        m_server.stop();
        m_thread.join();
    }
    SlowServices(const SlowServices&) = delete;
    SlowServices& operator=(const SlowServices&) = delete;

    Json hosts() const {
        const std::string base = "http://127.0.0.1:" + std::to_string(m_port);
        return {{"grants_gov_api", base}, {"usaspending_api", base}, {"grantwatch", base}, {"propublica_api", base}};
    }
    int asked() const { return m_asked; }
    // Lets every held reply go and waits until none is held.
    void release_all() {
        m_release = true;
        while (m_holding > 0) std::this_thread::sleep_for(milliseconds(1));
        m_release = false;
        m_asked = 0;
    }

private:
    milliseconds m_delay;
    std::atomic_int m_asked{0};
    std::atomic_int m_holding{0};
    std::atomic_bool m_release{false};
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

const LogFn QUIET = [](std::string_view) {};

void BM_ParallelSearch(benchmark::State& state) {
    SlowServices services(ANSWER_AFTER);
    const Json hosts = services.hosts();
    for (auto _ : state) {
        // No session given: each run makes its own, as the Search tab does.
        GrantRows rows = run_all_sources("food pantry", "CA", QUIET, nullptr, hosts, TODAY);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ParallelSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same sources called one after another through one session, as a run
// did before the sources were asked at the same time.
void BM_SequentialSearch(benchmark::State& state) {
    SlowServices services(ANSWER_AFTER);
    const Json hosts = services.hosts();
    for (auto _ : state) {
        auto session = new_session(hosts);
        GrantRows rows = src_grants_gov(*session, "food pantry California", QUIET, hosts);
        for (auto& r : src_usaspending(*session, "food pantry", QUIET, hosts, TODAY)) rows.push_back(std::move(r));
        for (auto& r : src_grantwatch(*session, "food pantry California", QUIET, hosts)) rows.push_back(std::move(r));
        for (auto& r : src_propublica(*session, "food pantry", QUIET, hosts)) rows.push_back(std::move(r));
        for (auto& r : src_state_lead("food pantry", "CA", QUIET, hosts)) rows.push_back(std::move(r));
        for (auto& r : curated_leads_for("food pantry")) rows.push_back(std::move(r));
        rows = dedupe_rows(rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_SequentialSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// From setting the cancel token, with every source waiting on a silent
// service, to the return of run_all_sources.
void BM_CancelParallelSearch(benchmark::State& state) {
    SlowServices services(milliseconds(30000));
    const Json hosts = services.hosts();
    for (auto _ : state) {
        auto token = std::make_shared<std::atomic_bool>(false);
        auto session = new_session(hosts);
        session->set_cancel_token(token);
        std::chrono::steady_clock::time_point end;
        std::thread run([&] {
            GrantRows rows = run_all_sources("food pantry", "CA", QUIET, session.get(), hosts, TODAY);
            end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(rows.data());
        });
        while (services.asked() < 4) std::this_thread::sleep_for(milliseconds(1));
        const auto start = std::chrono::steady_clock::now();
        *token = true;
        run.join();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        services.release_all();
    }
}
BENCHMARK(BM_CancelParallelSearch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
