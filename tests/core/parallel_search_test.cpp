// run_all_sources asks the network sources at the same time; these tests pin
// what must not change with that: the fixed order of rows and log lines, one
// slow source costing only its own time-out, and cancellation of every
// request at once.
#include "core/sources/sources.h"
#include "loopback_server.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace mireldev;
using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::chrono::year_month_day TODAY{std::chrono::year(2026), std::chrono::June, std::chrono::day(15)};

// Polls `done` every 10 ms until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& done, milliseconds limit = milliseconds(5000)) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

Reply fixture_reply(const std::string& fixture, std::string type = "application/json") {
    Reply r;
    r.body = testsupport::fixture_text(fixture);
    r.content_type = std::move(type);
    return r;
}

Reply delayed(Reply r, milliseconds delay) {
    r.delay = delay;
    return r;
}

// One loopback server per network source, so each can be held up on its own,
// answering with the recorded replies unless a test says otherwise.
struct Services {
    LoopbackServer grants, usaspending, grantwatch, propublica;
    Json hosts;

    static constexpr const char* GRANTS_PATH = "/v1/api/search2";
    static constexpr const char* USASPENDING_PATH = "/api/v2/search/spending_by_award/";
    static constexpr const char* GRANTWATCH_PATH = "/grant-search";
    static constexpr const char* PROPUBLICA_PATH = "/nonprofits/api/v2/search.json";

    Services() {
        hosts = {{"grants_gov_api", grants.base_url()}, {"usaspending_api", usaspending.base_url()},
                 {"grantwatch", grantwatch.base_url()}, {"propublica_api", propublica.base_url()},
                 {"web_search", "https://search.test"}, {"grants_gov_site", "https://site.grants.test"},
                 {"org_site", "https://org.test"}};
        answer_grants(fixture_reply("grantsgov/v1-search2-food-security-posted-rows5.json"));
        answer_usaspending(fixture_reply("usaspending/marin-spending-by-award-grants-p1.json"));
        Reply page;
        page.body = "<h3>Community Food Pantry Equipment Grant</h3><h3>Rural Hunger Relief Fund</h3>";
        page.content_type = "text/html";
        answer_grantwatch(page);
        answer_propublica(fixture_reply("propublica/search-american-red-cross-11.json"));
    }
    void answer_grants(Reply r) { grants.route("POST", GRANTS_PATH, std::move(r)); }
    void answer_usaspending(Reply r) { usaspending.route("POST", USASPENDING_PATH, std::move(r)); }
    void answer_grantwatch(Reply r) { grantwatch.route("GET", GRANTWATCH_PATH, std::move(r)); }
    void answer_propublica(Reply r) { propublica.route("GET", PROPUBLICA_PATH, std::move(r)); }

    bool all_asked() const {
        return grants.request_count() > 0 && usaspending.request_count() > 0 && grantwatch.request_count() > 0 &&
               propublica.request_count() > 0;
    }
    void stop() {
        grants.stop();
        usaspending.stop();
        grantwatch.stop();
        propublica.stop();
    }
};

// Log lines as the caller receives them, with the thread that delivered each.
struct LogRecord {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;
    LogFn fn = [this](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
        threads.push_back(std::this_thread::get_id());
    };
    bool has_line_starting(std::string_view prefix) const {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

std::vector<std::string> sources_in_order(const GrantRows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        const std::string source = row_text(r, "Source");
        if (out.empty() || out.back() != source) out.push_back(source);
    }
    return out;
}

const std::vector<std::string> ALL_ANSWERED = {
    "Grants.gov: 5 federal opportunity(ies).",
    "USAspending: 10 past award(s) as prospecting intel.",
    "GrantWatch: 2 listing(s).",
    "ProPublica: 8 funder prospect(s) to research.",
    "State agency: added California lead.",
    "Curated funders: 7 lead(s) matched to the program area.",
};

}  // namespace

TEST(ParallelSearch, FixedOrderWhenTheFirstSourceAnswersLast) {
    Services services;
    // Grants.gov answers only once every other source has been asked, and
    // then late: had the sources run one after another it would never see
    // them.
    std::atomic_bool saw_others{false};
    services.grants.route_handler("POST", Services::GRANTS_PATH, [&](const RecordedRequest&) {
        saw_others = wait_until([&] {
            return services.usaspending.request_count() > 0 && services.grantwatch.request_count() > 0 &&
                   services.propublica.request_count() > 0;
        });
        return delayed(fixture_reply("grantsgov/v1-search2-food-security-posted-rows5.json"), milliseconds(300));
    });
    LogRecord log;
    auto session = new_session();  // time-outs far above the held answers
    const GrantRows rows = run_all_sources("food pantry", "CA", log.fn, session.get(), services.hosts, TODAY);

    EXPECT_TRUE(saw_others);
    EXPECT_EQ(log.lines, ALL_ANSWERED);
    EXPECT_EQ(
        sources_in_order(rows),
        (std::vector<std::string>{"Grants.gov", "USAspending (past award)", "GrantWatch",
                                  "ProPublica (funder research)", "California State Agencies", "United Way",
                                  "Candid / Foundation Directory", "Local Community Foundation", "Feeding America",
                                  "USDA (FNS)", "Walmart Foundation", "Kroger Co. Foundation"}));
    // Queries as before: the full one to Grants.gov and GrantWatch, the bare
    // one to USAspending and ProPublica.
    EXPECT_EQ(Json::parse(services.grants.last_request().body)["keyword"], "food pantry California");
    EXPECT_EQ(Json::parse(services.usaspending.last_request().body)["filters"]["keywords"],
              Json::array({"food pantry"}));
    EXPECT_EQ(services.grantwatch.last_request().param("search"), "food pantry California");
    EXPECT_EQ(services.propublica.last_request().param("q"), "food pantry foundation");
}

TEST(ParallelSearch, EarlierLinesAreReleasedWhileALaterSourceIsStillOut) {
    Services services;
    LogRecord log;
    // ProPublica holds its answer until the caller has Grants.gov's line.
    std::atomic_bool first_line_came_early{false};
    services.propublica.route_handler("GET", Services::PROPUBLICA_PATH, [&](const RecordedRequest&) {
        first_line_came_early = wait_until([&] { return log.has_line_starting("Grants.gov:"); });
        return fixture_reply("propublica/search-american-red-cross-11.json");
    });
    auto session = new_session();  // time-outs far above the held answers
    run_all_sources("food pantry", "CA", log.fn, session.get(), services.hosts, TODAY);

    EXPECT_TRUE(first_line_came_early);
    EXPECT_EQ(log.lines, ALL_ANSWERED);
    // Every line reaches the callback on the caller's thread.
    for (const auto& id : log.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(ParallelSearch, StalledSourcesCostOnlyTheirOwnTimeOut) {
    Services services;
    // Three sources never answer in time; each has a 2 s read time-out. In
    // turn they would take at least 6 s; together about two.
    const milliseconds never(15000);
    services.answer_grants(delayed(fixture_reply("grantsgov/v1-search2-food-security-posted-rows5.json"), never));
    services.answer_grantwatch(delayed(Reply{}, never));
    services.answer_propublica(delayed(fixture_reply("propublica/search-american-red-cross-11.json"), never));
    LogRecord log;
    auto session = new_session();
    session->set_timeouts(milliseconds(2000), milliseconds(2000));
    const auto start = Clock::now();
    const GrantRows rows = run_all_sources("food pantry", "CA", log.fn, session.get(), services.hosts, TODAY);
    const auto took = Clock::now() - start;

    EXPECT_LT(took, milliseconds(5000));
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Grants.gov: timed out.",
                             "USAspending: 10 past award(s) as prospecting intel.",
                             "GrantWatch: timed out.",
                             "ProPublica: timed out.",
                             "State agency: added California lead.",
                             "Curated funders: 7 lead(s) matched to the program area.",
                         }));
    EXPECT_EQ(sources_in_order(rows).front(), "USAspending (past award)");
    services.stop();
}

TEST(ParallelSearch, CancellingStopsEveryRequestAtOnce) {
    Services services;
    const milliseconds never(15000);
    services.answer_grants(delayed(Reply{}, never));
    services.answer_usaspending(delayed(Reply{}, never));
    services.answer_grantwatch(delayed(Reply{}, never));
    services.answer_propublica(delayed(Reply{}, never));

    auto token = std::make_shared<std::atomic_bool>(false);
    auto session = new_session(services.hosts);  // the full 20 s time-outs
    session->set_cancel_token(token);
    LogRecord log;
    std::atomic_bool returned{false};
    std::thread run([&] {
        run_all_sources("food pantry", "CA", log.fn, session.get(), services.hosts, TODAY);
        returned = true;
    });
    ASSERT_TRUE(wait_until([&] { return services.all_asked(); }));
    *token = true;
    // Each request looks at the token every 50 ms; a bound far below the
    // servers' delay and the time-outs still tells a stop from a wait.
    const bool stopped = wait_until([&] { return returned.load(); }, milliseconds(2000));
    if (!stopped) services.stop();  // let the run end so the thread can join
    run.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "Grants.gov: unavailable (cancelled).",
                             "USAspending: unavailable (cancelled).",
                             "GrantWatch: unavailable (cancelled).",
                             "ProPublica: unavailable (cancelled).",
                             "State agency: added California lead.",
                             "Curated funders: 7 lead(s) matched to the program area.",
                         }));
    services.stop();
}

TEST(ParallelSearch, ARunEndedByAnErrorStopsTheSourcesStillOut) {
    Services services;
    const milliseconds never(15000);
    services.answer_usaspending(delayed(Reply{}, never));
    services.answer_grantwatch(delayed(Reply{}, never));
    services.answer_propublica(delayed(Reply{}, never));
    auto session = new_session(services.hosts);  // the full 20 s time-outs
    std::vector<std::string> lines;
    const LogFn failing = [&lines](std::string_view line) {
        lines.emplace_back(line);
        throw std::runtime_error("log receiver gone");
    };
    const auto start = Clock::now();
    EXPECT_THROW(run_all_sources("food pantry", "CA", failing, session.get(), services.hosts, TODAY),
                 std::runtime_error);
    // The three held-up sources were stopped, not waited for.
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
    EXPECT_EQ(lines, (std::vector<std::string>{"Grants.gov: 5 federal opportunity(ies)."}));
    services.stop();
}
