#include "TestHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <sys/socket.h>

namespace {
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
        return lower(x) == lower(y);
    });
}

// Fields the library adds to a request for its handlers; they never came over the wire.
bool isAddedByLibrary(std::string_view name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Enough threads that held requests and idle keep-alive connections do not starve new ones.
constexpr std::size_t serverThreads = 32;
} // namespace

std::optional<std::string> TestHttpServer::Request::header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (equalsIgnoringASCIICase(field, name))
            return value;
    }
    return std::nullopt;
}

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(serverThreads); };
    // One request per connection, so stopping never waits for an idle kept-alive connection. The
    // keep-alive time-out also bounds the wait for a new connection's first request, so it must
    // allow for a loaded machine.
    server_->set_keep_alive_max_count(1);
    server_->set_keep_alive_timeout(5);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);
    server_->Options(".*", handler);

    // The library's default options (SO_REUSEADDR and SO_REUSEPORT), noting the socket it binds.
    server_->set_socket_options([this](int socket) {
        httplib::default_socket_options(socket);
        listeningSocket_ = socket;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("TestHttpServer: cannot bind to 127.0.0.1");
    // The library listens with a queue of 5 connections: downloads started together would overflow
    // it and stall for a second or more while the dropped ones retry. Listening again on the bound
    // socket only lengthens its queue.
    ::listen(listeningSocket_, SOMAXCONN);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only stops a server that is already running.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
    stop();
}

std::string TestHttpServer::url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

void TestHttpServer::setReply(const std::string& path, Reply reply) {
    setHandler(path, [reply = std::move(reply)](const Request&) { return reply; });
}

void TestHttpServer::setHandler(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

void TestHttpServer::setRedirect(const std::string& path, const std::string& location, int status) {
    setReply(path, Reply{.status = status, .headers = {{"Location", location}}});
}

std::vector<TestHttpServer::Request> TestHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TestHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void TestHttpServer::releaseHeld() {
    {
        std::lock_guard lock(mutex_);
        ++releaseGeneration_;
    }
    wakeUp_.notify_all();
}

void TestHttpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    wakeUp_.notify_all();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

bool TestHttpServer::wait(double seconds, std::optional<std::size_t> heldSince) {
    std::unique_lock lock(mutex_);
    auto done = [&] { return stopping_ || (heldSince && releaseGeneration_ != *heldSince); };
    if (seconds < 0)
        wakeUp_.wait(lock, done);
    else
        wakeUp_.wait_for(lock, std::chrono::duration<double>(seconds), done);
    return !stopping_;
}

void TestHttpServer::handle(const httplib::Request& request, httplib::Response& response) {
    Request recorded;
    recorded.method = request.method;
    const auto question = request.target.find('?');
    recorded.path = request.target.substr(0, question);
    if (question != std::string::npos)
        recorded.query = request.target.substr(question + 1);
    for (const auto& [name, value] : request.headers) {
        if (!isAddedByLibrary(name))
            recorded.headers.emplace_back(name, value);
    }
    recorded.body = request.body;

    Handler handler;
    std::size_t recordedAtRelease = 0;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
        recordedAtRelease = releaseGeneration_;
        auto found = handlers_.find(recorded.path);
        if (found != handlers_.end())
            handler = found->second;
    }
    if (!handler) {
        response.status = 404;
        return;
    }
    const Reply reply = handler(recorded);

    if (reply.hold && !wait(-1, recordedAtRelease))
        return;
    if (reply.delay > 0 && !wait(reply.delay))
        return;

    response.status = reply.status;
    std::optional<std::string> contentType;
    for (const auto& [name, value] : reply.headers) {
        if (equalsIgnoringASCIICase(name, "Content-Type"))
            contentType = value;
        else
            response.headers.emplace(name, value);
    }
    if (reply.pieces.empty() && !reply.contentLength) {
        if (contentType)
            response.headers.emplace("Content-Type", *contentType);
        response.body = reply.body;
        return;
    }
    // The library sends a streamed body's Content-Type itself.
    const std::string streamedType = contentType.value_or("application/octet-stream");

    auto pieces = std::make_shared<std::vector<std::string>>(reply.pieces);
    std::size_t count = pieces->size() * reply.repeat;
    if (pieces->empty()) {
        pieces->push_back(reply.body);
        count = 1;
    }
    auto next = std::make_shared<std::size_t>(0);
    const double pause = reply.pause;
    // False ends the body; before its announced end, that closes the connection.
    auto writeNextPiece = [this, pieces, next, count, pause](httplib::DataSink& sink) {
        if (*next == count)
            return false;
        if (*next > 0 && pause > 0 && !wait(pause))
            return false;
        const std::string& piece = (*pieces)[(*next)++ % pieces->size()];
        // An empty chunk would end a chunked body.
        return piece.empty() || sink.write(piece.data(), piece.size());
    };

    if (reply.chunked && !reply.contentLength) {
        response.set_chunked_content_provider(
            streamedType, [next, count, writeNextPiece](std::size_t, httplib::DataSink& sink) {
                if (*next == count) {
                    sink.done();
                    return true;
                }
                return writeNextPiece(sink);
            });
        return;
    }
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i)
        length += (*pieces)[i % pieces->size()].size();
    response.set_content_provider(
        reply.contentLength.value_or(length), streamedType,
        [writeNextPiece](std::size_t, std::size_t, httplib::DataSink& sink) { return writeNextPiece(sink); });
}
