#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
} // namespace httplib

// A loopback HTTP server with a fixed set of replies, for fuzz targets whose inputs name URLs:
// the target points every URL here, so no input ever makes the process resolve or reach another
// host. It listens on 127.0.0.1 at an ephemeral port from construction until destruction, on
// threads of its own; the replies are fixed before it starts, so it needs no locking.
class AssetServer {
public:
    struct Reply {
        int status = 200;
        std::string contentType;
        std::string body;
    };

    // `replies` maps a path to what it answers; any other path answers 404 with an empty body.
    explicit AssetServer(std::map<std::string, Reply> replies);
    ~AssetServer();
    AssetServer(const AssetServer&) = delete;
    AssetServer& operator=(const AssetServer&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;

private:
    const std::map<std::string, Reply> replies_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};
