#pragma once
// The grant-data sources, the fixed order one search run calls them in, and
// the de-duplication of the combined list.
//
// Every source function (contract relied on by run_all_sources):
//  - returns complete GrantRow records in the service's own order, never more
//    than its cap;
//  - never throws for network failures, time-outs, error statuses or
//    unreadable bodies: it logs one line prefixed with its own name and
//    returns the rows it built before the failure (as a rule none);
//  - logs exactly one outcome line when it ran, and nothing when it had
//    nothing to do (USAspending and ProPublica with an empty query, the state
//    lead without a state).
// `service_hosts` is the document's `service_hosts` value; each source reads
// the base addresses it needs from it (defaults: the public services).
// Sources use the session's time-outs (REQUEST_TIMEOUT for a new_session()).
#include "core/http/http_session.h"
#include "core/sources/grant_row.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace mireldev {

// Grants.gov open and forecasted opportunities (at most MAX_PER_SOURCE).
GrantRows src_grants_gov(HttpSession& session, std::string_view query, const LogFn& log,
                         const Json& service_hosts = Json());

// The ProPublica search text for a query: its first three words that are
// not filler ("grant", "for", ...) + " foundation"; the trimmed query itself
// + " foundation" when no word remains.
std::string propublica_search_text(std::string_view query);

// Past federal grant awards from USAspending.gov over the 1095 days up to
// `today` (default: the local date), as prospecting intelligence; at most 10.
GrantRows src_usaspending(HttpSession& session, std::string_view query, const LogFn& log,
                          const Json& service_hosts = Json(),
                          std::optional<std::chrono::year_month_day> today = std::nullopt);

// Listing titles read from the GrantWatch search page (at most MAX_PER_SOURCE).
GrantRows src_grantwatch(HttpSession& session, std::string_view query, const LogFn& log,
                         const Json& service_hosts = Json());

// Grantmaking foundations from the ProPublica Nonprofit Explorer; at most 8.
GrantRows src_propublica(HttpSession& session, std::string_view query, const LogFn& log,
                         const Json& service_hosts = Json());

// One lead for the state's grant agencies (no network); none without a state.
GrantRows src_state_lead(std::string_view query, std::string_view state, const LogFn& log,
                         const Json& service_hosts = Json());

// The general leads, then the leads of every program area whose keywords
// occur in the query (or the first lead of every area when none does).
// Fresh copies of the table's records; logs nothing.
GrantRows curated_leads_for(std::string_view query);

// The rows without repeats of (Source, Title lower-cased and trimmed); the
// first of each key wins and the order is kept.
GrantRows dedupe_rows(const GrantRows& rows);

// The query text joined with the state's full name (the code itself when
// unknown), empty parts left out, trimmed.
std::string full_query(std::string_view query, std::string_view state);

// One search run: every source in the fixed order (Grants.gov, USAspending,
// GrantWatch, ProPublica, state lead, curated leads), then dedupe_rows.
// The four network sources are asked at the same time, each through its own
// HttpSession::fork() of `session` (without one, of a
// new_session(service_hosts)), so the caller's time-outs, caps and cancel
// token hold for every request. Rows and log lines still come in the fixed
// order: a source's lines are passed to `log` once it and every source
// before it are done. `log` is called on the calling thread only. Throws
// only what a source cannot catch (none is expected), after the lines of
// the sources before it; the sources after it are stopped and stay silent.
GrantRows run_all_sources(std::string_view query, std::string_view state, const LogFn& log,
                          HttpSession* session = nullptr, const Json& service_hosts = Json(),
                          std::optional<std::chrono::year_month_day> today = std::nullopt);

}  // namespace mireldev
