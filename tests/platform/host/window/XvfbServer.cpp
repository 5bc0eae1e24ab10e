#include "XvfbServer.h"

#include "tests/platform/host/window/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr int kStartLimitMilliseconds = 20000;

} // namespace

XvfbServer::XvfbServer(int width, int height) {
    if (::access(kXvfb, X_OK) != 0) {
        error_ = std::string(kXvfb) + " is missing (scripts/setup installs the xvfb package)";
        return;
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    // The server writes its display number to this descriptor once it accepts connections. Ours is
    // moved above it first: handing a descriptor on to its own number would keep close-on-exec.
    const int kDisplayFd = 3;
    if (pipe[1] <= kDisplayFd) {
        int moved = ::fcntl(pipe[1], F_DUPFD_CLOEXEC, kDisplayFd + 1);
        ::close(pipe[1]);
        pipe[1] = moved;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = ChildProcess::spawn({kXvfb, "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen,
                                "-nolisten", "tcp", "-noreset"},
                               {}, {{pipe[1], kDisplayFd}}, "/dev/null", error_);
    ::close(pipe[1]);
    if (pid_ < 0) {
        ::close(pipe[0]);
        return;
    }
    std::string number;
    pollfd watch{pipe[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        int ready = ::poll(&watch, 1, kStartLimitMilliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[32];
        ssize_t got = ready > 0 ? ::read(pipe[0], buffer, sizeof buffer) : 0;
        if (got <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    if (number.find('\n') == std::string::npos || number.size() < 2) {
        error_ = "Xvfb did not say which display it took within " +
                 std::to_string(kStartLimitMilliseconds / 1000) + " s";
        return;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0)
        ChildProcess::stop(pid_);
}
