#include "loopback_server.h"

#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#ifndef MIRELDEV_FIXTURES_DIR
#error "MIRELDEV_FIXTURES_DIR must be defined by the build"
#endif

namespace testsupport {

std::filesystem::path fixture_path(const std::string& relative) {
    return std::filesystem::path(MIRELDEV_FIXTURES_DIR) / relative;
}

// A missing fixture fails the test without ending it; the caller then gets an empty string.
std::string fixture_text(const std::string& relative) {
    std::ifstream in(fixture_path(relative), std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << relative;
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

// An absent header and an empty one both give an empty string.
std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string{} : it->second;
}

std::string RecordedRequest::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string{} : it->second;
}

LoopbackServer::LoopbackServer() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    // The patterns match every path, so a request without a route also reaches handle() and is
    // recorded before it gets its 404.
    m_server.Get(".*", handler);
    m_server.Post(".*", handler);
    m_server.Put(".*", handler);
    m_server.Delete(".*", handler);
    m_server.set_keep_alive_max_count(100);
    // Binding comes before the thread starts, so m_port is known by the time the server listens.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() {
    // Set first: a handler still in a delay, a stall or a trickle would otherwise hold up the join
    // below. A second call, such as the destructor's after a test's own stop(), finds the thread
    // no longer joinable and skips the join.
    m_stopping = true;
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

// A single reply is a sequence of one, so it answers every request to the path.
void LoopbackServer::route(const std::string& method, const std::string& path, Reply reply) {
    route_sequence(method, path, {std::move(reply)});
}

void LoopbackServer::route(const std::string& method, const std::string& path, int status, std::string body,
                           std::string content_type) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    route(method, path, std::move(r));
}

void LoopbackServer::route_fixture(const std::string& method, const std::string& path, const std::string& fixture,
                                   int status, const std::string& content_type) {
    Reply r;
    r.status = status;
    // The fixture is read at registration, not for each request.
    r.body = fixture_text(fixture);
    r.content_type = content_type;
    route(method, path, std::move(r));
}

// Registering a key again starts its sequence from the first reply. The responder for the key has
// to go, because handle() prefers a responder to a sequence. An empty list counts as no route.
void LoopbackServer::route_sequence(const std::string& method, const std::string& path, std::vector<Reply> replies) {
    std::lock_guard lock(m_mutex);
    const std::string key = method + " " + path;
    m_routes[key] = std::move(replies);
    m_hits[key] = 0;
    m_responders.erase(key);
}

void LoopbackServer::route_handler(const std::string& method, const std::string& path, Responder responder) {
    std::lock_guard lock(m_mutex);
    const std::string key = method + " " + path;
    m_responders[key] = std::move(responder);
    m_routes.erase(key);
}

// Returns a copy taken under the lock, as server threads may be adding requests meanwhile.
std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Gives an empty record when nothing has arrived yet.
RecordedRequest LoopbackServer::last_request() const {
    std::lock_guard lock(m_mutex);
    return m_requests.empty() ? RecordedRequest{} : m_requests.back();
}

std::size_t LoopbackServer::request_count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void LoopbackServer::handle(const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    bool found = false;
    Responder responder;
    RecordedRequest rec{req.method, req.path, req.body, {}, req.headers};
    for (const auto& [k, v] : req.params) rec.params.emplace(k, v);
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(rec);
        // The path holds no query string, so one route serves it with any parameters; those are in
        // rec.params.
        const std::string key = req.method + " " + req.path;
        auto it = m_routes.find(key);
        if (auto r = m_responders.find(key); r != m_responders.end()) {
            responder = r->second;
            found = true;
        } else if (it != m_routes.end() && !it->second.empty()) {
            std::size_t& hit = m_hits[key];
            // The last reply repeats once the sequence is used up: with two replies, hits 0, 1 and
            // 2 take indexes 0, 1 and 1.
            reply = it->second[std::min(hit, it->second.size() - 1)];
            ++hit;
            found = true;
        }
    }
    // Outside the lock: a responder may take its time or look at requests().
    if (responder) reply = responder(rec);
    if (!found) {
        res.status = 404;
        res.set_content("{\"error\":\"no route\"}", "application/json");
        return;
    }
    auto waited = std::chrono::milliseconds(0);
    // Waits in steps of 10 ms to notice a stop soon; a delay of 25 ms therefore becomes three
    // steps.
    while (waited < reply.delay && !m_stopping) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waited += std::chrono::milliseconds(10);
    }
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    // A redirect keeps the headers set above, but the reply's own status and body are not used.
    if (!reply.redirect_to.empty()) {
        res.set_redirect(reply.redirect_to);
        return;
    }
    res.status = reply.status;
    if (reply.stall) {
        const std::string first = reply.body.substr(0, std::min<std::size_t>(reply.body.size(), 16));
        res.set_chunked_content_provider(reply.content_type, [this, first](size_t offset, httplib::DataSink& sink) {
            // The offset counts the bytes already sent. The first call sends at most 16 bytes of
            // the body, and the next one finds a higher offset and goes on to the silent wait. An
            // empty body waits straight away.
            if (offset == 0 && !first.empty()) {
                sink.write(first.data(), first.size());
                return true;
            }
            // Holds the connection open for about 30 seconds (3000 times 10 ms) or until stop().
            // Returning false then breaks the stream off without a proper end, so the client never
            // sees a complete body.
            for (int i = 0; i < 3000 && !m_stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
        return;
    }
    if (reply.trickle.count() > 0) {
        res.set_chunked_content_provider(reply.content_type, [this, body = reply.body, pause = reply.trickle](
                                                                 size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size() || m_stopping) return false;
            // The pause falls between bytes, not before the first: a body of 5 bytes with a pause
            // of 20 ms takes four pauses, about 80 ms.
            if (offset > 0) {
                for (auto waited = std::chrono::milliseconds(0); waited < pause && !m_stopping;
                     waited += std::chrono::milliseconds(10)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            sink.write(body.data() + offset, 1);
            // done() ends the chunked body properly, so the client takes it as complete.
            if (offset + 1 == body.size()) sink.done();
            return true;
        });
        return;
    }
    res.set_content(reply.body, reply.content_type);
}

// Port 0 lets the system choose a free port, and getsockname() tells which one it gave. The socket
// never listens and is closed before the return, so nothing of ours answers there.
int refused_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace testsupport
