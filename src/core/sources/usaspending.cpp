/*
 * Searches USAspending for past awards that match a query and turns them into grant rows marked as
 * historical. src_usaspending builds the JSON request, posts it and passes the reply body to
 * usaspending_reply_rows, which makes one row per award through award_row. An HttpError or a reply
 * of the wrong shape is logged here, and the caller gets whatever rows exist by then instead of an
 * exception.
 */
#include "core/scoring/scoring.h"
#include "core/service_hosts.h"
#include "core/sources/source_replies.h"
#include "core/sources/source_support.h"
#include "core/sources/sources.h"
#include "core/storage/org_profile.h"
#include "core/util/dates.h"
#include "core/util/utf8.h"

namespace mireldev {

using namespace source_detail;

namespace {

constexpr std::string_view PREFIX = "USAspending";
constexpr std::size_t MAX_AWARDS = 10;
constexpr std::size_t MAX_TITLE = 120;

Json award_request(std::string_view query, std::chrono::year_month_day today) {
    // The subtraction goes through sys_days because year_month_day has no day arithmetic. The
    // window is 3 x 365 days, so one that spans a leap day starts a day later than the same date
    // three years back.
    const auto start = std::chrono::year_month_day(std::chrono::sys_days(today) - std::chrono::days(1095));
    Json period = Json::object();
    period["start_date"] = iso_date(start);
    period["end_date"] = iso_date(today);
    Json filters = Json::object();
    filters["award_type_codes"] = Json::array({"02", "03", "04", "05"});
    filters["keywords"] = Json::array({std::string(query)});
    filters["time_period"] = Json::array({period});
    Json request = Json::object();
    request["filters"] = filters;
    request["fields"] = Json::array(
        {"Award ID", "Recipient Name", "Awarding Agency", "Award Amount", "Start Date", "End Date", "Description"});
    request["page"] = 1;
    request["limit"] = MAX_AWARDS;
    request["sort"] = "Award Amount";
    request["order"] = "desc";
    return request;
}

GrantRow award_row(const Json& award, const std::string& site) {
    const Json* amount = member(award, "Award Amount");
    // A missing amount counts as 0 and shows as "$0"; one that is present but not a number throws
    // WrongKind, which ends the caller's loop.
    if (amount != nullptr && !amount->is_number()) throw WrongKind();
    const double value = amount ? amount->get<double>() : 0.0;
    const auto recipient = field_text(award, "Recipient Name");
    std::string title = field_text(award, "Description").value_or("");
    if (title.empty()) title = "Grant to " + recipient.value_or("recipient");
    // Without an id the row links to the site's front page; an id of X gives site + "/award/X".
    const std::string id = field_text(award, "generated_internal_id").value_or("");
    return make_row("USAspending (past award)", utf8_left(title, MAX_TITLE),
                    field_text(award, "Awarding Agency").value_or(""), "Awarded (historical)",
                    field_text(award, "End Date").value_or(""), id.empty() ? site + "/" : site + "/award/" + id,
                    "Intel: " + format_money(value) + " to " + recipient.value_or("") + " - shows who funds this work");
}

}  // namespace

GrantRows usaspending_reply_rows(std::string_view reply, const LogFn& log, const Json& service_hosts) {
    GrantRows rows;
    Json body;
    if (parse_body(reply, body) != ParsedBody::json) {
        emit(log, "USAspending: unexpected response.");
        return rows;
    }
    const std::string site = service_host(service_hosts, "usaspending_site");
    try {
        const Json* results = member(body, "results");
        // No results member is not an error: the function goes on to log 0 past awards.
        if (results != nullptr) {
            if (!results->is_array()) throw WrongKind();
            for (const Json& award : *results) {
                if (rows.size() >= MAX_AWARDS) break;
                rows.push_back(award_row(award, site));
            }
        }
    } catch (const WrongKind&) {
        // Rows made before the bad award are kept: if the third of five has the wrong kind, the
        // caller gets two rows and this message in place of the count.
        emit(log, "USAspending: unexpected response.");
        return rows;
    }
    emit(log, "USAspending: " + std::to_string(rows.size()) + " past award(s) as prospecting intel.");
    return rows;
}

GrantRows src_usaspending(HttpSession& session, std::string_view query, const LogFn& log, const Json& service_hosts,
                          std::optional<std::chrono::year_month_day> today) {
    GrantRows rows;
    // A blank query ends here with no request and no log line. Trimming serves only this test;
    // other queries are sent as given.
    if (trim(query).empty()) return rows;

    HttpResponse response;
    try {
        const Json request = award_request(query, today.value_or(local_today()));
        response =
            session.post_json(service_host(service_hosts, "usaspending_api") + "/api/v2/search/spending_by_award/",
                              dump_compact(request), request_options());
    } catch (const HttpError& e) {
        log_transport_failure(log, PREFIX, e);
        return rows;
    }

    return usaspending_reply_rows(response.body, log, service_hosts);
}

}  // namespace mireldev
