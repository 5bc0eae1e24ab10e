#include "BrowserProcess.h"

#include "BrowserArguments.h"
#include "BrowserProfileDirectory.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where the browser finds its ends of the debugging pipe, as it expects them.
constexpr int browserCommandFd = 3;
constexpr int browserMessageFd = 4;
// Carries an exec failure back to us; closed by a successful exec.
constexpr int childStatusFd = 5;

// The browser exits on its own once the pipe closes and on SIGTERM, normally within a fraction of
// a second; beyond this the whole group is killed.
constexpr double terminateGraceSeconds = 2.0;

// Writing to a browser that has died must fail with EPIPE rather than end our process, and a pipe
// has no per-call way to say so: SIGPIPE is ignored process-wide, unless the program has a
// handler of its own.
void ignoreBrokenPipeSignal() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
}

void closeDescriptor(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::string temporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/')
        return tmp;
    return "/tmp";
}

void setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Everything below runs in the forked child before exec, so it uses only async-signal-safe calls.
[[noreturn]] void failInChild(int statusFd, int error) {
    ssize_t ignored = ::write(statusFd, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

void closeDescriptorsFrom(int first) {
    if (::syscall(SYS_close_range, first, ~0U, 0) == 0)
        return;
    rlimit limit{};
    int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                   ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20))
                   : 65536;
    for (int fd = first; fd < last; ++fd)
        ::close(fd);
}

// Only ever lowers the limit: a stricter one set for us stays.
void lowerDataLimit(std::size_t bytes) {
    rlimit limit{};
    if (bytes == 0 || getrlimit(RLIMIT_DATA, &limit) != 0)
        return;
    const rlim_t bound = static_cast<rlim_t>(bytes);
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > bound)
        limit.rlim_max = bound;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_DATA, &limit);
}

[[noreturn]] void runChild(pid_t parent, int commandRead, int messageWrite, int statusWrite,
                           const char* logPath, std::size_t dataLimitBytes, const char* executable,
                           char* const* argv) {
    // Moved out of the way first, so that putting them in place cannot overwrite one another.
    int command = fcntl(commandRead, F_DUPFD, 10);
    int message = fcntl(messageWrite, F_DUPFD, 10);
    int status = fcntl(statusWrite, F_DUPFD_CLOEXEC, 10);
    if (status < 0 || dup2(status, childStatusFd) < 0 || fcntl(childStatusFd, F_SETFD, FD_CLOEXEC) < 0)
        failInChild(statusWrite, errno);
    if (command < 0 || message < 0)
        failInChild(childStatusFd, errno);

    // Its own process group, so that terminating it reaches its renderers and helpers too.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127); // we died before the death signal was armed

    // Signal state is inherited through exec; the browser gets the defaults.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGPIPE, SIG_DFL);

    int output = -1;
    if (logPath)
        output = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output < 0)
        output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (output < 0 || input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0)
        failInChild(childStatusFd, errno);
    if (dup2(command, browserCommandFd) < 0 || dup2(message, browserMessageFd) < 0)
        failInChild(childStatusFd, errno);
    closeDescriptorsFrom(childStatusFd + 1);
    // Before exec, so that every process the browser starts inherits it.
    lowerDataLimit(dataLimitBytes);

    execv(executable, argv);
    failInChild(childStatusFd, errno);
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void pauseBriefly() {
    timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
}

// Reaps the members of the killed group as they end and come to us, until none is left. Bounded:
// a member adopted by someone else (or stuck in the kernel) is not waited for long.
void reapGroup(pid_t group) {
    const double start = monotonicSeconds();
    for (;;) {
        int status = 0;
        const pid_t reaped = waitpid(-group, &status, WNOHANG);
        if (reaped > 0 || (reaped < 0 && errno == EINTR))
            continue;
        if (kill(-group, 0) != 0 && errno == ESRCH)
            return;
        if (monotonicSeconds() - start >= terminateGraceSeconds)
            return;
        pauseBriefly();
    }
}

} // namespace

std::string BrowserProcess::defaultExecutable() {
    return "/usr/lib/chromium/chromium-headless-shell";
}

std::unique_ptr<BrowserProcess> BrowserProcess::launch(const Options& options, std::string& error) {
    error.clear();
    if (options.executable.empty()) {
        error = "no browser executable given";
        return nullptr;
    }
    if (::access(options.executable.c_str(), X_OK) != 0) {
        const int e = errno;
        error = e == ENOENT ? "browser not found at " + options.executable
                            : "browser at " + options.executable + " cannot be run: " + std::strerror(e);
        return nullptr;
    }
    ignoreBrokenPipeSignal();

    std::unique_ptr<BrowserProcess> process(new BrowserProcess());
    // Profiles left behind by apps that were killed outright go before a new one is made.
    BrowserProfileDirectory::removeAbandoned(temporaryDirectory());
    auto profile = BrowserProfileDirectory::create(temporaryDirectory(), error);
    if (!profile)
        return nullptr;
    process->profileDirectory_ = *profile;

    // The browser's sandbox refuses to start as root; as anyone else it stays on.
    std::vector<std::string> arguments =
        BrowserArguments::commandLine({.executable = options.executable,
                                       .profileDirectory = process->profileDirectory_,
                                       .sandboxed = geteuid() != 0,
                                       .extraArguments = options.extraArguments});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const char* logVariable = std::getenv("CLATTERBOX_BROWSER_LOG");
    const std::string logPath = logVariable && *logVariable ? logVariable : "";

    int commandPipe[2] = {-1, -1};
    int messagePipe[2] = {-1, -1};
    int statusPipe[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* pipe : {commandPipe, messagePipe, statusPipe}) {
            closeDescriptor(pipe[0]);
            closeDescriptor(pipe[1]);
        }
    };
    if (pipe2(commandPipe, O_CLOEXEC) != 0 || pipe2(messagePipe, O_CLOEXEC) != 0 ||
        pipe2(statusPipe, O_CLOEXEC) != 0) {
        error = std::string("cannot create the browser's pipes: ") + std::strerror(errno);
        closeAll();
        process->terminate();
        return nullptr;
    }

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start the browser: ") + std::strerror(errno);
        closeAll();
        process->terminate();
        return nullptr;
    }
    if (pid == 0)
        runChild(parent, commandPipe[0], messagePipe[1], statusPipe[1],
                 logPath.empty() ? nullptr : logPath.c_str(), options.processDataLimitBytes,
                 options.executable.c_str(), argv.data());

    setpgid(pid, pid); // also here, so that the group exists whichever of us runs first
    process->pid_ = pid;
    closeDescriptor(commandPipe[0]);
    closeDescriptor(messagePipe[1]);
    closeDescriptor(statusPipe[1]);

    int childError = 0;
    ssize_t got;
    do
        got = ::read(statusPipe[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    closeDescriptor(statusPipe[0]);
    if (got != 0) {
        error = got == sizeof childError
                    ? "cannot run the browser at " + options.executable + ": " + std::strerror(childError)
                    : "the browser at " + options.executable + " did not start";
        closeAll();
        process->terminate();
        return nullptr;
    }

    process->commandFd_ = commandPipe[1];
    process->messageFd_ = messagePipe[0];
    setNonBlocking(process->commandFd_);
    setNonBlocking(process->messageFd_);
    return process;
}

BrowserProcess::~BrowserProcess() {
    terminate();
}

void BrowserProcess::releaseDescriptors() {
    commandFd_ = -1;
    messageFd_ = -1;
}

bool BrowserProcess::hasExited() {
    if (pid_ <= 0 || exited_)
        return true;
    int status = 0;
    pid_t got;
    do
        got = waitpid(pid_, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == pid_ || (got < 0 && errno == ECHILD))
        exited_ = true;
    return exited_;
}

void BrowserProcess::terminate() {
    // Closing the pipe alone makes the browser shut down; the signal covers one that is stuck.
    closeDescriptor(commandFd_);
    closeDescriptor(messageFd_);
    if (pid_ > 0) {
        // The browser leaves its helpers (zygotes, renderers) to be reaped by whoever adopts them.
        // Adopting them ourselves while it shuts down lets us reap them, so that nothing of its
        // group is left behind when this returns, whatever the system's reaper does. Only for
        // this moment: the attribute is process-wide, and other children of ours reap their own.
        int wasSubreaper = 0;
        prctl(PR_GET_CHILD_SUBREAPER, &wasSubreaper);
        if (!wasSubreaper)
            prctl(PR_SET_CHILD_SUBREAPER, 1);
        const bool exitedBefore = hasExited();
        if (!exitedBefore) {
            kill(-pid_, SIGTERM);
            const double start = monotonicSeconds();
            while (!hasExited() && monotonicSeconds() - start < terminateGraceSeconds)
                pauseBriefly();
        }
        // Whatever of the group outlived the browser itself (or the browser, when it did not go).
        kill(-pid_, SIGKILL);
        if (!exited_) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            exited_ = true;
        }
        if (!exitedBefore)
            reapGroup(pid_);
        if (!wasSubreaper)
            prctl(PR_SET_CHILD_SUBREAPER, 0);
        pid_ = -1;
    }
    if (!profileDirectory_.empty()) {
        // remove_all removes symbolic links themselves and never what they point to.
        std::error_code ignored;
        std::filesystem::remove_all(profileDirectory_, ignored);
        profileDirectory_.clear();
    }
}
