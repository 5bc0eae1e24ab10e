#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/LayerProperties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// An opacity animation from 0 to 1, so the opacity it shows is the fraction of its pass; a
// layer's opacity of -1 means the animation had no effect.
std::optional<double> shownFraction(const CABasicAnimation& animation, double parentTime) {
    LayerProperties properties;
    properties.opacity = -1;
    animation.applyToProperties(properties, parentTime);
    if (properties.opacity == -1)
        return std::nullopt;
    return properties.opacity;
}

std::shared_ptr<CABasicAnimation> opacityAnimation() {
    auto animation = CABasicAnimation::animationWithKeyPath("opacity");
    animation->setFromValue(Value::number(0));
    animation->setToValue(Value::number(1));
    animation->setBeginTime(10);
    animation->setDuration(1);
    return animation;
}

struct TimingCase {
    const char* description;
    std::function<void(CABasicAnimation&)> setUp;
    double parentTime;
    std::optional<double> fraction; // none: no effect
};

const TimingCase timingCases[] = {
    {"before the start, removed fill", [](CABasicAnimation&) {}, 9.5, std::nullopt},
    {"before the start, backwards fill", [](CABasicAnimation& a) { a.setFillMode(kCAFillModeBackwards); },
     9.5, 0},
    {"before the start, both", [](CABasicAnimation& a) { a.setFillMode(kCAFillModeBoth); }, 9.5, 0},
    {"before the start, forwards fill", [](CABasicAnimation& a) { a.setFillMode(kCAFillModeForwards); }, 9.5,
     std::nullopt},
    {"at the start", [](CABasicAnimation&) {}, 10, 0},
    {"a quarter in", [](CABasicAnimation&) {}, 10.25, 0.25},
    {"at the end, removed fill", [](CABasicAnimation&) {}, 11, std::nullopt},
    {"at the end, forwards fill", [](CABasicAnimation& a) { a.setFillMode(kCAFillModeForwards); }, 11, 1},
    {"after the end, both", [](CABasicAnimation& a) { a.setFillMode(kCAFillModeBoth); }, 50, 1},
    {"after the end, backwards fill", [](CABasicAnimation& a) { a.setFillMode(kCAFillModeBackwards); }, 50,
     std::nullopt},
    {"unknown fill mode counts as removed", [](CABasicAnimation& a) { a.setFillMode("sideways"); }, 50,
     std::nullopt},

    {"no duration lasts 0.25 s", [](CABasicAnimation& a) { a.setDuration(0); }, 10.125, 0.5},
    {"no duration ends at 0.25 s", [](CABasicAnimation& a) { a.setDuration(0); }, 10.25, std::nullopt},

    {"repeat 2.5, second pass", [](CABasicAnimation& a) { a.setRepeatCount(2.5f); }, 11.25, 0.25},
    {"repeat 2.5, third pass", [](CABasicAnimation& a) { a.setRepeatCount(2.5f); }, 12.25, 0.25},
    {"repeat 2.5 holds half-way",
     [](CABasicAnimation& a) {
         a.setRepeatCount(2.5f);
         a.setFillMode(kCAFillModeForwards);
     },
     20, 0.5},
    {"repeat 2.5 ends after 2.5 s", [](CABasicAnimation& a) { a.setRepeatCount(2.5f); }, 12.5, std::nullopt},
    {"repeat 0.5 ends half-way", [](CABasicAnimation& a) { a.setRepeatCount(0.5f); }, 10.5, std::nullopt},
    {"repeat duration 1.5",
     [](CABasicAnimation& a) {
         a.setRepeatDuration(1.5);
         a.setFillMode(kCAFillModeForwards);
     },
     11.25, 0.25},
    {"repeat duration 1.5 holds half-way",
     [](CABasicAnimation& a) {
         a.setRepeatDuration(1.5);
         a.setFillMode(kCAFillModeForwards);
     },
     11.5, 0.5},
    {"infinite repeat never ends",
     [](CABasicAnimation& a) { a.setRepeatCount(std::numeric_limits<float>::infinity()); }, 1e6 + 10.5, 0.5},

    {"autoreverse, forwards half", [](CABasicAnimation& a) { a.setAutoreverses(true); }, 10.25, 0.25},
    {"autoreverse, backwards half", [](CABasicAnimation& a) { a.setAutoreverses(true); }, 11.25, 0.75},
    {"autoreverse doubles the run", [](CABasicAnimation& a) { a.setAutoreverses(true); }, 11.9, 0.1},
    {"autoreverse ends at the start",
     [](CABasicAnimation& a) {
         a.setAutoreverses(true);
         a.setFillMode(kCAFillModeForwards);
     },
     12, 0},
    {"autoreverse repeated twice",
     [](CABasicAnimation& a) {
         a.setAutoreverses(true);
         a.setRepeatCount(2);
     },
     13.5, 0.5},

    {"speed 2 runs twice as fast", [](CABasicAnimation& a) { a.setSpeed(2); }, 10.25, 0.5},
    {"speed 2 ends after half a second", [](CABasicAnimation& a) { a.setSpeed(2); }, 10.5, std::nullopt},
    {"speed 0.5 runs half as fast", [](CABasicAnimation& a) { a.setSpeed(0.5f); }, 11, 0.5},
    {"speed 0 pauses at the time offset",
     [](CABasicAnimation& a) {
         a.setSpeed(0);
         a.setTimeOffset(0.3);
     },
     1e6, 0.3},
    {"speed 0 pauses before the begin time too",
     [](CABasicAnimation& a) {
         a.setSpeed(0);
         a.setTimeOffset(0.3);
     },
     0, 0.3},

    {"time offset starts part-way", [](CABasicAnimation& a) { a.setTimeOffset(0.5); }, 10, 0.5},
    {"time offset plays on to the end", [](CABasicAnimation& a) { a.setTimeOffset(0.5); }, 10.4, 0.9},
    {"time offset then wraps to the start", [](CABasicAnimation& a) { a.setTimeOffset(0.5); }, 10.6, 0.1},
    {"time offset keeps the length", [](CABasicAnimation& a) { a.setTimeOffset(0.5); }, 11, std::nullopt},
    {"time offset ends where it began",
     [](CABasicAnimation& a) {
         a.setTimeOffset(0.5);
         a.setFillMode(kCAFillModeForwards);
     },
     11, 0.5},
    {"time offset with speed",
     [](CABasicAnimation& a) {
         a.setTimeOffset(0.25);
         a.setSpeed(2);
     },
     10.125, 0.5},

    {"timing function paces the pass",
     [](CABasicAnimation& a) {
         a.setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn));
     },
     10.5, 0.315357},

    {"negative duration is no duration", [](CABasicAnimation& a) { a.setDuration(-4); }, 10.125, 0.5},
    {"infinite duration is no duration", [](CABasicAnimation& a) { a.setDuration(inf); }, 10.125, 0.5},
    {"negative speed is speed 1", [](CABasicAnimation& a) { a.setSpeed(-2); }, 10.25, 0.25},
    {"infinite speed is speed 1",
     [](CABasicAnimation& a) { a.setSpeed(std::numeric_limits<float>::infinity()); }, 10.25, 0.25},
    {"NaN repeat count is once",
     [](CABasicAnimation& a) { a.setRepeatCount(std::numeric_limits<float>::quiet_NaN()); }, 11.25,
     std::nullopt},
    {"NaN begin time is 0", [](CABasicAnimation& a) { a.setBeginTime(nan); }, 0.25, 0.25},
    {"NaN time offset is 0", [](CABasicAnimation& a) { a.setTimeOffset(nan); }, 10.25, 0.25},
};

TEST(CAAnimationTiming, PassFractionAtParentTime) {
    for (const TimingCase& c : timingCases) {
        auto animation = opacityAnimation();
        c.setUp(*animation);
        auto shown = shownFraction(*animation, c.parentTime);
        if (!c.fraction) {
            EXPECT_FALSE(shown) << c.description << ": shows " << shown.value_or(0);
        } else {
            ASSERT_TRUE(shown) << c.description;
            EXPECT_NEAR(*shown, *c.fraction, 1e-6) << c.description;
        }
    }
}

TEST(CAAnimationTiming, PhasesAndEndTime) {
    auto animation = opacityAnimation();
    animation->setRepeatCount(2);
    animation->setSpeed(2);
    EXPECT_EQ(animation->activeDuration(), 2);
    EXPECT_EQ(animation->endTime(), 11);
    EXPECT_EQ(animation->phaseAtTime(9.99), CAAnimation::Phase::Before);
    EXPECT_EQ(animation->phaseAtTime(10), CAAnimation::Phase::Active);
    EXPECT_EQ(animation->phaseAtTime(10.99), CAAnimation::Phase::Active);
    EXPECT_EQ(animation->phaseAtTime(11), CAAnimation::Phase::After);

    animation->setSpeed(0);
    EXPECT_EQ(animation->endTime(), inf);
    EXPECT_EQ(animation->phaseAtTime(1e9), CAAnimation::Phase::Active);
}

TEST(CAAnimationTiming, DefaultsAsOnThePhone) {
    CABasicAnimation animation;
    EXPECT_EQ(animation.duration(), 0);
    EXPECT_EQ(animation.effectiveDuration(), 0.25);
    EXPECT_EQ(animation.repeatCount(), 0);
    EXPECT_EQ(animation.activeDuration(), 0.25);
    EXPECT_EQ(animation.speed(), 1);
    EXPECT_EQ(animation.beginTime(), 0);
    EXPECT_EQ(animation.timeOffset(), 0);
    EXPECT_FALSE(animation.autoreverses());
    EXPECT_EQ(animation.fillMode(), kCAFillModeRemoved);
    EXPECT_TRUE(animation.removedOnCompletion());
    EXPECT_FALSE(animation.timingFunction());
}

TEST(CAAnimationTiming, GettersReportWhatWasKept) {
    CABasicAnimation animation;
    animation.setDuration(-1);
    animation.setSpeed(-3);
    animation.setRepeatCount(-2);
    animation.setBeginTime(inf);
    animation.setTimeOffset(-inf);
    animation.setRepeatDuration(nan);
    EXPECT_EQ(animation.duration(), 0);
    EXPECT_EQ(animation.speed(), 1);
    EXPECT_EQ(animation.repeatCount(), 0);
    EXPECT_EQ(animation.beginTime(), 0);
    EXPECT_EQ(animation.timeOffset(), 0);
    EXPECT_EQ(animation.repeatDuration(), 0);

    // Legitimate values are kept as given, negative begin times and offsets included.
    animation.setDuration(1.5);
    animation.setSpeed(0);
    animation.setRepeatCount(std::numeric_limits<float>::infinity());
    animation.setBeginTime(-2);
    animation.setTimeOffset(-0.5);
    EXPECT_EQ(animation.duration(), 1.5);
    EXPECT_EQ(animation.speed(), 0);
    EXPECT_EQ(animation.repeatCount(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(animation.beginTime(), -2);
    EXPECT_EQ(animation.timeOffset(), -0.5);
}

} // namespace
