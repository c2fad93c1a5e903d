#include "core/sources/source_support.h"
#include "core/sources/source_tables.h"
#include "core/sources/sources.h"
#include "core/util/utf8.h"

#include <unordered_set>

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

    GrantRows rows;
    auto append = [&rows](GrantRows more) {
        for (auto& row : more) rows.push_back(std::move(row));
    };
    append(src_grants_gov(*session, full, log, service_hosts));
    append(src_usaspending(*session, query, log, service_hosts, today));
    append(src_grantwatch(*session, full, log, service_hosts));
    append(src_propublica(*session, query, log, service_hosts));
    append(src_state_lead(query, state, log, service_hosts));
    GrantRows curated = curated_leads_for(query);
    const std::size_t curated_count = curated.size();
    append(std::move(curated));
    emit(log, "Curated funders: " + std::to_string(curated_count) + " lead(s) matched to the program area.");
    return dedupe_rows(rows);
}

}  // namespace mireldev
