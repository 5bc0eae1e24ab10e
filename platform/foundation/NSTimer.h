#pragma once

#include "NSObject.h"
#include "RunLoop.h"
#include "Value.h"

#include <functional>
#include <memory>
#include <type_traits>

// A timer with a target and an operation. As on the phone, a scheduled timer is held by the run
// loop, and the timer holds its target (and the operation with whatever it captured) until it has
// fired for the last time or is invalidated. Dates are steady Clock seconds.
//
// An interval under 0.1 ms (zero or less included) becomes 0.1 ms, for one-shot and repeating
// timers alike, so that no timer keeps the loop busy.
class NSTimer : public NSObject {
public:
    using Operation = std::function<void(const std::shared_ptr<NSTimer>& timer)>;
    template <typename T> using MemberOperation = void (T::*)(const std::shared_ptr<NSTimer>& timer);

    static constexpr double minimumInterval = 0.0001;

    // A timer scheduled on the main run loop, first firing one interval from now.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval,
                                                                   std::shared_ptr<void> target,
                                                                   Operation operation, Value userInfo,
                                                                   bool repeats);
    template <typename T, typename C>
    requires std::is_convertible_v<T*, C*>
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval,
                                                                   const std::shared_ptr<T>& target,
                                                                   MemberOperation<C> operation,
                                                                   Value userInfo, bool repeats) {
        return scheduledTimerWithTimeInterval(interval, target, bind(target, operation), std::move(userInfo),
                                              repeats);
    }

    // A timer that is not yet scheduled (RunLoop::addTimer); its fire date is already set to one
    // interval from now.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, std::shared_ptr<void> target,
                                                          Operation operation, Value userInfo, bool repeats);
    template <typename T, typename C>
    requires std::is_convertible_v<T*, C*>
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, const std::shared_ptr<T>& target,
                                                          MemberOperation<C> operation, Value userInfo,
                                                          bool repeats) {
        return timerWithTimeInterval(interval, target, bind(target, operation), std::move(userInfo), repeats);
    }

    // Calls the operation now, without changing a repeating timer's schedule; a one-shot timer is
    // invalidated afterwards. Does nothing once the timer is invalid.
    void fire();
    // Unschedules the timer and releases its target and operation. The timer stays valid while its
    // own operation runs and a one-shot timer is invalidated after it has returned.
    void invalidate();
    bool isValid() const { return valid_; }
    double fireDate() const;
    // The repeat interval; 0 for a one-shot timer.
    double timeInterval() const { return repeats_ ? interval_ : 0; }
    const Value& userInfo() const { return userInfo_; }

    std::string className() const override { return "NSTimer"; }

private:
    friend class RunLoop;
    NSTimer(double interval, std::shared_ptr<void> target, Operation operation, Value userInfo, bool repeats);
    void scheduleOn(RunLoop& loop);

    template <typename T, typename C>
    static Operation bind(const std::shared_ptr<T>& target, MemberOperation<C> operation) {
        // The timer itself keeps the target alive for as long as it can call it.
        C* object = target.get();
        return [object, operation](const std::shared_ptr<NSTimer>& timer) { (object->*operation)(timer); };
    }

    double interval_;
    bool repeats_;
    bool valid_ = true;
    double fireDate_;
    Value userInfo_;
    std::shared_ptr<void> target_;
    std::shared_ptr<const Operation> operation_;
    RunLoop::TimerHandle scheduled_;
};
