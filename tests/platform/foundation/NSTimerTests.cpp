#include "platform/foundation/NSTimer.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A timer's target, recording when and with what it was called.
class Recorder : public NSObject {
public:
    void tick(const std::shared_ptr<NSTimer>& timer) {
        firedAt.push_back(Clock::shared().now());
        validDuringCall = timer->isValid();
        lastUserInfo = timer->userInfo();
        if (invalidateOnCall == static_cast<int>(firedAt.size()))
            timer->invalidate();
    }
    std::vector<double> firedAt;
    bool validDuringCall = false;
    Value lastUserInfo;
    int invalidateOnCall = 0;
};

class DerivedRecorder : public Recorder {};

} // namespace

TEST(NSTimer, OneShotFiresOnceThenReleasesItsTarget) {
    VirtualTime time;
    const double start = time.now();
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> target = recorder;
    const Value centre = Value::geometry(CGPoint{160, 25});
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.3, recorder, &Recorder::tick, centre, false);
    recorder.reset();
    ASSERT_FALSE(target.expired()); // the timer holds its target

    time.advance(0.2);
    EXPECT_TRUE(target.lock()->firedAt.empty());
    auto kept = target.lock();
    time.advance(1);
    EXPECT_EQ(kept->firedAt, (std::vector<double>{start + 0.3}));
    EXPECT_TRUE(kept->validDuringCall);
    EXPECT_EQ(kept->lastUserInfo, centre);
    EXPECT_FALSE(timer->isValid());
    kept.reset();
    EXPECT_TRUE(target.expired());
    EXPECT_EQ(timer->timeInterval(), 0);
}

TEST(NSTimer, RepeatingTimerHoldsItsTargetUntilInvalidated) {
    VirtualTime time;
    const double start = time.now();
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> target = recorder;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(60.0, recorder, &Recorder::tick, Value(), true);
    recorder.reset();

    time.advance(180);
    ASSERT_FALSE(target.expired());
    EXPECT_EQ(target.lock()->firedAt, (std::vector<double>{start + 60, start + 120, start + 180}));
    EXPECT_DOUBLE_EQ(timer->fireDate(), start + 240);
    EXPECT_EQ(timer->timeInterval(), 60);

    timer->invalidate();
    EXPECT_TRUE(target.expired());
    EXPECT_FALSE(timer->isValid());
}

TEST(NSTimer, InvalidatingFromItsOwnOperationReleasesTheTargetAfterwards) {
    VirtualTime time;
    auto recorder = std::make_shared<DerivedRecorder>(); // an operation of its base class
    recorder->invalidateOnCall = 2;
    std::weak_ptr<DerivedRecorder> target = recorder;
    std::weak_ptr<NSTimer> timer =
        NSTimer::scheduledTimerWithTimeInterval(1, recorder, &Recorder::tick, Value(), true);
    recorder.reset();
    time.advance(5);
    EXPECT_TRUE(target.expired());
    EXPECT_TRUE(timer.expired()); // nobody kept it but the run loop
}

TEST(NSTimer, TimerMadeEarlierKeepsItsFireDateWhenAdded) {
    VirtualTime time;
    const double start = time.now();
    int fired = 0;
    auto timer = NSTimer::timerWithTimeInterval(
        0.3, nullptr, [&](const auto&) { ++fired; }, Value(), false);
    time.advance(0.2);
    EXPECT_EQ(fired, 0);
    RunLoop::main().addTimer(timer);
    RunLoop::main().addTimer(timer); // adding twice changes nothing
    EXPECT_DOUBLE_EQ(timer->fireDate(), start + 0.3);
    time.advance(0.1);
    EXPECT_EQ(fired, 1);
    time.advance(1);
    EXPECT_EQ(fired, 1);
}

TEST(NSTimer, UnscheduledTimerReleasesItsTargetWhenDropped) {
    VirtualTime time;
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> target = recorder;
    NSTimer::timerWithTimeInterval(1, recorder, &Recorder::tick, Value(), true);
    recorder.reset();
    EXPECT_TRUE(target.expired());
}

TEST(NSTimer, FireByHand) {
    VirtualTime time;
    const double start = time.now();
    int fired = 0;
    auto repeating = NSTimer::scheduledTimerWithTimeInterval(
        10, nullptr, [&](const auto&) { ++fired; }, Value(), true);
    time.advance(3);
    repeating->fire();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(repeating->isValid());
    EXPECT_DOUBLE_EQ(repeating->fireDate(), start + 10); // schedule unchanged
    time.advance(7);
    EXPECT_EQ(fired, 2);
    repeating->invalidate();
    repeating->fire();
    EXPECT_EQ(fired, 2);

    auto oneShot = NSTimer::scheduledTimerWithTimeInterval(
        10, nullptr, [&](const auto&) { ++fired; }, Value(), false);
    oneShot->fire();
    EXPECT_FALSE(oneShot->isValid());
    time.advance(20);
    EXPECT_EQ(fired, 3);
}

TEST(NSTimer, ReplacingAPendingTimerFiresOnlyTheNewOne) {
    VirtualTime time;
    std::vector<int> fired;
    auto first = NSTimer::scheduledTimerWithTimeInterval(
        0.3, nullptr, [&](const auto&) { fired.push_back(1); }, Value(), false);
    time.advance(0.2);
    first->invalidate();
    auto second = NSTimer::scheduledTimerWithTimeInterval(
        0.3, nullptr, [&](const auto&) { fired.push_back(2); }, Value(), false);
    time.advance(1);
    EXPECT_EQ(fired, (std::vector<int>{2}));
}

TEST(NSTimer, IntervalsOfZeroOrLessBecomeATenthOfAMillisecond) {
    VirtualTime time;
    int fired = 0;
    for (double interval : {0.0, -1.0, std::nan("")}) {
        auto timer = NSTimer::scheduledTimerWithTimeInterval(
            interval, nullptr, [&](const auto&) { ++fired; }, Value(), true);
        EXPECT_EQ(timer->timeInterval(), NSTimer::minimumInterval) << interval;
        timer->invalidate();
    }
    auto timer = NSTimer::scheduledTimerWithTimeInterval(
        0, nullptr, [&](const auto&) { ++fired; }, Value(), true);
    time.advance(0.00105);
    timer->invalidate();
    EXPECT_NEAR(fired, 10, 1);
}
