#pragma once

#include <memory>

// Where every time-dependent behaviour takes its time from. Steady time (seconds, arbitrary
// origin) drives timers, animations and throttles; wall time (seconds since 1970) gives dates and
// file modification times. Tests install a ManualClock and advance it instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;      // steady seconds
    virtual double wallTime() const = 0; // seconds since 1970-01-01 UTC

    // The process clock (a SystemClock unless a test installed another).
    static Clock& shared();
    static std::shared_ptr<Clock> sharedPointer();
    static void setShared(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
public:
    double now() const override;
    double wallTime() const override;
};

// A clock that moves only when told to. Wall time moves with steady time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double wallTimeAtStart = 1'700'000'000.0) : wallStart_(wallTimeAtStart) {}
    double now() const override { return steady_; }
    double wallTime() const override { return wallStart_ + steady_; }
    void set(double steadySeconds) { steady_ = steadySeconds; }
    // Moves time only; RunLoop::advance moves time and fires what became due.
    void advance(double seconds) { steady_ += seconds; }

private:
    double steady_ = 0;
    double wallStart_;
};
