/*
 * Exercises the HTTP session client over real loopback sockets, from request building and
 * redirects to time-outs, size caps, cancellation, cookies and forking. Most tests register canned
 * replies on a LoopbackServer, send through a session from new_session(), then check the response
 * or thrown HttpError and often the request the server recorded. Where a canned reply cannot
 * produce the condition, a test uses a port that refuses connections, a raw listening socket or
 * its own httplib server. Servers and sessions are locals, so no state passes from one test to the
 * next, but order within a test matters: settings go in before the request they affect.
 */
#include "core/http/http_session.h"

#include "core/constants.h"
#include "loopback_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace mireldev;
using testsupport::LoopbackServer;
using testsupport::Reply;

namespace {

// Leaves the other Reply fields at their defaults; tests set headers, delay, stall or trickle on
// the returned value before they register it.
Reply text_reply(int status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Runs `call` and returns the HttpError it throws; fails the test when it
// does not throw one.
template <typename F>
HttpError expect_http_error(F&& call) {
    try {
        call();
    } catch (const HttpError& e) {
        return e;
    }
    // ADD_FAILURE records the failure and carries on, whereas FAIL() cannot be used in a function
    // that returns a value. The placeholder below has the kind the redirect-scheme test expects,
    // so there the recorded failure is the one sign that nothing was thrown.
    ADD_FAILURE() << "no HttpError thrown";
    return HttpError(HttpErrorKind::other, "none");
}

}  // namespace

TEST(HttpSession, SendsUserAgentAndHeadersWithRequestOverrides) {
    LoopbackServer server;
    server.route("GET", "/h", text_reply(200, "ok"));

    auto plain = new_session();
    plain->get(server.base_url() + "/h");
    EXPECT_EQ(server.last_request().header("User-Agent"), std::string(USER_AGENT));

    const Json hosts = {{"org_site", "https://mirror.example.org/"}};
    auto session = new_session(hosts);
    session->set_default_header("X-Team", "grants");
    session->set_default_header("x-team", "fund-dev");  // same name, any case: replaced
    RequestOptions opts;
    // Per-request headers win over session defaults. X-Team holds "fund-dev" by now, and the
    // server must see a single X-Team with "override", not both values.
    opts.headers = {{"Accept", "application/json"}, {"X-Team", "override"}};
    session->get(server.base_url() + "/h", {}, opts);
    const auto req = server.last_request();
    EXPECT_EQ(req.header("User-Agent"),
              "Mozilla/5.0 (compatible; CorvellGrantFinder/7.0; +https://mirror.example.org)");
    EXPECT_EQ(req.header("Accept"), "application/json");
    EXPECT_EQ(req.header("X-Team"), "override");
    EXPECT_EQ(req.headers.count("X-Team"), 1u);

    // With no org_site, or with one that is not a string, the standard agent is used and nothing
    // is thrown.
    EXPECT_EQ(user_agent(Json()), std::string(USER_AGENT));
    EXPECT_EQ(user_agent(Json{{"org_site", 42}}), std::string(USER_AGENT));
}

TEST(HttpSession, PostsJsonAndReturnsBodyAndHeaders) {
    LoopbackServer server;
    Reply reply = text_reply(200, R"({"ok":true})");
    reply.headers = {{"X-Request-Id", "abc-1"}};
    server.route("POST", "/api/search", reply);

    auto session = new_session();
    // Over 1 KiB, so libcurl would otherwise wait for "100 Continue".
    const std::string body = R"({"keyword":")" + std::string(4000, 'x') + R"("})";
    const HttpResponse r = session->post_json(server.base_url() + "/api/search", body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"ok":true})");
    // Response header lookup ignores case: the reply was set up with "X-Request-Id". A missing
    // header gives an empty string, not an error.
    EXPECT_EQ(r.header("x-request-id"), "abc-1");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("absent"), "");

    const auto req = server.last_request();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body, body);
    // No RequestOptions are passed, so post_json itself has to supply the JSON content type.
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.header("Expect"), "");
}

TEST(HttpSession, GetEncodesQueryValues) {
    LoopbackServer server;
    server.route("GET", "/search", text_reply(200, "[]"));
    auto session = new_session();
    // The q value holds characters that would break a raw query: "&" would start a new pair, "%"
    // would start an escape. The server decodes before the comparison, so this checks the round
    // trip; the exact encoded form is pinned in the url_encode test.
    const QueryParams q = {{"q", "food & shelter = 100% café"}, {"page", "2"}, {"empty", ""}};
    session->get(server.base_url() + "/search", q);
    auto req = server.last_request();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, "/search");
    EXPECT_EQ(req.param("q"), "food & shelter = 100% café");
    EXPECT_EQ(req.param("page"), "2");
    // A pair with an empty value is still sent, so the key must be present.
    EXPECT_EQ(req.params.count("empty"), 1u);

    // A URL that already carries a query gets the pairs appended with "&".
    session->get(server.base_url() + "/search?fixed=1", {{"more", "a b"}});
    req = server.last_request();
    EXPECT_EQ(req.param("fixed"), "1");
    EXPECT_EQ(req.param("more"), "a b");
}

TEST(HttpSession, UrlEncodeKeepsUnreservedAndUsesPlusForBlanks) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A blank becomes "+", so a literal "+" has to become %2B or the two could not be told apart.
    // Other text is escaped byte by byte: the two UTF-8 bytes of "é" give %C3%A9. The last input
    // passes its length of 5 because building the string from the literal alone would stop at the
    // NUL and lose "\0x".
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"food pantry", "food+pantry"},
        {"a+b&c=d/e?f#g%", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {std::string("nul\0x", 5), "nul%00x"},
    };
    for (const auto& c : cases) EXPECT_EQ(url_encode(c.in), c.out) << c.in;
}

TEST(HttpSession, FollowsRedirectsAndReportsFinalAddress) {
    LoopbackServer server;
    Reply hop;
    hop.redirect_to = "/landing";
    server.route("GET", "/start", hop);
    Reply landing = text_reply(200, "arrived");
    landing.headers = {{"X-Hop", "final"}};
    server.route("GET", "/landing", landing);

    auto session = new_session();
    const HttpResponse r = session->get(server.base_url() + "/start");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "arrived");
    // The hop names just a path, yet final_url is expected as the full address of the page that
    // answered.
    EXPECT_EQ(r.final_url, server.base_url() + "/landing");
    EXPECT_EQ(r.header("X-Hop"), "final");
    EXPECT_EQ(r.header("Location"), "");  // headers of the redirect itself are dropped
}

TEST(HttpSession, RefusesRedirectToOtherSchemes) {
    LoopbackServer server;
    Reply hop;
    // Following this would turn a web request into a read of a local file. The refusal must
    // surface as an error, not as the redirect response itself.
    hop.redirect_to = "file:///etc/passwd";
    server.route("GET", "/start", hop);
    auto session = new_session();
    const HttpError e = expect_http_error([&] { session->get(server.base_url() + "/start"); });
    EXPECT_EQ(e.kind(), HttpErrorKind::other);
}

TEST(HttpSession, ErrorStatusThrowsWithBodyUnlessAllowed) {
    LoopbackServer server;
    struct Case {
        int status;
        std::string body;
        std::string short_name;
    };
    const Case cases[] = {
        {404, R"({"error":"not here"})", "HTTP 404"},
        {500, "<html>oops</html>", "HTTP 500"},
        {503, "", "HTTP 503"},
    };
    auto session = new_session();
    for (const auto& c : cases) {
        // Registering "/s" again on each pass has to replace the earlier reply. The session is
        // shared across the cases, so this also shows that it still works after a thrown status
        // error.
        server.route("GET", "/s", text_reply(c.status, c.body));
        const HttpError e = expect_http_error([&] { session->get(server.base_url() + "/s"); });
        EXPECT_EQ(e.kind(), HttpErrorKind::status);
        EXPECT_EQ(e.status(), c.status);
        EXPECT_EQ(e.body(), c.body);
        EXPECT_EQ(e.short_name(), c.short_name);

        // With this flag the same reply comes back as an ordinary response, with status and body
        // intact.
        RequestOptions allow;
        allow.allow_error_status = true;
        const HttpResponse r = session->get(server.base_url() + "/s", {}, allow);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST(HttpSession, RefusedPortIsRefused) {
    auto session = new_session();
    // The connection fails before any HTTP is exchanged, and must be reported as refused rather
    // than as a time-out or a generic error.
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::refused_port()) + "/x";
    const HttpError e = expect_http_error([&] { session->get(url); });
    EXPECT_EQ(e.kind(), HttpErrorKind::refused);
    EXPECT_EQ(e.short_name(), "connection refused");
}

TEST(HttpSession, SlowAnswerIsReadTimeout) {
    LoopbackServer server;
    Reply slow = text_reply(200, "late");
    slow.delay = std::chrono::milliseconds(6000);
    server.route("GET", "/slow", slow);
    auto session = new_session();
    // The first value limits connecting, the second each wait for data. The reply comes after 6000
    // ms, so the 1000 ms read limit expires first.
    session->set_timeouts(std::chrono::milliseconds(2000), std::chrono::milliseconds(1000));
    const HttpError e = expect_http_error([&] { session->get(server.base_url() + "/slow"); });
    EXPECT_EQ(e.kind(), HttpErrorKind::timeout);
    EXPECT_EQ(e.short_name(), "timeout");
    server.stop();
}

TEST(HttpSession, StalledBodyIsReadTimeout) {
    LoopbackServer server;
    Reply stall = text_reply(200, std::string(64, 'a'));
    // The same 1000 ms read limit must also end a reply that stalls, with the same error kind as a
    // late one.
    stall.stall = true;
    server.route("GET", "/stall", stall);
    auto session = new_session();
    session->set_timeouts(std::chrono::milliseconds(2000), std::chrono::milliseconds(1000));
    const HttpError e = expect_http_error([&] { session->get(server.base_url() + "/stall"); });
    EXPECT_EQ(e.kind(), HttpErrorKind::timeout);
    server.stop();
}

// One byte every 300 ms never trips the per-wait read time-out; the total
// deadline, from the session or from the request, ends the request.
TEST(HttpSession, TricklingBodyEndsAtTheDeadline) {
    LoopbackServer server;
    // 200 bytes at 300 ms each would take about 60 s, while every gap stays below the 1000 ms read
    // time-out. A 1500 ms deadline ends the transfer after roughly five bytes.
    Reply trickle = text_reply(200, std::string(200, 't'));
    trickle.trickle = std::chrono::milliseconds(300);
    server.route("GET", "/trickle", trickle);
    const struct {
        const char* name;
        std::chrono::milliseconds session_deadline;
        std::chrono::milliseconds request_deadline;
    } cases[] = {{"session deadline", std::chrono::milliseconds(1500), std::chrono::milliseconds(0)},
                 {"request deadline", std::chrono::milliseconds(0), std::chrono::milliseconds(1500)}};
    for (const auto& c : cases) {
        auto session = new_session();
        session->set_timeouts(std::chrono::milliseconds(2000), std::chrono::milliseconds(1000));
        if (c.session_deadline.count() > 0) session->set_deadline(c.session_deadline);
        RequestOptions opts;
        // Zero means no deadline of the request's own. In the first case the session's 1500 ms
        // must still apply, so a zero here must not switch it off.
        opts.deadline = c.request_deadline;
        const auto start = std::chrono::steady_clock::now();
        const HttpError e = expect_http_error([&] { session->get(server.base_url() + "/trickle", {}, opts); });
        EXPECT_EQ(e.kind(), HttpErrorKind::timeout) << c.name;
        // The wide margin tolerates slow machines yet stays far below the 60 s a full body would
        // need.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    }
    server.stop();
}

TEST(HttpSession, UnansweredConnectIsConnectTimeout) {
    // A listening socket that never accepts: once its small queue is full,
    // the kernel drops further handshakes and the connect attempt hangs.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialising leaves the port at 0, so the kernel picks a free one at bind; getsockname
    // then reads it back for the connects and the URL below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so connect returns at once even when the queue is full; a blocking socket
        // could hang the test here. The descriptors stay open until the end so that the queue
        // stays full.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    // Gives the kernel time to queue the filler connections before the session tries to connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    auto session = new_session();
    // The connect limit is the short one here, with the read limit ten times longer, so the error
    // can be pinned on connecting.
    session->set_timeouts(std::chrono::milliseconds(500), std::chrono::milliseconds(5000));
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";
    const HttpError e = expect_http_error([&] { session->get(url); });
    EXPECT_EQ(e.kind(), HttpErrorKind::connect_timeout);
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

TEST(HttpSession, ResponseOverCapIsTooLarge) {
    LoopbackServer server;
    server.route("GET", "/big", text_reply(200, std::string(5000, 'x')));
    server.route("GET", "/fits", text_reply(200, std::string(1000, 'y')));
    auto session = new_session();
    // The cap is inclusive: a body of exactly 1000 bytes passes, and the 5000-byte one is refused.
    session->set_max_response_bytes(1000);
    EXPECT_EQ(session->max_response_bytes(), 1000u);
    EXPECT_EQ(session->get(server.base_url() + "/fits").body.size(), 1000u);
    const HttpError e = expect_http_error([&] { session->get(server.base_url() + "/big"); });
    EXPECT_EQ(e.kind(), HttpErrorKind::too_large);
    EXPECT_EQ(e.short_name(), "response too large");
    // The session stays usable after an aborted transfer.
    EXPECT_EQ(session->get(server.base_url() + "/fits").status, 200);
    // A request may only lower the cap.
    RequestOptions smaller;
    // One byte below the size of "/fits", so a body that the session cap admits is now refused.
    smaller.max_response_bytes = 999;
    EXPECT_EQ(expect_http_error([&] { session->get(server.base_url() + "/fits", {}, smaller); }).kind(),
              HttpErrorKind::too_large);
    RequestOptions larger;
    // 10000 would admit the 5000-byte body, but the session's 1000 stays in force.
    larger.max_response_bytes = 10000;
    EXPECT_EQ(expect_http_error([&] { session->get(server.base_url() + "/big", {}, larger); }).kind(),
              HttpErrorKind::too_large);
}

TEST(HttpSession, EndlessChunkedBodyStopsAtCap) {
    // No Content-Length: only the running count can stop this server.
    httplib::Server endless;
    // Atomic because the test thread sets it while the provider reads it on a server thread. The
    // lambdas hold it by reference, so the server thread must be joined before it goes out of
    // scope.
    std::atomic_bool stop{false};
    endless.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            const std::string chunk(64 * 1024, 'z');
            // Returning false ends the stream, either on request or once the client has hung up.
            // Sixteen 64 KiB chunks reach the 1 MiB cap exactly, and the data after them goes over
            // it.
            return !stop && sink.write(chunk.data(), chunk.size());
        });
    });
    // Binding before the thread starts makes the port known here; the wait below keeps the request
    // from going out before the server is running.
    const int port = endless.bind_to_any_port("127.0.0.1");
    std::thread th([&] { endless.listen_after_bind(); });
    while (!endless.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto session = new_session();
    session->set_max_response_bytes(1024 * 1024);
    const HttpError e =
        expect_http_error([&] { session->get("http://127.0.0.1:" + std::to_string(port) + "/endless"); });
    EXPECT_EQ(e.kind(), HttpErrorKind::too_large);
    // Set before stopping, so that a provider still writing gives up and the server thread can
    // finish for the join.
    stop = true;
    endless.stop();
    th.join();
}

TEST(HttpSession, CancelTokenStopsBeforeAndDuringTransfer) {
    LoopbackServer server;
    Reply slow = text_reply(200, "late");
    slow.delay = std::chrono::milliseconds(10000);
    server.route("GET", "/slow", slow);
    server.route("GET", "/quick", text_reply(200, "ok"));

    // The token is already set, so the request must end before anything reaches the server, as the
    // zero request count confirms.
    auto token = std::make_shared<std::atomic_bool>(true);
    auto session = new_session();
    session->set_cancel_token(token);
    HttpError e = expect_http_error([&] { session->get(server.base_url() + "/quick"); });
    EXPECT_EQ(e.kind(), HttpErrorKind::cancelled);
    EXPECT_EQ(server.request_count(), 0u);

    *token = false;
    // Sets the token 300 ms into a reply that takes 10 s, so the session has to notice it while no
    // data is arriving. Clearing the token above is enough to make the same session usable again.
    std::thread canceller([token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        *token = true;
    });
    e = expect_http_error([&] { session->get(server.base_url() + "/slow"); });
    canceller.join();
    EXPECT_EQ(e.kind(), HttpErrorKind::cancelled);
    EXPECT_EQ(e.short_name(), "cancelled");
    server.stop();
}

TEST(HttpSession, CookiesPersistWithinSessionOnly) {
    LoopbackServer server;
    Reply set = text_reply(200, "set");
    set.headers = {{"Set-Cookie", "sid=abc123; Path=/"}};
    server.route("GET", "/login", set);
    server.route("GET", "/next", text_reply(200, "next"));

    auto session = new_session();
    session->get(server.base_url() + "/login");
    session->get(server.base_url() + "/next");
    // Just the name and value go back to the server; the Path attribute stays with the client.
    EXPECT_EQ(server.last_request().header("Cookie"), "sid=abc123");

    auto other = new_session();
    other->get(server.base_url() + "/next");
    EXPECT_EQ(server.last_request().header("Cookie"), "");
}

// A fork carries the settings that matter to every request (headers,
// time-outs, cap, cancel tokens) but keeps its own cookies; a token added to
// the fork cancels only the fork.
TEST(HttpSession, ForkCarriesSettingsButNotCookies) {
    LoopbackServer server;
    Reply set = text_reply(200, "set");
    set.headers = {{"Set-Cookie", "sid=abc123; Path=/"}};
    server.route("GET", "/login", set);
    server.route("GET", "/next", text_reply(200, "next"));
    server.route("GET", "/big", text_reply(200, std::string(5000, 'x')));
    Reply slow = text_reply(200, "late");
    slow.delay = std::chrono::milliseconds(6000);
    server.route("GET", "/slow", slow);

    auto token = std::make_shared<std::atomic_bool>(false);
    auto session = new_session();
    session->set_default_header("X-Run", "search");
    session->set_timeouts(std::chrono::milliseconds(2000), std::chrono::milliseconds(500));
    session->set_max_response_bytes(1000);
    session->set_cancel_token(token);
    // Logging in before the fork gives the parent a cookie to leak; without it, the empty Cookie
    // check below would prove nothing.
    session->get(server.base_url() + "/login");

    auto fork = session->fork();
    fork->get(server.base_url() + "/next");
    const auto sent = server.last_request();
    EXPECT_EQ(sent.header("User-Agent"), user_agent());
    EXPECT_EQ(sent.header("X-Run"), "search");
    EXPECT_EQ(sent.header("Cookie"), "");
    EXPECT_EQ(fork->max_response_bytes(), 1000u);
    EXPECT_EQ(expect_http_error([&] { fork->get(server.base_url() + "/big"); }).kind(), HttpErrorKind::too_large);
    // The 500 ms read time-out, not the 20 s default, ends the slow answer.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(expect_http_error([&] { fork->get(server.base_url() + "/slow"); }).kind(), HttpErrorKind::timeout);
    // 4000 ms lies below the 6000 ms reply delay, so passing shows that the inherited time-out
    // ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));

    auto extra = std::make_shared<std::atomic_bool>(true);
    // The added token is already set, so the fork's next request is cancelled, while the parent,
    // which holds just the first token, still succeeds.
    fork->add_cancel_token(extra);
    EXPECT_EQ(expect_http_error([&] { fork->get(server.base_url() + "/next"); }).kind(), HttpErrorKind::cancelled);
    EXPECT_EQ(session->get(server.base_url() + "/next").status, 200);
    *extra = false;
    *token = true;
    // With the extra token cleared, the shared one alone must cancel the fork. This shows that
    // add_cancel_token kept the inherited token rather than replacing it, and that parent and fork
    // watch the same flag.
    EXPECT_EQ(expect_http_error([&] { fork->get(server.base_url() + "/next"); }).kind(), HttpErrorKind::cancelled);
    EXPECT_EQ(expect_http_error([&] { session->get(server.base_url() + "/next"); }).kind(), HttpErrorKind::cancelled);
    server.stop();
}
