/*
 * Runs HTTP requests over one libcurl easy handle, pumped by a multi handle so that cancel tokens
 * are seen quickly. get() and post() prepare the URL or headers and end in Impl::perform(), which
 * merges in the session's settings, points the callbacks at a Transfer on its stack, lets drive()
 * run the exchange and turns the outcome into an HttpResponse or an HttpError. The easy handle
 * keeps its options between requests: those set in the constructor hold for the session's life,
 * while perform() must set the per-request ones anew each time.
 */
#include "core/http/http_session.h"

#include "core/constants.h"
#include "core/service_hosts.h"
#include "core/util/utf8.h"

#include <algorithm>
#include <curl/curl.h>

namespace mireldev {

namespace {

bool same_name(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

using CancelTokens = std::vector<std::shared_ptr<std::atomic_bool>>;

bool any_set(const CancelTokens& tokens) {
    // A null pointer in the list counts as not set, and an empty list gives false.
    return std::any_of(tokens.begin(), tokens.end(), [](const auto& t) { return t && t->load(); });
}

// Per-request state the libcurl callbacks write into.
struct Transfer {
    std::string body;
    Headers headers;
    std::size_t cap = 0;
    // Lets perform() tell a body refused by on_body from other write errors, which carry the same
    // libcurl code.
    bool over_cap = false;
    // Borrowed from the session, which outlives the transfer.
    const CancelTokens* cancel = nullptr;
    CURL* curl = nullptr;
    std::chrono::milliseconds read_timeout{0};
    // Read time-out bookkeeping: bytes moved so far and when they last moved.
    curl_off_t moved = -1;
    // `moved` starts at -1, which no byte count equals, so the first progress call after the
    // request starts also restarts this clock.
    std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
    // A read time-out and a cancel both end as CURLE_ABORTED_BY_CALLBACK; this flag tells them
    // apart.
    bool read_timed_out = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Tested before appending, so the body never exceeds the cap: with a cap of 100 and 90 bytes
    // held, a chunk of 16 makes 106 and is refused whole, while a chunk of 10 still fits.
    if (t->body.size() + n > t->cap) {
        t->over_cap = true;
        return 0;  // makes libcurl stop with a write error
    }
    t->body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    // Each response of a redirect chain starts with its status line; only the
    // last response's headers are kept.
    if (line.rfind("HTTP/", 0) == 0) {
        t->headers.clear();
        return n;
    }
    // Splitting at the first colon keeps later colons in the value. Lines without a name, and the
    // blank line that ends the headers, are skipped but still reported as consumed, since any
    // other count would abort the transfer.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        t->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return n;
}

// Also the read time-out: libcurl's own low-speed check averages over
// several seconds and counts the uploaded body, so a POST whose answer never
// comes would wait far longer than asked.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    // Any nonzero return makes libcurl abort the transfer.
    if (t->cancel != nullptr && any_set(*t->cancel)) return 1;
    const auto now = std::chrono::steady_clock::now();
    curl_off_t started = 0;
    // Stays 0 until the connection, TLS handshake included, is ready to carry the request.
    curl_easy_getinfo(t->curl, CURLINFO_PRETRANSFER_TIME_T, &started);
    // Until the request is on its way, the connect time-out is in charge.
    if (started == 0 || dlnow + ulnow != t->moved) {
        t->moved = dlnow + ulnow;
        t->last_activity = now;
        return 0;
    }
    // Bytes in either direction restart the wait. With a time-out of 30 s and the last byte at 12
    // s, the first call later than 42 s aborts.
    if (now - t->last_activity > t->read_timeout) {
        t->read_timed_out = true;
        return 1;
    }
    return 0;
}

// Groups the libcurl codes that perform() reports as kind tls; a certificate or handshake code not
// listed here would end up as kind other.
bool is_tls_error(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT: return true;
        default: return false;
    }
}

std::string kind_text(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::timeout: return "timeout";
        case HttpErrorKind::connect_timeout: return "connect timeout";
        case HttpErrorKind::refused: return "connection refused";
        case HttpErrorKind::dns: return "DNS";
        case HttpErrorKind::tls: return "TLS";
        case HttpErrorKind::status: return "HTTP";
        case HttpErrorKind::too_large: return "response too large";
        case HttpErrorKind::cancelled: return "cancelled";
        case HttpErrorKind::other: return "network error";
    }
    return "network error";
}

}  // namespace

HttpError::HttpError(HttpErrorKind kind, std::string message, int status, std::string body)
    : std::runtime_error(std::move(message)), m_kind(kind), m_status(status), m_body(std::move(body)) {}

std::string HttpError::short_name() const {
    // Built from the number, so a 503 reads "HTTP 503"; the other kinds have a fixed text.
    if (m_kind == HttpErrorKind::status) return "HTTP " + std::to_string(m_status);
    return kind_text(m_kind);
}

std::string HttpResponse::header(std::string_view name) const {
    // The first match wins. A missing header and one with an empty value both give an empty
    // string.
    for (const auto& [k, v] : headers) {
        if (same_name(k, name)) return v;
    }
    return {};
}

namespace {

// Runs one transfer of `easy` through `multi`, waking at least every
// CANCEL_CHECK_INTERVAL. curl_easy_perform would sleep up to a second on a
// silent connection before the progress callback sees a cancel token; this
// loop sees it within the interval. Cancelled here is reported as
// CURLE_ABORTED_BY_CALLBACK, like a cancel seen by the progress callback.
CURLcode drive(CURLM* multi, CURL* easy, const CancelTokens& cancel) {
    // Nothing is attached when this fails, so returning without the removal below is right.
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        // Finished transfers are collected before the tokens are looked at, so a request that
        // completes in the same round as a cancel still returns its own result.
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                result = msg->data.result;
                done = true;
            }
        }
        if (done) break;
        if (running == 0) {  // finished without a result: never seen, but never loop on it
            result = CURLE_FAILED_INIT;
            break;
        }
        if (any_set(cancel)) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Wakes early on socket activity; the time-out only bounds how long a silent connection
        // can delay the next look at the tokens.
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(CANCEL_CHECK_INTERVAL.count()), nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // Each way out of the loop passes here. The easy handle must be detached before the next
    // request can add it again, and removing it in mid-transfer is what stops a cancelled one.
    curl_multi_remove_handle(multi, easy);
    return result;
}

}  // namespace

struct HttpSession::Impl {
    // The multi handle only drives this session's one easy handle; it also
    // keeps the connections for reuse between requests.
    CURLM* multi = nullptr;
    CURL* curl = nullptr;
    Headers defaults;
    std::chrono::milliseconds connect_timeout{REQUEST_TIMEOUT};
    std::chrono::milliseconds read_timeout{REQUEST_TIMEOUT};
    std::chrono::milliseconds deadline{REQUEST_DEADLINE};
    std::size_t max_bytes = DEFAULT_MAX_RESPONSE_BYTES;
    CancelTokens cancel;

    // A null `post_body` means GET; a pointer to an empty string still sends a POST.
    HttpResponse perform(const std::string& url, const std::string* post_body, const RequestOptions& opts);
};

HttpSession::HttpSession() : m_impl(std::make_unique<Impl>()) {
    m_impl->multi = curl_multi_init();
    CURL* c = m_impl->multi != nullptr ? curl_easy_init() : nullptr;
    if (c == nullptr) {
        // The destructor does not run when a constructor throws, and Impl does not release its
        // handles, so the multi handle is freed by hand.
        if (m_impl->multi != nullptr) curl_multi_cleanup(m_impl->multi);
        throw HttpError(HttpErrorKind::other, "network error: the HTTP client could not start");
    }
    m_impl->curl = c;
    // Keeps libcurl from using signals for its time-outs, which matters when sessions run on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The peer check validates the certificate chain; the value 2 below also requires the
    // certificate to match the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // cookie engine on, in memory only
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
    // Progress reporting is off by default in libcurl, and on_progress would then never be called:
    // the read time-out depends on this line.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

HttpSession::~HttpSession() {
    if (!m_impl) return;
    // The easy handle goes first; drive() has already detached it from the multi handle.
    if (m_impl->curl) curl_easy_cleanup(m_impl->curl);
    if (m_impl->multi) curl_multi_cleanup(m_impl->multi);
}

HttpResponse HttpSession::Impl::perform(const std::string& url, const std::string* post_body,
                                        const RequestOptions& opts) {
    // A token that is already set ends the request before any connection is made.
    if (any_set(cancel)) throw HttpError(HttpErrorKind::cancelled, "cancelled");

    // Session defaults first; a request header of the same name replaces one.
    Headers merged = defaults;
    // Names compare without regard to case, so a request's "accept" displaces a default "Accept".
    // When the request itself repeats a name, its last value wins.
    for (const auto& header : opts.headers) {
        std::erase_if(merged, [&](const auto& h) { return same_name(h.first, header.first); });
        merged.push_back(header);
    }
    // Without this libcurl waits for a "100 Continue" on larger bodies.
    if (post_body &&
        std::none_of(merged.begin(), merged.end(), [](const auto& h) { return same_name(h.first, "Expect"); }))
        merged.emplace_back("Expect", "");
    curl_slist* list = nullptr;
    // An empty "X-Test" becomes "X-Test;" and is sent empty, while the empty Expect added above
    // becomes "Expect: ", the form that makes libcurl drop its own header.
    for (const auto& [name, value] : merged) {
        // "Name;" is libcurl's way to send a header with an empty value;
        // "Name:" would remove it.
        const std::string line = value.empty() && !same_name(name, "Expect") ? name + ";" : name + ": " + value;
        // libcurl copies the line, so the local string may go. A null result leaves the old list
        // intact, hence the separate `next`: the list can still be freed.
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) {
            curl_slist_free_all(list);
            throw HttpError(HttpErrorKind::other, "network error: out of memory");
        }
        list = next;
    }

    // The handle keeps this object's address, so it must stay in place until drive() returns; the
    // next request points the handle at its own.
    Transfer t;
    // A request can lower the session's cap but not raise it: with 16 MB for the session, asking
    // for 1 MB gives 1 MB, and asking for 64 MB gives 16 MB.
    t.cap = opts.max_response_bytes > 0 ? std::min(opts.max_response_bytes, max_bytes) : max_bytes;
    t.cancel = &cancel;
    const auto connect = opts.connect_timeout.count() > 0 ? opts.connect_timeout : connect_timeout;
    t.read_timeout = opts.read_timeout.count() > 0 ? opts.read_timeout : read_timeout;
    t.curl = curl;

    CURL* c = curl;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    const auto total = opts.deadline.count() > 0 ? opts.deadline : deadline;
    // libcurl reads 0 as no limit, so a session deadline of 0 switches the total limit off.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total.count()));
    // Lets libcurl refuse a body whose announced length is over the cap; on_body counts what
    // really arrives, for answers that announce none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (post_body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // An explicit size keeps zero bytes inside the body from ending it early.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
        // libcurl does not copy this data, so the caller's string must stay unchanged until
        // drive() returns.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, post_body->data());
    } else {
        // Needed after a POST on the same handle, which would otherwise keep its method.
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = drive(multi, c, cancel);
    // The handle must let go of the list before it is freed, or it would keep a dangling pointer.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);

    if (code != CURLE_OK) {
        HttpErrorKind kind = HttpErrorKind::other;
        if (code == CURLE_COULDNT_CONNECT) {
            kind = HttpErrorKind::refused;
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            long sent = 0;
            // Tells the two time-outs apart: with no request byte sent, the time went into
            // connecting.
            curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &sent);
            kind = sent == 0 ? HttpErrorKind::connect_timeout : HttpErrorKind::timeout;
        } else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) {
            kind = HttpErrorKind::dns;
        } else if (is_tls_error(code)) {
            kind = HttpErrorKind::tls;
        } else if (code == CURLE_FILESIZE_EXCEEDED || (code == CURLE_WRITE_ERROR && t.over_cap)) {
            kind = HttpErrorKind::too_large;
        } else if (code == CURLE_ABORTED_BY_CALLBACK) {
            // Reached both from on_progress and from a cancel seen in drive(); only the former
            // sets the flag.
            kind = t.read_timed_out ? HttpErrorKind::timeout : HttpErrorKind::cancelled;
        }
        // libcurl's generic text for the code: it names no host, query or
        // header, so it is safe to keep for diagnosis.
        std::string message = kind_text(kind);
        if (kind == HttpErrorKind::other) message += std::string(": ") + curl_easy_strerror(code);
        throw HttpError(kind, std::move(message));
    }

    HttpResponse r;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.status = static_cast<int>(status);
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    // The string belongs to the handle, so it is copied here.
    if (effective) r.final_url = effective;
    r.body = std::move(t.body);
    r.headers = std::move(t.headers);
    // Judged after redirects, on the last response. The error carries the status and body; the
    // headers and final URL are dropped.
    if ((r.status < 200 || r.status > 299) && !opts.allow_error_status) {
        throw HttpError(HttpErrorKind::status, "HTTP " + std::to_string(r.status), r.status, std::move(r.body));
    }
    return r;
}

HttpResponse HttpSession::get(const std::string& url, const QueryParams& query, const RequestOptions& opts) {
    std::string full = url;
    // A URL that already has a query is extended: "/s?x=1" with the pair q, "b c" becomes
    // "/s?x=1&q=b+c". With no pairs the URL stays as it is.
    char sep = full.find('?') == std::string::npos ? '?' : '&';
    for (const auto& [k, v] : query) {
        full += sep;
        full += url_encode(k);
        full += '=';
        full += url_encode(v);
        sep = '&';
    }
    return m_impl->perform(full, nullptr, opts);
}

HttpResponse HttpSession::post_json(const std::string& url, const std::string& json_body, const RequestOptions& opts) {
    return post(url, json_body, "application/json", opts);
}

HttpResponse HttpSession::post(const std::string& url, const std::string& body, const std::string& content_type,
                               const RequestOptions& opts) {
    RequestOptions with_type = opts;
    const bool has_type = std::any_of(opts.headers.begin(), opts.headers.end(),
                                      [](const auto& h) { return same_name(h.first, "Content-Type"); });
    // A Content-Type among the request's headers beats the argument. Otherwise the argument is
    // added as a request header, so in perform() it also replaces a session default.
    if (!has_type) with_type.headers.insert(with_type.headers.begin(), {"Content-Type", content_type});
    return m_impl->perform(url, &body, with_type);
}

void HttpSession::set_default_header(std::string name, std::string value) {
    // Removing the old entry first keeps one value per name, whatever its case.
    std::erase_if(m_impl->defaults, [&](const auto& h) { return same_name(h.first, name); });
    m_impl->defaults.emplace_back(std::move(name), std::move(value));
}

void HttpSession::set_timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read) {
    m_impl->connect_timeout = connect;
    m_impl->read_timeout = read;
}

void HttpSession::set_deadline(std::chrono::milliseconds deadline) { m_impl->deadline = deadline; }

void HttpSession::set_max_response_bytes(std::size_t bytes) { m_impl->max_bytes = bytes; }

std::size_t HttpSession::max_response_bytes() const { return m_impl->max_bytes; }

void HttpSession::set_cancel_token(std::shared_ptr<std::atomic_bool> token) {
    // A null token just clears the list, which turns cancelling off.
    m_impl->cancel.clear();
    if (token) m_impl->cancel.push_back(std::move(token));
}

void HttpSession::add_cancel_token(std::shared_ptr<std::atomic_bool> token) {
    if (token) m_impl->cancel.push_back(std::move(token));
}

std::unique_ptr<HttpSession> HttpSession::fork() const {
    // Each setting is copied by hand, so a field added to Impl needs a line here too. The token
    // pointers are shared: setting one flag cancels requests in both sessions.
    auto copy = std::make_unique<HttpSession>();
    copy->m_impl->defaults = m_impl->defaults;
    copy->m_impl->connect_timeout = m_impl->connect_timeout;
    copy->m_impl->read_timeout = m_impl->read_timeout;
    copy->m_impl->deadline = m_impl->deadline;
    copy->m_impl->max_bytes = m_impl->max_bytes;
    copy->m_impl->cancel = m_impl->cancel;
    return copy;
}

std::string user_agent(const Json& service_hosts) {
    return std::string(USER_AGENT_PREFIX) + service_host(service_hosts, "org_site") + ")";
}

std::unique_ptr<HttpSession> new_session() { return new_session(Json()); }

std::unique_ptr<HttpSession> new_session(const Json& service_hosts) {
    auto session = std::make_unique<HttpSession>();
    session->set_default_header("User-Agent", user_agent(service_hosts));
    return session;
}

std::string url_encode(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Room for the worst case, where each byte becomes three characters.
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        // Plain char may be signed, and a byte above 0x7F would then give a negative index into
        // `hex`.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            // Works byte by byte, so a multi-byte UTF-8 character gives several escapes: the bytes
            // C3 A9 become "%C3%A9". A literal "+" becomes "%2B" and cannot be mistaken for a
            // space.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace mireldev
