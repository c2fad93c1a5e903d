#pragma once
// One HTTP session per search run or worker: a reused libcurl handle, so
// connections and cookies persist across its calls.
//
// CONTRACT (implemented in http_session.cpp):
//  - Default headers include "User-Agent: <USER_AGENT>" (see user_agent()).
//  - Cookies and connections persist across the calls of one session.
//  - get(url, query): query pairs are form-encoded and appended to the URL.
//  - post_json(url, body): sends the JSON body with Content-Type application/json.
//  - Redirects are followed. TLS verification always stays on.
//  - Connect and read time-outs are separate; a session may set its own.
//  - Every request also has a total deadline (session default
//    REQUEST_DEADLINE), so a server trickling bytes cannot hold it forever.
//  - Bodies larger than max_response_bytes() fail with HttpError kind too_large.
//  - A set cancel token aborts the transfer (kind cancelled) within about
//    CANCEL_CHECK_INTERVAL, also while the server is silent.
//  - A non-2xx status throws HttpError kind status with the code and the body
//    kept in the error (callers such as the model clients read it), unless
//    the request asked for `allow_error_status`, in which case the response
//    is returned as is.
//  - Only http and https are spoken, also after a redirect.
//  - A session is used by one thread at a time; it is not shared.
//  - Nothing a caller passes (URL, headers) appears in an HttpError message,
//    so a key in a header or query cannot leak into a log line.
#include "core/util/json.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mireldev {

enum class HttpErrorKind { timeout, connect_timeout, refused, dns, tls, status, too_large, cancelled, other };

class HttpError final : public std::runtime_error {
public:
    HttpError(HttpErrorKind kind, std::string message, int status = 0, std::string body = {});
    HttpErrorKind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }
    const std::string& body() const noexcept { return m_body; }
    // A short name for "unavailable (…)" lines: "HTTP 503", "timeout",
    // "connection refused", "DNS", "TLS", "response too large", "cancelled".
    std::string short_name() const;

private:
    HttpErrorKind m_kind;
    int m_status;
    std::string m_body;
};

using Headers = std::vector<std::pair<std::string, std::string>>;
using QueryParams = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse {
    int status = 0;
    std::string body;
    Headers headers;        // names as sent by the server
    std::string final_url;  // after redirects
    // First header value with this name, compared without regard to case.
    std::string header(std::string_view name) const;
};

struct RequestOptions {
    Headers headers;                               // added to (and overriding) the session defaults
    std::chrono::milliseconds connect_timeout{0};  // 0: session default
    std::chrono::milliseconds read_timeout{0};     // 0: session default
    std::chrono::milliseconds deadline{0};         // whole request; 0: session default
    bool allow_error_status = false;
    std::size_t max_response_bytes = 0;  // 0: session cap; otherwise the smaller of the two
};

class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    HttpResponse get(const std::string& url, const QueryParams& query = {}, const RequestOptions& opts = {});
    HttpResponse post_json(const std::string& url, const std::string& json_body, const RequestOptions& opts = {});
    // POST of `body` as is, with the given Content-Type.
    HttpResponse post(const std::string& url, const std::string& body, const std::string& content_type,
                      const RequestOptions& opts = {});

    void set_default_header(std::string name, std::string value);
    // Session defaults for every later request (REQUEST_TIMEOUT for both
    // unless set). The read time-out is the longest wait for the next bytes
    // once the request is on its way; it is checked about once a second.
    void set_timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds read);
    // Session default for the total time of every later request, connecting
    // included (REQUEST_DEADLINE unless set). Past it the request fails with
    // kind timeout (connect_timeout when nothing was sent yet).
    void set_deadline(std::chrono::milliseconds deadline);
    // Default DEFAULT_MAX_RESPONSE_BYTES.
    void set_max_response_bytes(std::size_t bytes);
    std::size_t max_response_bytes() const;
    // Checked before each request and every CANCEL_CHECK_INTERVAL during
    // it. Replaces every token set before.
    void set_cancel_token(std::shared_ptr<std::atomic_bool> token);
    // One more token; any token that is true cancels.
    void add_cancel_token(std::shared_ptr<std::atomic_bool> token);

    // A new session with this one's default headers, time-outs, deadline,
    // response cap and cancel tokens, but its own connections and cookies,
    // so it can run on another thread beside this one.
    std::unique_ptr<HttpSession> fork() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// How often a running request looks at its cancel tokens.
inline constexpr std::chrono::milliseconds CANCEL_CHECK_INTERVAL{50};

// Cap on one response body unless a session sets its own.
inline constexpr std::size_t DEFAULT_MAX_RESPONSE_BYTES = 16u * 1024u * 1024u;

// USER_AGENT_PREFIX + the `org_site` address from `service_hosts` (the
// document's value; anything else gives the default address) + ")".
std::string user_agent(const Json& service_hosts = Json());

// A new session with the default headers and REQUEST_TIMEOUT.
std::unique_ptr<HttpSession> new_session();
// The same, with the User-Agent built from the document's `service_hosts`.
std::unique_ptr<HttpSession> new_session(const Json& service_hosts);

// Form-encodes one value (RFC 3986 unreserved kept, space as "+").
std::string url_encode(std::string_view value);

}  // namespace mireldev
