#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pipe whose read end, the test's, never blocks; the program's end behaves as usual.
bool makePipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return true;
}

using Deadline = std::chrono::steady_clock::time_point;

Deadline deadlineIn(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds));
}

int millisecondsUntil(Deadline deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Starts the program with its standard output and error on the write ends given; -1 on failure.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& directory,
            const EnvironmentChanges& changes, int outFd, int errFd) {
    std::string error;
    return spawnProgram(
        arguments, changes,
        [&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_adddup2(&actions, outFd, 1);
            posix_spawn_file_actions_adddup2(&actions, errFd, 2);
            posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        },
        error);
}

// Reads what is there without waiting; false once the writer has closed its end.
bool readAvailable(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && errno == EAGAIN;
    }
}

int exitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

FinishedProgram runProgram(const std::vector<std::string>& arguments, const std::string& directory,
                           const EnvironmentChanges& environment, double limitSeconds) {
    FinishedProgram result;
    int out[2], err[2];
    if (!makePipe(out) || !makePipe(err)) {
        result.err = "no pipe";
        return result;
    }
    pid_t pid = spawn(arguments, directory, environment, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        result.err = "cannot start " + arguments.front();
        return result;
    }
    // The program's own exit ends the wait: a child it left behind may still hold the pipes.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const Deadline deadline = deadlineIn(limitSeconds);
    bool exited = false, timedOut = false;
    while (!exited) {
        pollfd watched[] = {{pidfd, POLLIN, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int ready = ::poll(watched, 3, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        readAvailable(out[0], result.out);
        readAvailable(err[0], result.err);
        exited = pidfd < 0 || (watched[0].revents & POLLIN);
    }
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = exitStatus(pid);
    readAvailable(out[0], result.out);
    readAvailable(err[0], result.err);
    result.status = timedOut ? -1 : status;
    for (int fd : {pidfd, out[0], err[0]})
        if (fd >= 0)
            ::close(fd);
    return result;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& arguments, const std::string& directory,
                                     const EnvironmentChanges& environment) {
    int out[2];
    if (!makePipe(out))
        return;
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = spawn(arguments, directory, environment, out[1], devNull);
    ::close(out[1]);
    ::close(devNull);
    outFd_ = out[0];
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // A server that ignores SIGTERM for long is stopped outright rather than hanging the test.
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd >= 0) {
            pollfd watched{pidfd, POLLIN, 0};
            if (::poll(&watched, 1, 10000) == 0)
                ::kill(pid_, SIGKILL);
            ::close(pidfd);
        }
        exitStatus(pid_);
    }
    if (outFd_ >= 0)
        ::close(outFd_);
}

std::optional<std::string> BackgroundProgram::waitForLine(const std::string& prefix, double limitSeconds) {
    const Deadline deadline = deadlineIn(limitSeconds);
    for (;;) {
        for (std::size_t start = 0, end; (end = output_.find('\n', start)) != std::string::npos;
             start = end + 1)
            if (output_.compare(start, prefix.size(), prefix) == 0)
                return output_.substr(start, end - start);
        if (outFd_ < 0)
            return std::nullopt;
        pollfd watched{outFd_, POLLIN, 0};
        int ready = ::poll(&watched, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return std::nullopt;
        if (!readAvailable(outFd_, output_)) {
            ::close(outFd_);
            outFd_ = -1;
        }
    }
}
