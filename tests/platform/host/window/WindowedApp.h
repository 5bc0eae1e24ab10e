#pragma once

#include "platform/graphics/CGImage.h"
#include "tests/support/TestSupport.h"
#include "tests/support/http/RefusedPort.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The built app in a window on a test's X server or Wayland compositor, its sound going to a file
// through SDL's disk audio driver, its data and temporary files in folders of its own, its ad
// network a port that refuses (so no ad shows and nothing on screen depends on the network).
class WindowedApp {
public:
    // The variables that say where the window goes (a value of none removes one).
    using Desktop = std::map<std::string, std::optional<std::string>>;

    // On the X server `display`, with no Wayland compositor in sight.
    explicit WindowedApp(const std::string& display, const std::vector<std::string>& arguments = {});
    explicit WindowedApp(const Desktop& desktop, const std::vector<std::string>& arguments = {});
    ~WindowedApp();
    WindowedApp(const WindowedApp&) = delete;
    WindowedApp& operator=(const WindowedApp&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    std::string log() const;
    // The folder the app was given as TMPDIR.
    const std::string& temporaryDirectory() const { return temporary_; }

    // The samples the app has played so far (16-bit, interleaved), from sample `from` on.
    std::vector<std::int16_t> samples(std::size_t from = 0) const;

    // Waits up to `limitSeconds` for the app to exit: its status, or none.
    std::optional<int> waitForExit(double limitSeconds);

    // The screen as the headless host draws it at `scale` with nothing touched: the same app, bundle
    // and ad network, a second after launch on the virtual clock. None (with `error`) when that run
    // fails.
    static CGImageRef headlessFrame(double scale, std::string& error);

private:
    TemporaryDirectory folder_;
    RefusedPort adNetwork_;
    std::string temporary_, soundFile_, logFile_;
    pid_t pid_ = -1;
    std::string error_;
};
