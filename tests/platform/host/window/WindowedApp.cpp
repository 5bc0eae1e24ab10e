/*
 * Runs the built app as a child process and gives a test what it needs to check it. Its window
 * goes where the given desktop variables say. Its sound goes to a raw file through SDL's disk
 * driver, its data and TMPDIR are folders under `folder_`, and its ad and content hosts point at a
 * loopback port that refuses connections. The constructor spawns the app. After that, `log()` and
 * `samples()` read what the app has written so far. `waitForExit()` clears `pid_` once the app
 * ends, so the destructor only stops an app still running. `headlessFrame` is a separate,
 * self-contained run that writes one screenshot.
 */
#include "WindowedApp.h"

#include "tests/platform/host/window/ChildProcess.h"
#include "tests/support/graphics/ImageComparison.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::vector<std::string> appArguments(const std::string& dataDirectory, const RefusedPort& adNetwork) {
    std::string host = "127.0.0.1:" + std::to_string(adNetwork.port());
    return {CLATTERBOX_APP, "--data-dir",        dataDirectory, "-RaVezAdServerHost",
            host,           "-RaVezContentHost", host};
}

// Under the sanitizers the app's leaks are the in-process tests' concern: at exit the desktop
// host leaves the session bus connection its video driver opened, whose allocations the leak
// checker cannot trace, and an exit status is what these tests check.
std::optional<std::string> sanitizerOptions() {
    const char* options = std::getenv("ASAN_OPTIONS");
    if (!options)
        return std::nullopt;
    // Keeps the caller's sanitizer options and adds the leak switch. With no ASAN_OPTIONS set,
    // `nullopt` removes the variable from the app's environment.
    return std::string(options) + ":detect_leaks=0";
}

} // namespace

// Names the X display and removes WAYLAND_DISPLAY and SDL_VIDEODRIVER, so nothing in the app's
// environment points it at Wayland.
WindowedApp::WindowedApp(const std::string& display, const std::vector<std::string>& arguments)
    : WindowedApp(
          Desktop{{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}},
          arguments) {}

WindowedApp::WindowedApp(const Desktop& desktop, const std::vector<std::string>& arguments) {
    temporary_ = folder_.path() + "/tmp";
    soundFile_ = folder_.path() + "/sound.raw";
    logFile_ = folder_.path() + "/log";
    std::filesystem::create_directories(temporary_);
    std::vector<std::string> command = appArguments(folder_.path() + "/data", adNetwork_);
    command.insert(command.end(), arguments.begin(), arguments.end());
    // `insert` does not overwrite keys that are already present. Any of these four variables given
    // in `desktop` therefore keeps the caller's value.
    std::map<std::string, std::optional<std::string>> environment = desktop;
    environment.insert({{"SDL_AUDIODRIVER", "disk"},
                        {"SDL_DISKAUDIOFILE", soundFile_},
                        {"TMPDIR", temporary_},
                        {"ASAN_OPTIONS", sanitizerOptions()}});
    // On failure, `error_` says why and `pid_` stays negative, so `started()` is false.
    pid_ = ChildProcess::spawn(command, environment, {}, logFile_, error_);
}

WindowedApp::~WindowedApp() {
    if (pid_ > 0)
        ChildProcess::stop(pid_);
}

std::string WindowedApp::log() const {
    return readWholeFile(logFile_);
}

std::vector<std::int16_t> WindowedApp::samples(std::size_t from) const {
    std::ifstream file(soundFile_, std::ios::binary);
    // Samples are 2 bytes each, so `from` = 100 starts at byte 200. A missing file, or an offset
    // at or past the end, gives an empty vector. A trailing half sample is left out.
    file.seekg(static_cast<std::streamoff>(from * sizeof(std::int16_t)));
    std::vector<std::int16_t> samples;
    std::int16_t sample;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof sample))
        samples.push_back(sample);
    return samples;
}

std::optional<int> WindowedApp::waitForExit(double limitSeconds) {
    if (pid_ <= 0)
        return std::nullopt;
    auto status = ChildProcess::waitForExit(pid_, limitSeconds);
    // Only an exit that was seen clears `pid_`. A later call then returns none, and the destructor
    // leaves the already-reaped process alone.
    if (status)
        pid_ = -1;
    return status;
}

CGImageRef WindowedApp::headlessFrame(double scale, std::string& error) {
    // Its own folder and refused port, apart from any `WindowedApp` object. The script takes the
    // screenshot at 1 s on the virtual clock and quits at 1.1 s.
    TemporaryDirectory folder;
    RefusedPort adNetwork;
    std::string script = folder.path() + "/frame.script";
    std::ofstream(script) << "at 1 screenshot frame.png\nat 1.1 quit\n";
    // Shortest form that reads back as the same number, so the frame is drawn at exactly that scale.
    char scaleText[32];
    // `to_chars` writes no terminator, hence the string built from `written.ptr`. For example, 1.5
    // gives "1.5" and 2.0 gives "2".
    auto written = std::to_chars(scaleText, scaleText + sizeof scaleText, scale, std::chars_format::fixed);
    std::vector<std::string> command = appArguments(folder.path() + "/data", adNetwork);
    command.insert(command.end(),
                   {"--headless", "--virtual-clock", "--web-engine", "plain", "--scale",
                    std::string(scaleText, written.ptr), "--script", script, "--output", folder.path()});
    std::string log = folder.path() + "/log";
    pid_t pid = ChildProcess::spawn(command, {{"SDL_AUDIODRIVER", "dummy"}}, {}, log, error);
    if (pid < 0)
        return nullptr;
    // Allows 60 s of real time. On a timeout the run is stopped and no frame is returned.
    auto status = ChildProcess::waitForExit(pid, 60);
    if (!status) {
        ChildProcess::stop(pid);
        error = "the headless run did not end in time";
        return nullptr;
    }
    // The PNG is loaded from the `--output` folder only after a zero exit. Any other exit reports
    // its status and the run's log.
    CGImageRef frame = *status == 0 ? loadPNGImage(folder.path() + "/frame.png") : nullptr;
    if (!frame)
        error =
            "the headless run wrote no frame (exit " + std::to_string(*status) + "): " + readWholeFile(log);
    return frame;
}
