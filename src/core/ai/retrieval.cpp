#include "core/ai/retrieval.h"

#include "core/constants.h"
#include "core/documents/document_text.h"
#include "core/documents/text_decode.h"
#include "core/service_hosts.h"
#include "core/util/utf8.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gumbo.h>
#include <initializer_list>
#include <vector>

namespace mireldev {

namespace {

void emit(const LogFn& log, std::string_view line) {
    if (log) log(line);
}

RequestOptions request_options() {
    RequestOptions o;
    o.connect_timeout = REQUEST_TIMEOUT;
    o.read_timeout = REQUEST_TIMEOUT;
    return o;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ascii_lower(s.substr(0, prefix.size())) == prefix;
}

// The address in lower case without anything from the first "?" on.
std::string address_key(std::string_view address) {
    std::string lower = ascii_lower(address);
    const auto q = lower.find('?');
    if (q != std::string::npos) lower.erase(q);
    return lower;
}

// A JSON value as text: numbers in plain decimal form, absent or null as "".
std::string plain_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer())
        return v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return {};
        char buf[64];
        if (d == std::floor(d) && std::fabs(d) < 1e18) {
            std::snprintf(buf, sizeof buf, "%.0f", d);
            return buf;
        }
        std::snprintf(buf, sizeof buf, "%.6f", d);
        std::string s = buf;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    if (v.is_null()) return {};
    return dump_compact(v);
}

const Json& member(const Json& obj, std::string_view key) {
    static const Json null_value;
    if (!obj.is_object()) return null_value;
    const auto it = obj.find(key);
    return it == obj.end() ? null_value : *it;
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    for (auto n : names) {
        if (n == name) return true;
    }
    return false;
}

// Nesting deeper than this is never seen in real pages; gumbo's tree
// building slows down with the cube of the depth, so such a page is not
// given to it.
constexpr std::size_t kMaxHtmlDepth = 500;

// A quick lexical estimate of whether `html` nests elements deeper than
// kMaxHtmlDepth. Void elements and those whose end tag may be left out (p,
// li, td...) never deepen it; "/>" closes an element only inside svg or math,
// as in the HTML parser itself.
bool html_too_deep(std::string_view html) {
    // Positions only move forward and each search resumes where the last one
    // ended, so the scan stays linear however the markup is broken.
    auto find_ci = [&](std::string_view needle, std::size_t from) {
        for (std::size_t at = html.find('<', from); at != std::string_view::npos; at = html.find('<', at + 1)) {
            if (ascii_lower(html.substr(at, needle.size())) == needle) return at;
        }
        return std::string_view::npos;
    };
    std::size_t depth = 0;
    std::size_t foreign = 0;  // open svg/math elements
    std::size_t next_gt = 0;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.substr(i, 4) == "<!--") {
            const auto end = html.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        const std::size_t j = i + (closing ? 2 : 1);
        std::size_t k = j;
        while (k < html.size() && (std::isalnum(static_cast<unsigned char>(html[k])) || html[k] == '-')) ++k;
        if (k == j) {
            i = j;
            continue;
        }
        if (next_gt < k) next_gt = html.find('>', k);
        if (next_gt == std::string_view::npos) break;
        const std::size_t gt = next_gt;
        const std::string name = ascii_lower(html.substr(j, std::min<std::size_t>(k - j, 16)));
        const bool self_closed = html[gt - 1] == '/';
        i = gt + 1;
        if (one_of(name, {"area",     "base",    "br",       "col", "embed", "hr",     "img",   "input", "link",
                          "meta",     "source",  "track",    "wbr", "param", "keygen", "p",     "li",    "dt",
                          "dd",       "option",  "optgroup", "tr",  "td",    "th",     "thead", "tbody", "tfoot",
                          "colgroup", "caption", "rb",       "rt",  "rp",    "rtc",    "html",  "head",  "body"})) {
            continue;
        }
        const bool is_foreign_root = name == "svg" || name == "math";
        if (closing) {
            if (depth > 0) --depth;
            if (is_foreign_root && foreign > 0) --foreign;
            continue;
        }
        if (one_of(name,
                   {"script", "style", "textarea", "title", "xmp", "noscript", "iframe", "noembed", "noframes"})) {
            // Raw text: no tags inside until the element's own end tag.
            const auto end = find_ci("</" + name, i);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        if (self_closed && (foreign > 0 || is_foreign_root)) continue;
        if (is_foreign_root) ++foreign;
        if (++depth > kMaxHtmlDepth) return true;
    }
    return false;
}

// The text between the tags, each piece trimmed, empty ones dropped: the
// text of a page the parser is not given.
std::vector<std::string> text_between_tags(std::string_view html) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < html.size()) {
        const auto lt = html.find('<', i);
        std::string piece = trim(html.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
        if (!piece.empty()) out.push_back(std::move(piece));
        if (lt == std::string_view::npos) break;
        const auto gt = html.find('>', lt);
        if (gt == std::string_view::npos) break;
        i = gt + 1;
    }
    return out;
}

// The visible text nodes of an HTML fragment or page, each trimmed, empty
// ones dropped. Script, style and template contents are never visible; the
// page chrome (nav, header, footer) is dropped too when asked.
std::vector<std::string> visible_texts(std::string_view html, bool drop_chrome) {
    std::vector<std::string> out;
    const std::string input = utf8_repair(html);
    if (html_too_deep(input)) return text_between_tags(input);
    GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, input.data(), input.size());
    if (!parsed) return out;
    // Explicit stack, children pushed in reverse: pages may nest deeply.
    std::vector<const GumboNode*> stack{parsed->document};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        const GumboVector* children = nullptr;
        switch (node->type) {
            case GUMBO_NODE_DOCUMENT: children = &node->v.document.children; break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboTag tag = node->v.element.tag;
                if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE ||
                    node->type == GUMBO_NODE_TEMPLATE) {
                    break;
                }
                if (drop_chrome && (tag == GUMBO_TAG_NAV || tag == GUMBO_TAG_FOOTER || tag == GUMBO_TAG_HEADER)) break;
                children = &node->v.element.children;
                break;
            }
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE: {
                std::string t = trim(node->v.text.text);
                if (!t.empty()) out.push_back(std::move(t));
                break;
            }
            case GUMBO_NODE_COMMENT: break;
        }
        if (children) {
            for (unsigned i = children->length; i > 0; --i) {
                stack.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
            }
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, parsed);
    return out;
}

// The reply body as UTF-8: from its declared character set, or, without
// one, as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise.
std::string reply_text(const HttpResponse& reply) {
    const std::string type = ascii_lower(reply.header("Content-Type"));
    std::string charset;
    if (const auto at = type.find("charset="); at != std::string::npos) {
        charset = type.substr(at + 8);
        const auto end = charset.find_first_of("; \t");
        if (end != std::string::npos) charset.erase(end);
        std::erase(charset, '"');
        std::erase(charset, '\'');
    }
    const bool western = charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" ||
                         charset == "windows-1252" || charset == "cp1252" || charset == "iso8859-1";
    if (western) return cp1252_to_utf8(reply.body);
    if (charset.empty() && !utf8_valid(reply.body)) return cp1252_to_utf8(reply.body);
    return utf8_repair(reply.body);
}

// The `data` record of a fetchOpportunity reply (null when absent). Throws
// HttpError for a transport failure or failure status, and returns false for
// a body that is not JSON or is nested deeper than JSON_MAX_DEPTH.
bool fetch_opportunity(HttpSession& session, const std::string& id, const Json& service_hosts, Json& data) {
    const std::string url = service_host(service_hosts, "grants_gov_api") + std::string(GRANTS_GOV_FETCH_OPPORTUNITY);
    const Json body = {{"opportunityId", id}};
    const HttpResponse reply = session.post_json(url, dump_compact(body), request_options());
    JsonRead parsed = read_json(reply.body);
    if (!parsed.ok()) return false;  // not JSON, or deeper than any reply we read
    // The service reports its own failures with a non-zero errorcode and no
    // data: such a reply says nothing about the opportunity.
    if (!parsed.value.is_object()) return false;
    if (const auto code = parsed.value.find("errorcode"); code != parsed.value.end()) {
        const bool zero = (code->is_number() && code->get<double>() == 0) ||
                          (code->is_string() && trim(code->get<std::string>()) == "0") || code->is_null();
        if (!zero) return false;
    }
    const auto it = parsed.value.find("data");
    if (it == parsed.value.end() || !it->is_object()) return false;
    data = std::move(*it);
    return true;
}

struct Attachment {
    std::string id;
    std::string file_name;
    std::string kind;
};

std::vector<Attachment> rfp_attachments(const Json& data) {
    std::vector<Attachment> out;
    const Json& folders = member(data, "synopsisAttachmentFolders");
    if (!folders.is_array()) return out;
    for (const Json& folder : folders) {
        const Json& atts = member(folder, "synopsisAttachments");
        if (!atts.is_array()) continue;
        for (const Json& att : atts) {
            Attachment a;
            a.id = plain_text(member(att, "id"));
            a.file_name = trim(plain_text(member(att, "fileName")));
            const bool digits = !a.id.empty() && a.id.find_first_not_of("0123456789") == std::string::npos;
            const auto dot = a.file_name.rfind('.');
            if (!digits || dot == std::string::npos) continue;
            a.kind = ascii_lower(a.file_name.substr(dot + 1));
            bool wanted = false;
            for (auto ext : RFP_TEXT_EXTS) wanted = wanted || a.kind == ext;
            if (wanted) out.push_back(std::move(a));
        }
    }
    return out;
}

std::string link_fallback(HttpSession& session, const Json& grant, const LogFn& log, std::size_t max_chars) {
    const std::string link = json_text(grant, "Link");
    const std::string key = address_key(link);
    if (ends_with(key, ".pdf") || ends_with(key, ".docx") || ends_with(key, ".txt")) {
        return fetch_rfp_from_url(session, link, log, max_chars);
    }
    return {};
}

}  // namespace

std::string _grants_opp_id(const Json& grant) {
    const std::string notes = json_text(grant, "Notes");
    const auto at = notes.find("id=");
    if (at == std::string::npos) return {};
    const auto start = at + 3;
    const auto end = notes.find(';', start);
    return trim(std::string_view(notes).substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::optional<Json> fetch_opportunity_data(HttpSession& session, const std::string& id, const Json& service_hosts) {
    Json data;
    if (!fetch_opportunity(session, id, service_hosts, data)) return std::nullopt;
    return data;
}

std::string _html_to_text(std::string_view html) { return join(visible_texts(html, true), "\n"); }

namespace {

// The opportunity record of a Grants.gov row; false, with the user told, when
// the request fails or the reply is not JSON.
bool fetch_details_record(HttpSession& session, const std::string& id, const LogFn& log, const Json& service_hosts,
                          Json& data) {
    bool fetched = false;
    try {
        fetched = fetch_opportunity(session, id, service_hosts, data);
    } catch (const std::exception&) {
        fetched = false;
    }
    if (!fetched) emit(log, "Could not fetch full details; drafting from summary only.");
    return fetched;
}

std::string details_text(const Json& data, const LogFn& log) {
    const Json& synopsis = member(data, "synopsis");
    std::vector<std::string> pieces;
    if (auto title = plain_text(member(data, "opportunityTitle")); !title.empty()) pieces.push_back(title);
    if (auto desc = plain_text(member(synopsis, "synopsisDesc")); !desc.empty()) pieces.push_back(desc);
    if (auto elig = plain_text(member(synopsis, "applicantEligibilityDesc")); !elig.empty()) {
        pieces.push_back("Eligibility: " + elig);
    }
    if (auto ceiling = plain_text(member(synopsis, "awardCeiling")); !ceiling.empty()) {
        pieces.push_back("Award ceiling: " + ceiling);
    }
    std::string text = join(pieces, "\n");
    if (text.find('<') != std::string::npos) text = join(visible_texts(text, false), " ");
    emit(log, "Fetched full opportunity details from Grants.gov.");
    return utf8_left(text, DETAILS_MAX_CHARS);
}

// The RFP of a row from its opportunity record.
std::string rfp_text(HttpSession& session, const Json& grant, const Json& data, const LogFn& log,
                     const Json& service_hosts, std::size_t max_chars) {
    const std::vector<Attachment> attachments = rfp_attachments(data);
    if (attachments.empty()) return link_fallback(session, grant, log, max_chars);

    emit(log, "Found " + std::to_string(attachments.size()) + " funder document(s) on Grants.gov; fetching the RFP...");
    const std::string base = service_host(service_hosts, "grants_gov_attachments") + std::string(RFP_ATT_DOWNLOAD);
    std::vector<std::string> pieces;
    std::size_t total = 0;
    for (const auto& a : attachments) {
        std::string text;
        try {
            const HttpResponse reply = session.get(base + a.id, {}, request_options());
            text = trim(read_text_from_bytes(reply.body, "." + a.kind));
        } catch (const std::exception&) {
            continue;  // a failed download is skipped; the next may serve
        }
        const std::size_t length = utf8_length(text);
        if (length < RFP_MIN_CHARS) continue;
        pieces.push_back("### " + a.file_name + "\n" + text);
        total += length;
        emit(log, "Fetched funder document: " + a.file_name + " (" + with_thousands(length) + " chars).");
        if (total >= max_chars) break;
    }
    return utf8_left(join(pieces, "\n\n"), max_chars);
}

}  // namespace

std::string fetch_opportunity_details(HttpSession& session, const Json& grant, const LogFn& log,
                                      const Json& service_hosts) {
    const std::string id = _grants_opp_id(grant);
    Json data;
    if (id.empty() || !fetch_details_record(session, id, log, service_hosts, data)) return {};
    return details_text(data, log);
}

std::string fetch_funder_rfp(HttpSession& session, const Json& grant, const LogFn& log, const Json& service_hosts,
                             std::size_t max_chars) {
    const std::string id = _grants_opp_id(grant);
    if (id.empty()) return link_fallback(session, grant, log, max_chars);

    Json data;
    try {
        if (!fetch_opportunity(session, id, service_hosts, data)) return link_fallback(session, grant, log, max_chars);
    } catch (const std::exception&) {
        return link_fallback(session, grant, log, max_chars);
    }
    return rfp_text(session, grant, data, log, service_hosts, max_chars);
}

OpportunityTexts fetch_opportunity_texts(HttpSession& session, const Json& grant, const LogFn& log,
                                         const Json& service_hosts, std::size_t max_chars) {
    OpportunityTexts texts;
    const std::string id = _grants_opp_id(grant);
    Json data;
    if (id.empty() || !fetch_details_record(session, id, log, service_hosts, data)) {
        texts.rfp = link_fallback(session, grant, log, max_chars);
        return texts;
    }
    texts.details = details_text(data, log);
    texts.rfp = rfp_text(session, grant, data, log, service_hosts, max_chars);
    return texts;
}

std::string fetch_rfp_from_url(HttpSession& session, std::string_view address, const LogFn& log,
                               std::size_t max_chars) {
    std::string url = trim(address);
    if (url.empty()) return {};
    if (!starts_with_ci(url, "http://") && !starts_with_ci(url, "https://")) url = "https://" + url;

    HttpResponse reply;
    try {
        reply = session.get(url, {}, request_options());
    } catch (const std::exception& e) {
        emit(log, std::string("Could not fetch that RFP URL: ") + e.what());
        return {};
    }

    const std::string type = ascii_lower(reply.header("Content-Type"));
    const std::string key = address_key(url);
    std::string text;
    if (type.find("pdf") != std::string::npos || ends_with(key, ".pdf")) {
        text = read_text_from_bytes(reply.body, ".pdf");
    } else if (type.find("wordprocessingml") != std::string::npos || ends_with(key, ".docx")) {
        text = read_text_from_bytes(reply.body, ".docx");
    } else {
        text = reply_text(reply);
        const bool html = type.find("html") != std::string::npos || ends_with(key, ".htm") || ends_with(key, ".html") ||
                          ascii_lower(utf8_left(text, 800)).find("<html") != std::string::npos;
        if (html) text = _html_to_text(text);
    }
    text = trim(text);
    const std::size_t length = utf8_length(text);
    if (length < RFP_MIN_CHARS) {
        emit(log, "Fetched the URL but found no readable RFP text there.");
        return {};
    }
    emit(log, "Fetched the funder's RFP from the web (" + with_thousands(length) + " chars).");
    return utf8_left(text, max_chars);
}

}  // namespace mireldev
