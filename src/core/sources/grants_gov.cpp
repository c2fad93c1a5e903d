/*
 * Posts a keyword search to the Grants.gov API and turns the JSON reply into result rows. The
 * request step and the reply step are separate functions, so a stored reply can be turned into
 * rows without a network session. A transport failure, an unreadable body or an API error ends in
 * a log line and the rows gathered so far, which may be none. The API address and the address used
 * in the links are looked up under different service names.
 */
#include "core/constants.h"
#include "core/service_hosts.h"
#include "core/sources/source_replies.h"
#include "core/sources/source_support.h"
#include "core/sources/sources.h"

namespace mireldev {

using namespace source_detail;

namespace {

constexpr std::string_view PREFIX = "Grants.gov";

// First letter of each word upper-case, the rest lower-case; any character
// that is not a letter starts a new word.
std::string title_case(std::string_view text) {
    // Letters are recognised by ASCII range, so the result does not depend on the locale.
    // "PRE-AWARD review" becomes "Pre-Award Review", since the hyphen starts a new word just as
    // the blank does.
    std::string out;
    out.reserve(text.size());
    bool start = true;
    for (const char ch : text) {
        const bool lower = ch >= 'a' && ch <= 'z';
        const bool upper = ch >= 'A' && ch <= 'Z';
        if (lower || upper) {
            if (start && lower)
                out += static_cast<char>(ch - 'a' + 'A');
            else if (!start && upper)
                out += static_cast<char>(ch - 'A' + 'a');
            else
                out += ch;
            start = false;
        } else {
            out += ch;
            // Bytes of a multi-byte character count as letters of the word.
            start = static_cast<unsigned char>(ch) < 0x80;
        }
    }
    return out;
}

bool is_error_code(const Json& body) {
    const auto it = body.find("errorcode");
    if (it == body.end() || it->is_null()) return false;
    if (it->is_number()) return it->get<double>() != 0.0;
    if (it->is_boolean()) return it->get<bool>();
    // Text, arrays and objects count as an error whatever they hold: "0" sent as text is an error,
    // the number 0 is not.
    return true;
}

std::string error_message(const Json& body) {
    const auto it = body.find("msg");
    if (it == body.end() || it->is_null()) return "unknown";
    if (it->is_string()) return it->get<std::string>();
    // A message that is not text is shown as its JSON form, so the log line still carries the
    // detail.
    return dump_compact(*it);
}

GrantRow hit_row(const Json& hit, const std::string& site) {
    const auto id = field_text(hit, "id").value_or("");
    std::string funder;
    // The choice depends on whether a value came back at all, not on its length: an agency
    // returned as empty text would be kept and the code not tried.
    if (const auto agency = field_text(hit, "agency")) {
        funder = *agency;
    } else if (const auto code = field_text(hit, "agencyCode")) {
        funder = *code;
    } else {
        funder = "Federal";
    }
    // Without an id the link leads to the site's front page instead of a detail page that could
    // not exist, and the notes begin with "id=;".
    return make_row("Grants.gov", field_text(hit, "title").value_or("N/A"), std::move(funder),
                    title_case(field_text(hit, "oppStatus").value_or("")), field_text(hit, "closeDate").value_or(""),
                    id.empty() ? site + "/" : site + "/search-results-detail/" + id,
                    "id=" + id + "; Opp #" + field_text(hit, "number").value_or("N/A"));
}

}  // namespace

GrantRows grants_gov_reply_rows(std::string_view reply, const LogFn& log, const Json& service_hosts) {
    GrantRows rows;
    Json body;
    switch (parse_body(reply, body)) {
        case ParsedBody::not_json: emit(log, "Grants.gov: unexpected (non-JSON) response."); return rows;
        case ParsedBody::too_deep: emit(log, "Grants.gov: unexpected response."); return rows;
        case ParsedBody::json: break;
    }

    const std::string site = service_host(service_hosts, "grants_gov_site");
    // `rows` is declared outside the try block so that rows finished before an exception survive
    // it. If the third hit throws WrongKind, the first two are still returned, with the
    // "unexpected response" line in place of the count.
    try {
        if (!body.is_object()) throw WrongKind();
        if (is_error_code(body)) {
            emit(log, "Grants.gov: API error - " + error_message(body));
            return rows;
        }
        // When member yields nullptr for either level, the reply counts as a search without hits
        // and is reported as 0 opportunities.
        const Json* data = member(body, "data");
        const Json* hits = data ? member(*data, "oppHits") : nullptr;
        if (hits != nullptr) {
            if (!hits->is_array()) throw WrongKind();
            for (const Json& hit : *hits) {
                // Tested before the hit is read, so entries beyond the limit are never examined
                // and cannot trigger WrongKind.
                if (rows.size() >= MAX_PER_SOURCE) break;
                rows.push_back(hit_row(hit, site));
            }
        }
    } catch (const WrongKind&) {
        // A hit of the wrong kind must not end the whole search run: keep
        // what was read and say the reply was not as expected.
        emit(log, "Grants.gov: unexpected response.");
        return rows;
    }
    emit(log, "Grants.gov: " + std::to_string(rows.size()) + " federal opportunity(ies).");
    return rows;
}

GrantRows src_grants_gov(HttpSession& session, std::string_view query, const LogFn& log, const Json& service_hosts) {
    GrantRows rows;
    Json request = Json::object();
    request["keyword"] = std::string(query);
    // The server is asked for the same number of rows at which the reply loop stops.
    request["rows"] = MAX_PER_SOURCE;
    request["oppStatuses"] = "forecasted|posted";

    HttpResponse response;
    try {
        response = session.post_json(service_host(service_hosts, "grants_gov_api") + "/v1/api/search2",
                                     dump_compact(request), request_options());
    } catch (const HttpError& e) {
        log_transport_failure(log, PREFIX, e);
        return rows;
    }

    return grants_gov_reply_rows(response.body, log, service_hosts);
}

}  // namespace mireldev
