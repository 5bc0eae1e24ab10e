/*
 * Starts weston as a child process for one test, with its output drawn in a window on a given X
 * display, and waits until it can take clients. The constructor writes a config, makes a runtime
 * folder and an empty folder under `folder_`, spawns weston, then polls for its socket. A failure
 * at any step is left in `error_`. When weston is known to have ended, `pid_` is also -1. The
 * destructor stops weston and any helper it started that has become this process's child.
 */
#include "WestonServer.h"

#include "tests/platform/host/window/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

// How long the constructor waits for the socket. The timeout message prints it truncated to a
// whole number.
constexpr double kStartLimitSeconds = 20;

// The processes `pid` has started (every thread's), while it runs.
std::vector<pid_t> childrenOf(pid_t pid) {
    // Each thread of `pid` has a `children` file under /proc listing the children it started. The
    // lists of all the threads are joined here.
    std::vector<pid_t> found;
    std::error_code error;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // The `error_code` overload makes a process that has already gone give an empty list instead
    // of throwing.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream children(task.path() / "children");
        pid_t child;
        while (children >> child)
            found.push_back(child);
    }
    return found;
}

} // namespace

bool WestonServer::installed() {
    // True only when the file exists and this process may execute it.
    return ::access(kWeston, X_OK) == 0;
}

WestonServer::WestonServer(const std::string& display, int width, int height, int scale) {
    if (!installed()) {
        error_ = std::string(kWeston) + " is missing (scripts/setup installs the weston package)";
        return;
    }
    runtime_ = folder_.path() + "/runtime";
    empty_ = folder_.path() + "/empty";
    logFile_ = folder_.path() + "/weston.log";
    socket_ = "wayland-test";
    std::filesystem::create_directory(runtime_);
    // `owner_all` replaces the folder's mode, giving 0700.
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(empty_);
    std::string config = folder_.path() + "/weston.ini";
    char background[16];
    // For example, 0xFF336699 becomes "0xFF336699". Those ten characters and the terminator fit in
    // the 16-byte buffer.
    std::snprintf(background, sizeof background, "0x%08X", kBackground);
    // No input method: it would be one more helper to start and stop.
    std::ofstream(config) << "[shell]\nbackground-color=" << background
                          << "\npanel-position=none\nanimation=none\nstartup-animation=none\n"
                             "close-animation=none\nlocking=false\n[input-method]\npath=\n";
    // A `nullopt` value removes that variable from weston's environment, so it inherits no Wayland
    // compositor from the test's own environment. weston's output goes to `logFile_`. A spawn
    // failure fills `error_` and gives a negative pid.
    pid_ = ChildProcess::spawn({kWeston, "--backend=x11-backend.so", "--use-pixman",
                                "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                                "--scale=" + std::to_string(scale), "--socket=" + socket_, "--idle-time=0",
                                "--config=" + config},
                               {{"DISPLAY", display},
                                {"XDG_RUNTIME_DIR", runtime_},
                                {"WAYLAND_DISPLAY", std::nullopt},
                                {"WAYLAND_SOCKET", std::nullopt}},
                               {}, logFile_, error_);
    if (pid_ < 0)
        return;
    // Up once its socket is there; waiting on the process itself notices it ending instead.
    std::string socketPath = runtime_ + "/" + socket_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStartLimitSeconds);
    // Each pass waits up to 0.02 s for weston to exit. That paces the existence check and also
    // catches an early death.
    while (!std::filesystem::exists(socketPath)) {
        int signal = 0;
        auto status = ChildProcess::waitForExit(pid_, 0.02, &signal);
        // Having a status means weston was reaped, so `pid_` is cleared and the destructor does
        // not stop it again.
        if (status || signal) {
            pid_ = -1;
            error_ = "weston ended while starting: " + log();
            return;
        }
        // On a timeout `pid_` stays set, so `ok()` is false and the destructor still stops the
        // process.
        if (std::chrono::steady_clock::now() > deadline) {
            error_ = "weston made no socket within " + std::to_string(static_cast<int>(kStartLimitSeconds)) +
                     " s: " + log();
            return;
        }
    }
}

WestonServer::~WestonServer() {
    if (pid_ <= 0)
        return;
    // Its helpers (the shell's client) end when it does. A test that reaps orphans gets them;
    // they are reaped here, not left as zombies for the next test to count.
    std::vector<pid_t> helpers = childrenOf(pid_);
    ChildProcess::stop(pid_);
    std::vector<pid_t> ours = ChildProcess::children();
    // Only helpers that now appear among this process's own children are stopped. Others are not
    // ours to wait for.
    for (pid_t helper : helpers)
        if (std::find(ours.begin(), ours.end(), helper) != ours.end())
            ChildProcess::stop(helper);
}

std::string WestonServer::log() const {
    // The whole log as it stands so far. The constructor appends it to its failure messages.
    return readWholeFile(logFile_);
}
