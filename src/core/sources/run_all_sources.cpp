#include "core/sources/source_support.h"
#include "core/sources/source_tables.h"
#include "core/sources/sources.h"
#include "core/util/utf8.h"

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace mireldev {

using namespace source_detail;

GrantRows dedupe_rows(const GrantRows& rows) {
    GrantRows out;
    out.reserve(rows.size());
    std::unordered_set<std::string> seen;
    seen.reserve(rows.size());
    for (const auto& row : rows) {
        const std::string source = row_text(row, "Source");
        // Length-prefixed, so no pair of texts can make the same key.
        std::string key = std::to_string(source.size());
        key += ':';
        key += source;
        key += trim(ascii_lower(row_text(row, "Title")));
        if (seen.insert(std::move(key)).second) out.push_back(row);
    }
    return out;
}

std::string full_query(std::string_view query, std::string_view state) {
    std::string text(query);
    if (!state.empty()) {
        const std::string name = state_name(state);
        if (!text.empty() && !name.empty()) text += ' ';
        text += name;
    }
    return trim(text);
}

GrantRows run_all_sources(std::string_view query, std::string_view state, const LogFn& log, HttpSession* session,
                          const Json& service_hosts, std::optional<std::chrono::year_month_day> today) {
    std::unique_ptr<HttpSession> own;
    if (session == nullptr) {
        own = new_session(service_hosts);
        session = own.get();
    }
    const std::string full = full_query(query, state);
    const std::string bare(query);

    // The network sources run at the same time, each on its own thread with
    // its own session forked from the run's (same User-Agent, time-outs,
    // deadline, caps and cancel token). Separate sessions keep every source
    // a plain blocking function with its own connection; one multi handle
    // would mean rewriting each source as a state machine for no gain at
    // four requests. `service_hosts`, the queries and `today` are only read.
    using Call = std::function<GrantRows(HttpSession&, const LogFn&)>;
    const std::array<Call, 4> calls = {
        [&](HttpSession& s, const LogFn& l) { return src_grants_gov(s, full, l, service_hosts); },
        [&](HttpSession& s, const LogFn& l) { return src_usaspending(s, bare, l, service_hosts, today); },
        [&](HttpSession& s, const LogFn& l) { return src_grantwatch(s, full, l, service_hosts); },
        [&](HttpSession& s, const LogFn& l) { return src_propublica(s, bare, l, service_hosts); },
    };
    // Each source logs into its own buffer; only this thread calls `log`,
    // releasing a source's lines once it and every source before it are
    // done, so the log reads in the fixed order without waiting for the last.
    std::array<std::vector<std::string>, calls.size()> lines;
    // Set when the run ends early (a source failed in a way it could not
    // catch, or `log` threw): the sources still running stop at once instead
    // of finishing work nobody will read.
    const auto stop = std::make_shared<std::atomic_bool>(false);
    std::array<std::unique_ptr<HttpSession>, calls.size()> sessions;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        sessions[i] = session->fork();
        sessions[i]->add_cancel_token(stop);
    }
    std::vector<std::future<GrantRows>> running;
    running.reserve(calls.size());
    // Declared after `running`, so it is set before the futures wait in their
    // destructors when this function leaves by an exception.
    const struct StopOnExit {
        std::atomic_bool& flag;
        ~StopOnExit() { flag = true; }
    } stop_on_exit{*stop};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        running.push_back(std::async(std::launch::async, [&calls, &lines, &sessions, i] {
            const LogFn buffered = [&line_buffer = lines[i]](std::string_view line) { line_buffer.emplace_back(line); };
            return calls[i](*sessions[i], buffered);
        }));
    }

    GrantRows rows;
    auto append = [&rows](GrantRows more) {
        for (auto& row : more) rows.push_back(std::move(row));
    };
    for (std::size_t i = 0; i < running.size(); ++i) {
        running[i].wait();
        for (const auto& line : lines[i]) emit(log, line);
        append(running[i].get());  // rethrows what the source could not catch
    }
    append(src_state_lead(query, state, log, service_hosts));
    GrantRows curated = curated_leads_for(query);
    const std::size_t curated_count = curated.size();
    append(std::move(curated));
    emit(log, "Curated funders: " + std::to_string(curated_count) + " lead(s) matched to the program area.");
    return dedupe_rows(rows);
}

}  // namespace mireldev
