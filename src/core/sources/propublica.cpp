/*
 * Looks for possible funders through ProPublica's nonprofit search and returns them as rows to
 * research, not as open grants. The query is first reduced to a few telling words, then sent, and
 * the organisations in the reply are reordered before the row limit is applied. Failures are
 * logged and never thrown for transport errors or replies of the wrong shape; the caller receives
 * whatever rows were finished.
 */
#include "core/service_hosts.h"
#include "core/sources/source_replies.h"
#include "core/sources/source_support.h"
#include "core/sources/sources.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace mireldev {

using namespace source_detail;

namespace {

constexpr std::string_view PREFIX = "ProPublica";
// Applied after the reordering, so it limits which organisations are shown, not which are
// considered.
constexpr std::size_t MAX_FUNDERS = 8;

// Words that say nothing about the kind of funder wanted.
bool is_filler(std::string_view word) {
    static constexpr std::string_view fillers[] = {"a",       "in",      "of",      "to",       "and",     "for",
                                                   "our",     "the",     "fund",    "grant",    "grants",  "funding",
                                                   "program", "project", "support", "programs", "services"};
    // Only whole, lower-case words match, so the caller must lower-case first; "grants," with its
    // comma is not filler.
    return std::find(std::begin(fillers), std::end(fillers), word) != std::end(fillers);
}

GrantRow funder_row(const Json& org, const std::string& site) {
    const auto name = field_text(org, "name");
    const std::string ein = field_text(org, "ein").value_or("");
    std::string location;
    // The separator is added only between two present parts: "Austin" and "TX" give "Austin, TX",
    // while a state alone gives "TX".
    for (const char* key : {"city", "state"}) {
        const std::string part = field_text(org, key).value_or("");
        if (part.empty()) continue;
        if (!location.empty()) location += ", ";
        location += part;
    }
    // For an organisation without a name, the title gets a placeholder but the funder stays empty,
    // so the placeholder is not mistaken for a real funder.
    return make_row("ProPublica (funder research)", name.value_or("(unnamed org)"), name.value_or(""), "Research", "",
                    ein.empty() ? site + "/nonprofits/" : site + "/nonprofits/organizations/" + ein,
                    "Potential funder to research" + (location.empty() ? std::string() : " - " + location) +
                        "; view their 990 giving on ProPublica");
}

bool is_grantmaker(const Json& org) {
    const std::string ntee = ascii_lower(field_text(org, "ntee_code").value_or(""));
    // Lower-casing makes "T20" and "t20" equal here. A missing or empty code counts as not
    // grantmaking, which moves the organisation back but does not drop it.
    return !ntee.empty() && ntee.front() == 't';
}

}  // namespace

// Keeps the first three words that are not filler. "Funding for the youth arts programs in Ohio"
// becomes "youth arts ohio foundation". "Grants for programs" holds nothing but filler, so the
// trimmed query is used in its original letter case: "Grants for programs foundation".
std::string propublica_search_text(std::string_view query) {
    const std::string trimmed = trim(query);
    std::istringstream words(ascii_lower(trimmed));
    std::string word;
    std::string kept;
    int count = 0;
    while (count < 3 && words >> word) {
        if (is_filler(word)) continue;
        if (!kept.empty()) kept += ' ';
        kept += word;
        ++count;
    }
    return (kept.empty() ? trimmed : kept) + " foundation";
}

GrantRows propublica_reply_rows(std::string_view reply, const LogFn& log, const Json& service_hosts) {
    GrantRows rows;
    Json body;
    if (parse_body(reply, body) != ParsedBody::json) {
        emit(log, "ProPublica: unexpected response.");
        return rows;
    }
    const std::string site = service_host(service_hosts, "propublica_site");
    try {
        const Json* orgs = member(body, "organizations");
        if (orgs != nullptr) {
            if (!orgs->is_array()) throw WrongKind();
            // Grantmaking foundations (NTEE major group T) first, each group
            // in the service's order.
            std::vector<const Json*> order;
            order.reserve(orgs->size());
            // These pointers refer into `body`, which must stay alive and unchanged until the last
            // row is built.
            for (const Json& org : *orgs) order.push_back(&org);
            std::vector<bool> grantmaker;
            grantmaker.reserve(order.size());
            // Each code is read once, before either pass and before any row exists. A WrongKind
            // thrown here therefore leaves the result empty, whereas one thrown in the row loop
            // keeps the earlier rows.
            for (const Json* org : order) grantmaker.push_back(is_grantmaker(*org));
            std::vector<const Json*> sorted;
            sorted.reserve(order.size());
            for (std::size_t k = 0; k < order.size(); ++k)
                if (grantmaker[k]) sorted.push_back(order[k]);
            // Two passes in the original order keep each group's order. With ten organisations of
            // which only the last two are grantmakers, those two come first and the first six of
            // the others fill the remaining places.
            for (std::size_t k = 0; k < order.size(); ++k)
                if (!grantmaker[k]) sorted.push_back(order[k]);
            for (const Json* org : sorted) {
                if (rows.size() >= MAX_FUNDERS) break;
                rows.push_back(funder_row(*org, site));
            }
        }
    } catch (const WrongKind&) {
        emit(log, "ProPublica: unexpected response.");
        return rows;
    }
    emit(log, "ProPublica: " + std::to_string(rows.size()) + " funder prospect(s) to research.");
    return rows;
}

GrantRows src_propublica(HttpSession& session, std::string_view query, const LogFn& log, const Json& service_hosts) {
    GrantRows rows;
    // A blank query is not sent; the search text would otherwise be just " foundation", unrelated
    // to anything the user asked for.
    if (trim(query).empty()) return rows;

    HttpResponse response;
    try {
        response = session.get(service_host(service_hosts, "propublica_api") + "/nonprofits/api/v2/search.json",
                               {{"q", propublica_search_text(query)}}, request_options());
    } catch (const HttpError& e) {
        // Status 404 is taken as a search without matches, so it gets its own message instead of
        // being logged as a transport failure.
        if (e.kind() == HttpErrorKind::status && e.status() == 404) {
            emit(log, "ProPublica: no matching funders.");
        } else {
            log_transport_failure(log, PREFIX, e);
        }
        return rows;
    }

    return propublica_reply_rows(response.body, log, service_hosts);
}

}  // namespace mireldev
