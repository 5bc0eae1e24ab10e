/*
 * Starts, waits for, stops and lists the child processes the window tests run. spawn sends a
 * program's output to a log file through spawnProgram. waitForExit waits within a time limit, then
 * reaps the process. stop uses it to end a process with SIGTERM and then SIGKILL, and children
 * lists this process's children across all its threads.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

pid_t spawn(const std::vector<std::string>& arguments, const EnvironmentChanges& environment,
            const std::vector<std::pair<int, int>>& descriptors, const std::string& log, std::string& error) {
    return spawnProgram(
        arguments, environment,
        [&](posix_spawn_file_actions_t& actions) {
            // Standard output is opened onto the log in append mode before it is copied onto
            // standard error, so both go to one file. The caller's pairs are applied afterwards
            // and can replace either one.
            posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            for (auto [ours, theirs] : descriptors)
                posix_spawn_file_actions_adddup2(&actions, ours, theirs);
        },
        error);
}

std::optional<int> waitForExit(pid_t pid, double limitSeconds, int* signal) {
    // A pid descriptor becomes readable when the process ends, which lets poll bound the wait (5
    // seconds is 5000 ms). If it cannot be opened, waitpid below waits with no limit.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd watch{pidfd, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&watch, 1, static_cast<int>(limitSeconds * 1000));
        while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        // On timeout the process is left unreaped, so it can be waited for again.
        if (ready == 0)
            return std::nullopt;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal is reported only through `signal`; the result is none because the process
    // did not exit.
    if (WIFSIGNALED(status) && signal)
        *signal = WTERMSIG(status);
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    if (waitForExit(pid, 5))
        return;
    ::kill(pid, SIGKILL);
    waitForExit(pid, 5);
}

std::vector<pid_t> children() {
    std::vector<pid_t> found;
    // A child belongs to the thread that started it, so every thread's list is read.
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return found;
    while (dirent* entry = ::readdir(tasks)) {
        // Skips the "." and ".." entries.
        if (entry->d_name[0] == '.')
            continue;
        // Each file lists child ids separated by spaces; reading stops at the end or at anything
        // that is not a number.
        std::ifstream children(std::string("/proc/self/task/") + entry->d_name + "/children");
        pid_t pid;
        while (children >> pid)
            found.push_back(pid);
    }
    ::closedir(tasks);
    return found;
}

} // namespace ChildProcess
