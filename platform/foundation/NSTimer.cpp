#include "NSTimer.h"

#include "Clock.h"

NSTimer::NSTimer(double interval, std::shared_ptr<void> target, Operation operation, Value userInfo,
                 bool repeats)
    : interval_(interval > minimumInterval ? interval : minimumInterval), repeats_(repeats),
      fireDate_(Clock::shared().now() + interval_), userInfo_(std::move(userInfo)),
      target_(std::move(target)), operation_(std::make_shared<const Operation>(std::move(operation))) {}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(double interval, std::shared_ptr<void> target,
                                                        Operation operation, Value userInfo, bool repeats) {
    return std::shared_ptr<NSTimer>(
        new NSTimer(interval, std::move(target), std::move(operation), std::move(userInfo), repeats));
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval,
                                                                 std::shared_ptr<void> target,
                                                                 Operation operation, Value userInfo,
                                                                 bool repeats) {
    auto timer = timerWithTimeInterval(interval, std::move(target), std::move(operation), std::move(userInfo),
                                       repeats);
    RunLoop::main().addTimer(timer);
    return timer;
}

void NSTimer::scheduleOn(RunLoop& loop) {
    if (!valid_ || scheduled_.isValid())
        return;
    auto self = std::static_pointer_cast<NSTimer>(shared_from_this());
    // The loop's reference to the timer lives in this action, dropped when the timer is invalidated.
    scheduled_ = loop.scheduleAt(fireDate_, repeats_ ? interval_ : 0, [self] { self->fire(); });
}

void NSTimer::fire() {
    if (!valid_)
        return;
    auto self = std::static_pointer_cast<NSTimer>(shared_from_this());
    // Held through the call, which may invalidate this timer and so release them.
    auto target = target_;
    auto operation = operation_;
    if (*operation)
        (*operation)(self);
    if (!repeats_)
        invalidate();
}

void NSTimer::invalidate() {
    if (!valid_)
        return;
    valid_ = false;
    fireDate_ = fireDate();
    auto self = weak_from_this().lock(); // the loop may hold the last reference
    auto scheduled = std::exchange(scheduled_, {});
    auto target = std::move(target_);
    auto operation = std::move(operation_);
    scheduled.invalidate();
}

double NSTimer::fireDate() const {
    return scheduled_.isValid() ? scheduled_.fireDate() : fireDate_;
}
