#pragma once

#include "tests/support/TestSupport.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

// A private Wayland compositor for one test: weston, with its output a window on the test's X
// server. Of the backends Debian's weston has, only that one (x11) has a seat, with a pointer and
// a keyboard that a test can drive (XTEST on the output's window). The headless one has no seat,
// and SDL 2.26's Wayland driver crashes as it starts on a compositor without one. The CPU renderer
// puts a client's pixels on the output unchanged. Its socket is in a runtime folder
// (XDG_RUNTIME_DIR, mode 0700) of its own. The desktop is plain: no panel, no animations, a
// background of one colour, so a client's window is what differs from it. Stopped, with the
// helpers it started, when the object goes. ok() says whether it came up; when not, error() says
// why.
class WestonServer {
public:
    static constexpr const char* kWeston = "/usr/bin/weston";
    // The desktop's background, as opaque ARGB.
    static constexpr std::uint32_t kBackground = 0xFF336699;
    // What the output's window on the X server is called.
    static constexpr const char* kOutputWindowName = "Weston Compositor - screen0";

    static bool installed();

    // An output of `width` x `height` window units, `scale` pixels to a unit, on the X server
    // `display` (whose screen must hold width * scale x height * scale pixels).
    WestonServer(const std::string& display, int width, int height, int scale);
    ~WestonServer();
    WestonServer(const WestonServer&) = delete;
    WestonServer& operator=(const WestonServer&) = delete;

    bool ok() const { return pid_ > 0 && error_.empty(); }
    const std::string& error() const { return error_; }
    // What a client is given to find the compositor: XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
    const std::string& runtimeDirectory() const { return runtime_; }
    const std::string& socketName() const { return socket_; }
    // A folder with nothing in it, for a client's plugin search to find nothing.
    const std::string& emptyDirectory() const { return empty_; }
    std::string log() const;

private:
    TemporaryDirectory folder_;
    std::string runtime_, socket_, empty_, logFile_;
    pid_t pid_ = -1;
    std::string error_;
};
