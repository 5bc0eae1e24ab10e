#pragma once

#include <string>
#include <sys/types.h>

// A private X server for one test: Xvfb on a display number it picks itself (-displayfd, so no two
// servers clash), listening on no TCP port, stopped when the object goes. ok() says whether it
// came up; when not, error() says why (Xvfb missing: scripts/setup installs it).
class XvfbServer {
public:
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& error() const { return error_; }
    // ":N".
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};
