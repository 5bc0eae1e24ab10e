#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <optional>

// The display tick: once per pass of the run loop (before it waits) it moves the layer
// animations to the clock's time, lays out the windows that need it, and tells the host when the
// screen must be drawn again. Nothing changed and nothing animating means no frame and no timer:
// an idle application does not wake up.
//
// For the hosts:
//   setFrameHandler(h)  h runs inside the tick whenever the screen needs drawing; it draws (or
//                       notes that it must). The layer trees are compared with the state they had
//                       right after the last handler call, so what the handler itself does
//                       (displaying layers) does not ask for another frame.
//   needsRedraw()       the same question asked by a host that draws at its own pace.
//   nextChangeTime()    when the screen will next change by itself (running animations): now
//                       while anything moves, a later time for an animation that has not begun,
//                       none when nothing will change.
//   setFrameInterval(s) while anything animates, the tick wakes the run loop every s seconds
//                       (1/60 by default) and draws no faster than that however often the loop
//                       turns; a host that paces frames to the display sets its own.
//
// Main thread only.
class UIDisplay {
public:
    using FrameHandler = std::function<void()>;

    static UIDisplay& shared();

    // Hooks the tick into the loop's before-waiting observers (again attaching moves it).
    void attach(RunLoop& loop = RunLoop::main());
    void detach();
    bool isAttached() const { return loop_ != nullptr; }

    void setFrameHandler(FrameHandler handler) { frameHandler_ = std::move(handler); }
    void setFrameInterval(double seconds);
    double frameInterval() const { return frameInterval_; }

    // One tick at the shared clock's time (the observer calls it; tests may too).
    void tick();

    // Whether the windows changed since the frame handler last ran, or anything is animating.
    bool needsRedraw() const;
    // For a host that drew without the handler: the current state counts as drawn.
    void markDrawn();
    std::optional<double> nextChangeTime() const;
    // Frames handed to the frame handler so far (the idle benchmark counts them).
    std::uint64_t frameCount() const { return frameCount_; }

private:
    UIDisplay() = default;
    std::uint64_t fingerprint() const;
    void scheduleWake();

    RunLoop* loop_ = nullptr;
    RunLoop::ObserverId observer_ = 0;
    RunLoop::TimerHandle wakeTimer_;
    double wakeTime_ = 0;
    FrameHandler frameHandler_;
    double frameInterval_ = 1.0 / 60;
    std::uint64_t drawnFingerprint_ = 0;
    bool drawnOnce_ = false;
    std::optional<double> lastFrameTime_;
    bool ticking_ = false;
    std::uint64_t frameCount_ = 0;
};
