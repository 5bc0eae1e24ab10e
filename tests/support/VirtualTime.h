#pragma once

#include "platform/foundation/Clock.h"

#include <memory>

// Installs a ManualClock as the shared clock for the life of a test and puts the previous clock
// back afterwards. advance() moves time through the main run loop, firing timers on the way.
class VirtualTime {
public:
    // Starts away from zero so that a forgotten "not set" time of 0 does not pass for a real one.
    explicit VirtualTime(double start = 1000.0);
    ~VirtualTime();
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;

    ManualClock& clock() { return *clock_; }
    double now() const { return clock_->now(); }
    // RunLoop::main().advance(seconds).
    void advance(double seconds);

private:
    std::shared_ptr<Clock> previous_;
    std::shared_ptr<ManualClock> clock_;
};
