#pragma once
// What the funder itself says about an opportunity, gathered before a draft
// is written: the full Grants.gov opportunity text, the funder's own RFP
// documents (Grants.gov attachments, or a grant link that points straight at
// a document), and any page or document at an address the user pastes.
//
// Everything here is best-effort. No function throws for a network failure,
// a failure status or a body that is not JSON: each logs a line where the
// user should know and returns "" (or what it has). Called from worker
// threads, each with its own session; `log` receives one line of plain text.
#include "core/http/http_session.h"
#include "core/util/json.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mireldev {

using LogFn = std::function<void(std::string_view)>;

// Attachment kinds that are downloaded.
inline constexpr std::array<std::string_view, 3> RFP_TEXT_EXTS = {"pdf", "docx", "txt"};
// Path of the Grants.gov attachment download, followed by the attachment id,
// on the `grants_gov_attachments` host.
inline constexpr std::string_view RFP_ATT_DOWNLOAD = "/grantsws/rest/opportunity/att/download/";
// Path of the opportunity details on the `grants_gov_api` host.
inline constexpr std::string_view GRANTS_GOV_FETCH_OPPORTUNITY = "/v1/api/fetchOpportunity";
// Length of the opportunity text returned, and the default length of the
// funder text returned (every caller uses the default).
inline constexpr std::size_t DETAILS_MAX_CHARS = 6000;
inline constexpr std::size_t RFP_MAX_CHARS = 9000;
// A downloaded document or page with less text than this after trimming is
// ignored (a scanned PDF, an empty form).
inline constexpr std::size_t RFP_MIN_CHARS = 200;

// The opportunity text of a Grants.gov row (title, description, eligibility,
// award ceiling), at most DETAILS_MAX_CHARS characters; "" for a row without
// an opportunity id (silently) or when the request fails (with a log line).
// `service_hosts` is the document's `service_hosts` value.
std::string fetch_opportunity_details(HttpSession& session, const Json& grant, const LogFn& log,
                                      const Json& service_hosts = Json());

// The text of the funder's documents: the row's Grants.gov attachments of the
// kinds RFP_TEXT_EXTS, each under a "### file name" heading, downloaded in
// order until `max_chars` characters are gathered, cut to `max_chars`. A row
// without an id, a failed opportunity request or no attachment of those kinds
// falls back to the row's Link when it names a .pdf, .docx or .txt file.
std::string fetch_funder_rfp(HttpSession& session, const Json& grant, const LogFn& log,
                             const Json& service_hosts = Json(), std::size_t max_chars = RFP_MAX_CHARS);

// What fetch_opportunity_details and fetch_funder_rfp return for a row, from
// one opportunity request rather than one each, with the same log lines.
struct OpportunityTexts {
    std::string details;
    std::string rfp;
};
OpportunityTexts fetch_opportunity_texts(HttpSession& session, const Json& grant, const LogFn& log,
                                         const Json& service_hosts = Json(), std::size_t max_chars = RFP_MAX_CHARS);

// The text of a funder document or guidelines page at `address` (https:// is
// assumed when no scheme is given), at most `max_chars` characters.
std::string fetch_rfp_from_url(HttpSession& session, std::string_view address, const LogFn& log,
                               std::size_t max_chars = RFP_MAX_CHARS);

// The visible text of a web page: script, style, nav, footer and header
// elements are dropped with their contents; every remaining text node is
// trimmed, empty ones dropped, and the rest joined with newlines.
std::string _html_to_text(std::string_view html);

// The `data` record of the Grants.gov opportunity `id`; nullopt for a reply
// that cannot be read: not JSON, a non-zero `errorcode`, or no `data` object.
// Throws HttpError for a transport failure or a failure status.
std::optional<Json> fetch_opportunity_data(HttpSession& session, const std::string& id,
                                           const Json& service_hosts = Json());

// The opportunity id of a Grants.gov row: the text after the first "id=" in
// its Notes up to the next ";" (or the end), trimmed; "" when there is none.
std::string _grants_opp_id(const Json& grant);

}  // namespace mireldev
