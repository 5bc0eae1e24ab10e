#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// A real HTTP/1.1 server on 127.0.0.1 (an ephemeral port), running on threads of its own, for
// tests of code that talks HTTP. Each path gets a programmed reply (a fixed one or one computed
// per request); every request is recorded. It starts in the constructor and stops in the
// destructor, releasing anything it was told to hold. Thread-safe.
//
//     TestHttpServer server;
//     server.setReply("/ad", {.status = 200, .headers = {{"Content-Type", "application/json"}},
//                             .body = "{}"});
//     server.setRedirect("/click", "/landing");
//     ... fetch server.url("/ad?x=1") ...
//     EXPECT_EQ(server.requests().at(0).query, "x=1");
class TestHttpServer {
public:
    struct Reply {
        int status = 200;
        // Sent as given (in this order); no Content-Type is added unless given here.
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Real seconds to wait before answering (interrupted by stop()).
        double delay = 0;
        // When not empty, the body is sent in these pieces instead, `repeat` times over, each
        // piece written on its own with `pause` real seconds between them. The Content-Length is
        // their total, unless `chunked` asks for chunked transfer encoding (no length announced).
        std::vector<std::string> pieces;
        double pause = 0;
        std::size_t repeat = 1;
        bool chunked = false;
        // Announces this Content-Length instead of the body's own. When it is more than the body
        // (or the pieces), the connection is closed after the body: a server that dies mid-body.
        std::optional<std::size_t> contentLength;
        // Does not answer until releaseHeld() or stop(): a server that stalls. The delay and the
        // rest of the reply follow the release.
        bool hold = false;
    };

    struct Request {
        std::string method;
        std::string path;  // as sent, without the query; a proxy request's is the absolute URL
        std::string query; // what follows "?", "" when nothing does
        // As received, except fields with an empty value, which the HTTP library drops.
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The field's value, its name compared without regard to case.
        std::optional<std::string> header(std::string_view name) const;
    };

    using Handler = std::function<Reply(const Request&)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
    std::string url(std::string_view pathAndQuery = "/") const;

    // What a path (without query) answers, for any method. Paths with nothing programmed answer
    // 404 with an empty body.
    void setReply(const std::string& path, Reply reply);
    void setHandler(const std::string& path, Handler handler);
    // A redirect to `location`, sent as given (relative or absolute).
    void setRedirect(const std::string& path, const std::string& location, int status = 302);

    std::vector<Request> requests() const;
    std::size_t requestCount() const;

    // Lets every held request that has been recorded (see requests()) answer, including one whose
    // handler has not started waiting yet.
    void releaseHeld();
    // Stops serving and joins the server's threads; the destructor does it too.
    void stop();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    // Waits `seconds` (forever when negative) or until stopping or, for held replies, a release
    // after `heldSince` (the release count when the request was recorded). False when stopping.
    bool wait(double seconds, std::optional<std::size_t> heldSince = std::nullopt);

    std::unique_ptr<httplib::Server> server_;
    // The socket the library bound, which it listens on.
    int listeningSocket_ = -1;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool stopping_ = false;
    std::size_t releaseGeneration_ = 0;
    std::map<std::string, Handler> handlers_;
    std::vector<Request> requests_;
};
