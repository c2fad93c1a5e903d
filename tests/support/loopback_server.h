#pragma once
// A cpp-httplib server on 127.0.0.1 for tests: it replays recorded bodies
// from the shared fixtures folder, or bodies and statuses a test sets, can
// delay or stall a reply, and records every request it received.
#include <chrono>
#include <filesystem>
#include <functional>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Absolute path of a file under the shared fixtures folder.
std::filesystem::path fixture_path(const std::string& relative);
// The file's bytes; fails the test when it cannot be read.
std::string fixture_text(const std::string& relative);

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::map<std::string, std::string> headers;
    std::chrono::milliseconds delay{0};    // wait before answering
    bool stall = false;                    // send headers and a first chunk, then nothing until stop()
    std::chrono::milliseconds trickle{0};  // send the body one byte at a time, this long apart
    std::string redirect_to;               // answer 302 with this Location
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> params;  // decoded query / form parameters
    httplib::Headers headers;
    std::string header(const std::string& name) const;
    std::string param(const std::string& name) const;
};

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string base_url() const;
    int port() const { return m_port; }

    // Answers METHOD PATH (exact path, no query) with `reply`. Later calls for
    // the same route replace it. Unrouted requests get 404.
    void route(const std::string& method, const std::string& path, Reply reply);
    // Shorthand for a plain reply with a status and a body.
    void route(const std::string& method, const std::string& path, int status, std::string body,
               std::string content_type = "application/json");
    // Answers with the bytes of a fixture file.
    void route_fixture(const std::string& method, const std::string& path, const std::string& fixture, int status = 200,
                       const std::string& content_type = "application/json");
    // Replies for successive requests to the route, the last one repeating.
    void route_sequence(const std::string& method, const std::string& path, std::vector<Reply> replies);

    // Answers METHOD PATH with what `responder` makes of each request (called
    // on the server's thread). Replaces a fixed route of the same key.
    using Responder = std::function<Reply(const RecordedRequest&)>;
    void route_handler(const std::string& method, const std::string& path, Responder responder);

    std::vector<RecordedRequest> requests() const;
    RecordedRequest last_request() const;
    std::size_t request_count() const;

    void stop();

private:
    void handle(const httplib::Request& req, httplib::Response& res);

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<Reply>> m_routes;
    std::map<std::string, std::size_t> m_hits;
    std::map<std::string, Responder> m_responders;
    std::vector<RecordedRequest> m_requests;
    std::atomic_bool m_stopping{false};
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int refused_port();

}  // namespace testsupport
