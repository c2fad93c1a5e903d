#include "core/constants.h"
#include "core/service_hosts.h"
#include "core/sources/source_replies.h"
#include "core/sources/source_support.h"
#include "core/sources/sources.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <gumbo.h>
#include <unordered_set>
#include <vector>

namespace mireldev {

using namespace source_detail;

namespace {

constexpr std::string_view PREFIX = "GrantWatch";
constexpr std::size_t MAX_TITLE = 120;
constexpr std::size_t MIN_HEADING_CHARS = 10;  // shorter headings are section labels
// The HTML parser's work grows with the square of the nesting depth, so a
// page nested absurdly deep (or with absurdly many elements) is parsed only
// up to the tag that passes these bounds. Real listing pages stay far below.
constexpr std::size_t MAX_HTML_DEPTH = 256;
constexpr std::size_t MAX_HTML_ELEMENTS = 200000;

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold children, or whose end tag is implied by the next
// sibling: they do not deepen the tree.
bool adds_no_depth(std::string_view name) {
    return one_of(name, {"area", "base",   "br",       "col",     "embed", "hr",     "img",   "input", "link",
                         "meta", "param",  "source",   "track",   "wbr",   "keygen", "p",     "li",    "dt",
                         "dd",   "option", "optgroup", "tr",      "td",    "th",     "thead", "tbody", "tfoot",
                         "rt",   "rp",     "colgroup", "caption", "html",  "head",   "body"});
}

// Inline formatting elements. A parser reopens those left unclosed after
// every misnested end tag, which a hostile page can use to build an ever
// deeper tree from a flat-looking text. They only style text, so dropping
// their tags leaves every heading's text as it was.
bool is_formatting(std::string_view name) {
    return one_of(name,
                  {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

bool is_heading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// Elements whose content is raw text up to their own end tag.
bool is_raw_text(std::string_view name) {
    return one_of(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
}

// Position of "</name" (any letter case) at or after `from`, or npos.
std::size_t find_end_tag(std::string_view html, std::string_view name, std::size_t from) {
    for (std::size_t at = html.find("</", from); at != std::string_view::npos; at = html.find("</", at + 2)) {
        if (ascii_lower(html.substr(at + 2, name.size())) == name) return at;
    }
    return std::string_view::npos;
}

// `html` without formatting tags, cut before the first tag at which the
// estimated nesting depth or the element count passes its bound. The
// estimate follows start and end tags roughly the way a browser does; it
// need not be exact, only never far too low.
std::string tame_html(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;  // html[0, copied) is settled in `out`
    std::vector<std::string> open;
    std::size_t elements = 0;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        const std::size_t tag_start = i;
        if (html.substr(i, 4) == "<!--") {
            const auto end = html.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        if (i + 1 < html.size() && (html[i + 1] == '!' || html[i + 1] == '?')) {
            const auto end = html.find('>', i);
            if (end == std::string_view::npos) break;
            i = end + 1;
            continue;
        }
        const bool closing = i + 1 < html.size() && html[i + 1] == '/';
        std::size_t p = i + (closing ? 2 : 1);
        std::string name;
        while (p < html.size() && is_name_char(html[p])) name += html[p++];
        if (name.empty()) {
            i = i + 1;
            continue;
        }
        name = ascii_lower(name);
        // Find the tag's end, skipping quoted attribute values. As in the
        // HTML tokenizer, a quote opens a value only right after "=".
        char quote = 0;
        char last = 0;  // last character outside quotes that is not a blank
        while (p < html.size() && (quote != 0 || html[p] != '>')) {
            const char c = html[p];
            if (quote != 0) {
                if (c == quote) {
                    quote = 0;
                    last = c;
                }
            } else if ((c == '"' || c == '\'') && last == '=') {
                quote = c;
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') {
                last = c;
            }
            ++p;
        }
        if (p >= html.size()) break;
        const bool self_closing = html[p - 1] == '/';
        i = p + 1;
        if (is_formatting(name)) {
            out.append(html.substr(copied, tag_start - copied));
            copied = i;
            continue;
        }
        if (closing) {
            const auto it = std::find(open.rbegin(), open.rend(), name);
            if (it != open.rend()) open.erase(std::next(it).base(), open.end());
            continue;
        }
        if (++elements > MAX_HTML_ELEMENTS) {
            out.append(html.substr(copied, tag_start - copied));
            return out;
        }
        if (is_raw_text(name)) {
            const auto end = find_end_tag(html, name, i);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        const bool foreign =
            std::any_of(open.begin(), open.end(), [](const std::string& n) { return n == "svg" || n == "math"; });
        if (adds_no_depth(name) || (self_closing && foreign)) continue;
        // A heading start tag closes a heading left open.
        if (is_heading(name) && !open.empty() && is_heading(open.back())) open.pop_back();
        open.push_back(std::move(name));
        if (open.size() > MAX_HTML_DEPTH) {
            out.append(html.substr(copied, tag_start - copied));
            return out;
        }
    }
    out.append(html.substr(copied));
    return out;
}

void append_text(const GumboNode* root, std::string& out) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA: out += node->v.text.text; break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboVector& children = node->v.element.children;
                for (unsigned k = children.length; k > 0; --k) {
                    stack.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
                }
                break;
            }
            default: break;
        }
    }
}

// The text of every level-3 and level-4 heading, in document order.
template <typename OnHeading>
void walk_headings(const GumboNode* root, OnHeading&& on_heading) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE && node->type != GUMBO_NODE_DOCUMENT)
            continue;
        if (node->type != GUMBO_NODE_DOCUMENT &&
            (node->v.element.tag == GUMBO_TAG_H3 || node->v.element.tag == GUMBO_TAG_H4)) {
            std::string text;
            append_text(node, text);
            if (!on_heading(text)) return;
        }
        const GumboVector& children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned k = children.length; k > 0; --k) {
            stack.push_back(static_cast<const GumboNode*>(children.data[k - 1]));
        }
    }
}

struct GumboDoc {
    explicit GumboDoc(std::string_view html)
        : output(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size())) {}
    ~GumboDoc() {
        if (output) gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    GumboDoc(const GumboDoc&) = delete;
    GumboDoc& operator=(const GumboDoc&) = delete;
    GumboOutput* output;
};

}  // namespace

GrantRows grantwatch_reply_rows(std::string_view reply, const std::string& link, const LogFn& log) {
    GrantRows rows;
    const std::string html = tame_html(reply);
    const GumboDoc doc(html);
    if (doc.output != nullptr) {
        std::unordered_set<std::string> taken;
        walk_headings(doc.output->document, [&](const std::string& raw) {
            const std::string text = trim_text(raw);
            if (utf8_length(text) > MIN_HEADING_CHARS && taken.insert(text).second) {
                rows.push_back(make_row("GrantWatch", utf8_left(text, MAX_TITLE), "", "Verify", "", link,
                                        "Scraped listing - open link to confirm"));
            }
            return rows.size() < MAX_PER_SOURCE;
        });
    }
    if (rows.empty()) {
        emit(log, "GrantWatch: no listings parsed (may block scraping).");
    } else {
        emit(log, "GrantWatch: " + std::to_string(rows.size()) + " listing(s).");
    }
    return rows;
}

GrantRows src_grantwatch(HttpSession& session, std::string_view query, const LogFn& log, const Json& service_hosts) {
    GrantRows rows;
    const std::string page = service_host(service_hosts, "grantwatch") + "/grant-search";
    const std::string link = page + "?search=" + url_encode(query);

    HttpResponse response;
    try {
        response = session.get(page, {{"search", std::string(query)}}, request_options());
    } catch (const HttpError& e) {
        log_transport_failure(log, PREFIX, e);
        return rows;
    }

    return grantwatch_reply_rows(response.body, link, log);
}

}  // namespace mireldev
