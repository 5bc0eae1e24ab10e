#include "platform/animation/CAKeyframeAnimation.h"
#include "platform/animation/CATransform3D.h"
#include "platform/animation/LayerProperties.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

Array numbers(std::initializer_list<double> list) {
    Array array;
    for (double d : list)
        array.push_back(Value::number(d));
    return array;
}

// zPosition shown by a one-second keyframe animation at `fraction` of its pass.
double zAt(const CAKeyframeAnimation& animation, double fraction) {
    LayerProperties properties;
    properties.zPosition = -100;
    animation.applyToProperties(properties, fraction);
    return properties.zPosition;
}

std::shared_ptr<CAKeyframeAnimation> zAnimation(Array values, std::vector<double> keyTimes = {}) {
    auto animation = CAKeyframeAnimation::animationWithKeyPath("zPosition");
    animation->setValues(std::move(values));
    animation->setKeyTimes(std::move(keyTimes));
    animation->setDuration(1);
    animation->setFillMode(kCAFillModeForwards);
    return animation;
}

struct KeyframeCase {
    const char* description;
    Array values;
    std::vector<double> keyTimes;
    double fraction;
    double expected;
};

TEST(CAKeyframeAnimation, LinearValuesAtFractions) {
    const KeyframeCase cases[] = {
        {"evenly spread, first segment", numbers({0, 10, 5}), {}, 0.25, 5},
        {"evenly spread, second segment", numbers({0, 10, 5}), {}, 0.75, 7.5},
        {"evenly spread, at a key", numbers({0, 10, 5}), {}, 0.5, 10},
        {"at the end", numbers({0, 10, 5}), {}, 1, 5},
        {"key times", numbers({0, 10, 20}), {0, 0.8, 1}, 0.4, 5},
        {"key times, last segment", numbers({0, 10, 20}), {0, 0.8, 1}, 0.9, 15},
        {"too few key times are ignored", numbers({0, 10, 20}), {0, 1}, 0.25, 5},
        {"too many key times are ignored", numbers({0, 10, 20}), {0, 0.1, 0.2, 1}, 0.25, 5},
        // Key times out of order: the first segment that encloses the time wins; one that runs
        // backwards encloses nothing.
        {"out of order, first segment", numbers({0, 1, 2, 3}), {0, 0.7, 0.3, 1}, 0.35, 0.5},
        {"out of order, end of first segment", numbers({0, 1, 2, 3}), {0, 0.7, 0.3, 1}, 0.7, 1},
        {"out of order, after the backward step",
         numbers({0, 1, 2, 3}),
         {0, 0.7, 0.3, 1},
         0.8,
         2 + 0.5 / 0.7},
        {"out of order, backward step skipped", numbers({0, 1, 2, 3}), {0.5, 0.8, 0.2, 1}, 0.3, 2.125},
        {"out of order, time enclosed by none", numbers({0, 1, 2, 3}), {0, 0.2, 0.1, 0.15}, 0.5, 1},
        {"key times beyond [0, 1]", numbers({0, 10}), {0, 2}, 0.5, 2.5},
        {"one value holds", numbers({7}), {}, 0.3, 7},
    };
    for (const KeyframeCase& c : cases)
        EXPECT_NEAR(zAt(*zAnimation(c.values, c.keyTimes), c.fraction), c.expected, 1e-9) << c.description;
}

TEST(CAKeyframeAnimation, DiscreteValuesHoldUntilTheNextKeyTime) {
    const KeyframeCase cases[] = {
        {"evenly spread, first", numbers({1, 2, 3}), {}, 0.2, 1},
        {"evenly spread, second", numbers({1, 2, 3}), {}, 0.4, 2},
        {"evenly spread, third", numbers({1, 2, 3}), {}, 0.7, 3},
        {"evenly spread, end", numbers({1, 2, 3}), {}, 1, 3},
        {"key times", numbers({1, 2, 3}), {0, 0.5, 0.9}, 0.6, 2},
        {"key times, last", numbers({1, 2, 3}), {0, 0.5, 0.9}, 0.95, 3},
        {"one more key time than values", numbers({1, 2, 3}), {0, 0.1, 0.2, 1}, 0.15, 2},
    };
    for (const KeyframeCase& c : cases) {
        auto animation = zAnimation(c.values, c.keyTimes);
        animation->setCalculationMode(kCAAnimationDiscrete);
        EXPECT_EQ(zAt(*animation, c.fraction), c.expected) << c.description;
    }
}

TEST(CAKeyframeAnimation, TimingFunctionsPaceTheirSegments) {
    auto animation = zAnimation(numbers({0, 1, 2}));
    // A second segment without a function is linear.
    animation->setTimingFunctions({CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn)});
    EXPECT_NEAR(zAt(*animation, 0.25), 0.315357, 1e-6);
    EXPECT_NEAR(zAt(*animation, 0.75), 1.5, 1e-9);
}

TEST(CAKeyframeAnimation, NoValuesChangeNothing) {
    auto animation = zAnimation({});
    EXPECT_EQ(zAt(*animation, 0.5), -100);
}

TEST(CAKeyframeAnimation, ClickPulseSwellsThenCollapses) {
    // A pulse that swells to 1.4 times its size by 0.2 s, collapses to a speck at 0.5 s and stays so.
    auto pulse = CAKeyframeAnimation::animationWithKeyPath("transform");
    pulse->setValues({Value::geometry(CATransform3DIdentity),
                      Value::geometry(CATransform3DMakeScale(1.4, 1.4, 1)),
                      Value::geometry(CATransform3DMakeScale(0.001, 0.001, 1))});
    pulse->setKeyTimes({0, 0.4, 1});
    pulse->setDuration(0.5);
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(kCAFillModeForwards);

    struct Moment {
        double time;
        double scale;
    } moments[] = {{0, 1}, {0.1, 1.2}, {0.2, 1.4}, {0.35, 0.7005}, {0.5, 0.001}, {3, 0.001}};
    for (const Moment& m : moments) {
        LayerProperties properties;
        pulse->applyToProperties(properties, m.time);
        EXPECT_NEAR(properties.transform.m11, m.scale, 1e-9) << m.time;
        EXPECT_NEAR(properties.transform.m22, m.scale, 1e-9) << m.time;
        EXPECT_NEAR(properties.transform.m33, 1, 1e-9) << m.time;
    }
}

} // namespace
