#pragma once

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <optional>

// The display tick of a scene made of bare layers (LayerScene): once per pass of the run loop,
// before it waits, it moves the layer animations to the clock's time and runs the frame handler,
// which draws when the layers changed. While an animation runs it wakes the loop every frame
// interval; with nothing animating it schedules nothing, so an idle scene does not wake up.
//
// Passes closer together than the frame interval (a busy loop) are folded into one at the end of
// the interval, so frames never come faster than the display takes them.
class DisplayTicker {
public:
    explicit DisplayTicker(RunLoop& loop = RunLoop::main());
    ~DisplayTicker();
    DisplayTicker(const DisplayTicker&) = delete;
    DisplayTicker& operator=(const DisplayTicker&) = delete;

    // Starting again replaces the handler and the interval. An interval that is not positive and
    // finite means 1/60 s.
    void start(std::function<void()> handler, double frameInterval);
    void stop();
    bool isRunning() const { return observer_ != 0; }

    // One tick now, outside the pacing.
    void tickNow();

private:
    void beforeWaiting();
    void wakeAt(double time);

    RunLoop& loop_;
    RunLoop::ObserverId observer_ = 0;
    RunLoop::TimerHandle wakeTimer_;
    std::function<void()> handler_;
    double frameInterval_ = 1.0 / 60;
    std::optional<double> lastTick_;
    bool ticking_ = false;
};
