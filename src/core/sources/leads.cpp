/*
 * Produces rows from built-in tables, without any network request: one lead for a chosen state,
 * and curated leads picked by matching the query against category keywords. These rows carry the
 * status "Verify" and no close date. The state lead uses a portal from the table when there is one
 * and otherwise links to a web search.
 */
#include "core/service_hosts.h"
#include "core/sources/source_support.h"
#include "core/sources/source_tables.h"
#include "core/sources/sources.h"
#include "core/util/utf8.h"

namespace mireldev {

using namespace source_detail;

namespace {

GrantRow lead_row(const CuratedLead& lead) {
    return make_row(std::string(lead.source), std::string(lead.title), std::string(lead.funder), "Verify", "",
                    std::string(lead.link), std::string(lead.note));
}

}  // namespace

GrantRows src_state_lead(std::string_view query, std::string_view state, const LogFn& log, const Json& service_hosts) {
    GrantRows rows;
    // No state chosen means no row and no log line.
    if (state.empty()) return rows;
    const std::string name = state_name(state);

    std::string link;
    std::string note;
    // The code must match exactly, including letter case. The loop has no early exit, so of two
    // entries with the same code the later one would win.
    for (const auto& portal : STATE_PORTALS) {
        if (portal.code == state) {
            link = std::string(portal.url);
            note = "State grants portal (official)";
        }
    }
    // An empty link is the signal that no portal was found; the search link and its own note then
    // replace both values.
    if (link.empty()) {
        link = service_host(service_hosts, "web_search") +
               "/search?q=" + url_encode(name + " state government grants nonprofit " + std::string(query));
        note = "State agency search - verify official portal";
    }
    emit(log, "State agency: added " + name + " lead.");
    rows.push_back(make_row(
        name + " State Agencies",
        name + " state & local grant programs for " + (query.empty() ? std::string("nonprofits") : std::string(query)),
        "State of " + name, "Verify", "", std::move(link), std::move(note)));
    return rows;
}

GrantRows curated_leads_for(std::string_view query) {
    const std::string q = ascii_lower(query);
    GrantRows matched;
    for (const auto& category : PROGRAM_CATEGORIES) {
        // Keywords are matched as substrings of the lower-cased query, so table entries must be
        // lower-case to match at all. A keyword "art" would also match "start".
        const bool hit = std::any_of(category.keywords.begin(), category.keywords.end(),
                                     [&](std::string_view kw) { return q.find(kw) != std::string::npos; });
        if (!hit) continue;
        for (const auto& lead : category.leads) matched.push_back(lead_row(lead));
    }
    // With no category matched, each one contributes its first lead, so the result still covers
    // the whole range. front() requires that no category has an empty lead list.
    if (matched.empty()) {
        for (const auto& category : PROGRAM_CATEGORIES) matched.push_back(lead_row(category.leads.front()));
    }
    GrantRows rows;
    rows.reserve(GENERAL_LEADS.size() + matched.size());
    // General leads come first whatever the query; the matched ones follow in table order.
    for (const auto& lead : GENERAL_LEADS) rows.push_back(lead_row(lead));
    for (auto& row : matched) rows.push_back(std::move(row));
    return rows;
}

}  // namespace mireldev
