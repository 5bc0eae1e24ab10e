#include "DesktopURLLauncher.h"

#include "platform/foundation/Debug.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Reaps the handler when it exits, without blocking the loop: through a pidfd where the kernel
// has them, else by asking once a second for a minute.
void reapLater(pid_t pid) {
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        auto watch = std::make_shared<RunLoop::WatchHandle>();
        *watch = RunLoop::main().watch(fd, RunLoop::Readable, [pid, fd, watch](unsigned) {
            ::waitpid(pid, nullptr, WNOHANG);
            watch->remove();
            ::close(fd);
        });
        return;
    }
#endif
    auto tries = std::make_shared<int>(0);
    auto timer = std::make_shared<RunLoop::TimerHandle>();
    *timer = RunLoop::main().scheduleRepeating(1.0, [pid, tries, timer] {
        if (::waitpid(pid, nullptr, WNOHANG) != 0 || ++*tries >= 60)
            timer->invalidate();
    });
}

} // namespace

bool DesktopURLLauncher::isAllowed(std::string_view url) {
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    static const char* const allowed[] = {"http", "https", "mailto", "tel", "sms"};
    return std::find(std::begin(allowed), std::end(allowed), scheme) != std::end(allowed);
}

bool DesktopURLLauncher::open(const std::string& url) const {
    if (!isAllowed(url) || url.find('\0') != std::string::npos) {
        Debug::log("desktop host: refused to hand on " + NSLogEscape(url));
        return false;
    }
    std::string program = program_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int result = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (result != 0) {
        Debug::log("desktop host: could not start " + program + ": " + std::strerror(result));
        return false;
    }
    reapLater(pid);
    return true;
}
