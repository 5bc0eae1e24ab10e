#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The browser that renders web pages: Debian's headless Chromium shell, started directly (not
// through a wrapper script) so that its process is ours, with a fresh profile directory of its
// own and its debugging protocol on a pipe: the browser reads commands from its fd 3 and writes
// messages to its fd 4. The process dies with ours (parent-death signal) and is killed, reaped
// and its profile removed when this object goes.
class BrowserProcess {
public:
    struct Options {
        std::string executable = defaultExecutable();
        // Added after the standard flags.
        std::vector<std::string> extraArguments;
        // The most private writable memory (RLIMIT_DATA) each of the browser's processes may map,
        // renderers included, which inherit it; 0: no bound of ours. A process that reaches it
        // fails the allocation, which for a renderer most often means it crashes.
        std::size_t processDataLimitBytes = 0;
    };

    static std::string defaultExecutable();

    // Starts the browser; null, with `error` saying why, when it cannot be started.
    static std::unique_ptr<BrowserProcess> launch(const Options& options, std::string& error);
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Our ends of the pipe: commands go to commandFd (non-blocking), messages come from
    // messageFd (non-blocking). Both are closed by close() or the destructor.
    int commandFd() const { return commandFd_; }
    int messageFd() const { return messageFd_; }
    const std::string& profileDirectory() const { return profileDirectory_; }
    // Hands both descriptors over to their new owner: this object no longer closes them.
    void releaseDescriptors();

    // True once the process has ended (reaped here).
    bool hasExited();
    // Ends the process (SIGTERM, then SIGKILL if it does not go at once), reaps it and removes
    // the profile directory. Safe to call more than once.
    void terminate();

private:
    BrowserProcess() = default;

    pid_t pid_ = -1;
    int commandFd_ = -1;
    int messageFd_ = -1;
    std::string profileDirectory_;
    bool exited_ = false;
};
