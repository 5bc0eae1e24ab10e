#include "AssetServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace {
// One flex ad fetches at most 64 assets at once; requests beyond the threads wait their turn.
constexpr std::size_t serverThreads = 8;
} // namespace

AssetServer::AssetServer(std::map<std::string, Reply> replies)
    : replies_(std::move(replies)), server_(std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [] { return new httplib::ThreadPool(serverThreads); };
    // One request per connection: an idle kept-alive connection would hold a server thread for the
    // keep-alive time-out while other requests queue behind it.
    server_->set_keep_alive_max_count(1);
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const auto found = replies_.find(request.path);
        if (found == replies_.end()) {
            response.status = 404;
            return;
        }
        response.status = found->second.status;
        response.set_content(found->second.body, found->second.contentType.c_str());
    });

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("AssetServer: cannot bind to 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only stops a server that is already running.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AssetServer::~AssetServer() {
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string AssetServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}
