#pragma once

#include <string>
#include <string_view>

// A port on 127.0.0.1 where connections are refused: a socket is bound to it but never listens,
// so no other program can take the port while the object lives.
class RefusedPort {
public:
    RefusedPort();
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
    std::string url(std::string_view pathAndQuery = "/") const;

private:
    int fd_ = -1;
    int port_ = 0;
};
