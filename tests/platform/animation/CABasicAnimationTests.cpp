#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CATransform3D.h"
#include "platform/animation/LayerProperties.h"
#include "platform/graphics/UIColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Applies a one-second animation starting at 0 to `properties`, half-way through.
void applyHalfway(const std::shared_ptr<CABasicAnimation>& animation, LayerProperties& properties) {
    animation->setDuration(1);
    animation->applyToProperties(properties, 0.5);
}

struct FromToByCase {
    const char* description;
    Value from, to, by;
    double expected; // opacity half-way, starting from a model opacity of 0.2
};

TEST(CABasicAnimation, FromToAndByCombinations) {
    const FromToByCase cases[] = {
        {"from and to", Value::number(0), Value::number(1), {}, 0.5},
        {"from and by", Value::number(0.4), {}, Value::number(0.4), 0.6},
        {"by and to", {}, Value::number(1), Value::number(0.4), 0.8},
        {"from only runs to the current value", Value::number(1), {}, {}, 0.6},
        {"to only runs from the current value", {}, Value::number(1), {}, 0.6},
        {"by only adds to the current value", {}, {}, Value::number(0.4), 0.4},
        {"all three: from and to win", Value::number(0), Value::number(1), Value::number(5), 0.5},
        {"none: no change", {}, {}, {}, 0.2},
    };
    for (const FromToByCase& c : cases) {
        auto animation = CABasicAnimation::animationWithKeyPath("opacity");
        animation->setFromValue(c.from);
        animation->setToValue(c.to);
        animation->setByValue(c.by);
        LayerProperties properties;
        properties.opacity = 0.2f;
        applyHalfway(animation, properties);
        EXPECT_NEAR(properties.opacity, c.expected, 1e-6) << c.description;
    }
}

struct KeyPathCase {
    const char* keyPath;
    Value from, to;
    Value expected; // half-way
};

TEST(CABasicAnimation, AnimatesEveryLayerKeyPath) {
    const double pi = std::numbers::pi;
    const KeyPathCase cases[] = {
        {"opacity", Value::number(0), Value::number(1), Value::number(0.5)},
        {"zPosition", Value::number(0), Value::number(10), Value::number(5)},
        {"cornerRadius", Value::number(2), Value::number(4), Value::number(3)},
        {"position", Value::geometry(CGPointMake(0, 0)), Value::geometry(CGPointMake(10, 20)),
         Value::geometry(CGPointMake(5, 10))},
        {"position.x", Value::number(0), Value::number(10), Value::number(5)},
        {"position.y", Value::number(0), Value::number(10), Value::number(5)},
        {"anchorPoint", Value::geometry(CGPointMake(0, 0)), Value::geometry(CGPointMake(1, 1)),
         Value::geometry(CGPointMake(0.5, 0.5))},
        {"bounds", Value::geometry(CGRectMake(0, 0, 10, 10)), Value::geometry(CGRectMake(10, 10, 30, 50)),
         Value::geometry(CGRectMake(5, 5, 20, 30))},
        {"bounds.size", Value::geometry(CGSizeMake(10, 10)), Value::geometry(CGSizeMake(30, 50)),
         Value::geometry(CGSizeMake(20, 30))},
        {"bounds.size.width", Value::number(10), Value::number(30), Value::number(20)},
        {"bounds.origin", Value::geometry(CGPointMake(0, 0)), Value::geometry(CGPointMake(4, 8)),
         Value::geometry(CGPointMake(2, 4))},
        {"bounds.origin.y", Value::number(0), Value::number(8), Value::number(4)},
        {"transform", Value::geometry(CATransform3DIdentity),
         Value::geometry(CATransform3DMakeScale(3, 3, 1)), Value::geometry(CATransform3DMakeScale(2, 2, 1))},
        {"transform.scale", Value::number(1), Value::number(3), Value::number(2)},
        {"transform.scale.x", Value::number(1), Value::number(3), Value::number(2)},
        {"transform.scale.y", Value::number(1), Value::number(3), Value::number(2)},
        {"transform.scale.z", Value::number(1), Value::number(3), Value::number(2)},
        {"transform.rotation", Value::number(0), Value::number(pi), Value::number(pi / 2)},
        {"transform.rotation.x", Value::number(0), Value::number(1), Value::number(0.5)},
        {"transform.rotation.y", Value::number(0), Value::number(1), Value::number(0.5)},
        {"transform.rotation.z", Value::number(0), Value::number(1), Value::number(0.5)},
        {"transform.translation", Value::geometry(CGSizeMake(0, 0)), Value::geometry(CGSizeMake(10, 20)),
         Value::geometry(CGSizeMake(5, 10))},
        {"transform.translation.x", Value::number(0), Value::number(10), Value::number(5)},
        {"transform.translation.y", Value::number(0), Value::number(10), Value::number(5)},
        {"transform.translation.z", Value::number(0), Value::number(10), Value::number(5)},
        {"backgroundColor", Value::object(UIColor::colorWithRed(1, 0, 0, 1)),
         Value::object(std::make_shared<CGColor>(0, 0, 1, 0)),
         Value::array({Value::number(0.5), Value::number(0), Value::number(0.5), Value::number(0.5)})},
        {"hidden", Value::boolean(false), Value::boolean(true), Value::boolean(true)},
    };
    for (const KeyPathCase& c : cases) {
        auto animation = CABasicAnimation::animationWithKeyPath(c.keyPath);
        animation->setFromValue(c.from);
        animation->setToValue(c.to);
        LayerProperties properties;
        applyHalfway(animation, properties);
        Value shown = properties.valueForKeyPath(c.keyPath);
        if (c.expected.isArray()) { // a colour, as components
            auto color = shown.objectAs<CGColor>();
            ASSERT_TRUE(color) << c.keyPath;
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(color->components()[i], (*c.expected.asArray())[i].doubleValue(), 1e-9)
                    << c.keyPath;
        } else if (c.expected.isNumber()) {
            EXPECT_NEAR(shown.doubleValue(), c.expected.doubleValue(), 1e-9) << c.keyPath;
        } else {
            EXPECT_EQ(shown, c.expected) << c.keyPath;
        }
    }
}

TEST(CABasicAnimation, RotationSubPathTurnsTheWholeWay) {
    // Two half-turns' worth of angle, which a matrix blend could not tell from no turn at all.
    auto animation = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    animation->setFromValue(Value::number(0));
    animation->setToValue(Value::number(2 * std::numbers::pi));
    animation->setDuration(1);
    LayerProperties properties;
    animation->applyToProperties(properties, 0.25);
    CATransform3D expected = CATransform3DMakeRotation(std::numbers::pi / 2, 0, 0, 1);
    EXPECT_NEAR(properties.transform.m11, expected.m11, 1e-9);
    EXPECT_NEAR(properties.transform.m12, expected.m12, 1e-9);
    EXPECT_NEAR(properties.transform.m21, expected.m21, 1e-9);
}

TEST(CABasicAnimation, SubPathKeepsTheRestOfTheTransform) {
    LayerProperties properties;
    properties.transform =
        CATransform3DConcat(CATransform3DMakeScale(2, 2, 1), CATransform3DMakeTranslation(30, 40, 0));
    auto animation = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    animation->setToValue(Value::number(std::numbers::pi / 2));
    animation->setDuration(1);
    animation->applyToProperties(properties, 1 - 1e-12);
    EXPECT_NEAR(properties.transform.m41, 30, 1e-6);
    EXPECT_NEAR(properties.transform.m42, 40, 1e-6);
    EXPECT_NEAR(properties.valueForKeyPath("transform.scale.x").doubleValue(), 2, 1e-6);
    EXPECT_NEAR(properties.valueForKeyPath("transform.rotation.z").doubleValue(), std::numbers::pi / 2, 1e-6);
}

TEST(CABasicAnimation, UnknownOrMismatchedKeyPathsChangeNothing) {
    const char* keyPaths[] = {"frame",
                              "opacity.x",
                              "position.z",
                              "bounds.middle",
                              "transform.skew",
                              "transform.scale.w",
                              "transform.rotation.x.y",
                              "",
                              ".",
                              "shadowOpacity"};
    for (const char* keyPath : keyPaths) {
        auto animation = CABasicAnimation::animationWithKeyPath(keyPath);
        animation->setFromValue(Value::number(0));
        animation->setToValue(Value::number(1));
        LayerProperties properties;
        applyHalfway(animation, properties);
        EXPECT_EQ(properties, LayerProperties()) << keyPath;
    }
}

TEST(CABasicAnimation, ValuesOfTheWrongKindChangeNothing) {
    struct Case {
        const char* keyPath;
        Value to;
    } cases[] = {
        {"opacity", Value::string("1")},
        {"opacity", Value::number(std::numeric_limits<double>::infinity())},
        {"position", Value::number(3)},
        {"bounds", Value::geometry(CGPointMake(1, 2))},
        {"transform", Value::geometry(CGRectMake(0, 0, 1, 1))},
        {"backgroundColor", Value::array({Value::number(1), Value::number(0)})},
        {"contents", Value::string("picture.png")},
    };
    for (const Case& c : cases) {
        auto animation = CABasicAnimation::animationWithKeyPath(c.keyPath);
        animation->setFromValue(c.to);
        animation->setToValue(c.to);
        LayerProperties properties;
        applyHalfway(animation, properties);
        EXPECT_EQ(properties, LayerProperties()) << c.keyPath;
    }
}

TEST(CABasicAnimation, AffineValuesAnimateTheTransform) {
    auto animation = CABasicAnimation::animationWithKeyPath("transform");
    animation->setFromValue(Value::geometry(CGAffineTransform{1, 0, 0, 1, 0, 0}));
    animation->setToValue(Value::geometry(CGAffineTransform{1, 0, 0, 1, 20, 10}));
    LayerProperties properties;
    applyHalfway(animation, properties);
    EXPECT_EQ(properties.transform, CATransform3DMakeTranslation(10, 5, 0));
}

TEST(CABasicAnimation, DiscreteValuesSwitchHalfWay) {
    auto first = std::make_shared<NSObject>();
    auto second = std::make_shared<NSObject>();
    auto animation = CABasicAnimation::animationWithKeyPath("contents");
    animation->setFromValue(Value::object(first));
    animation->setToValue(Value::object(second));
    animation->setDuration(1);
    LayerProperties properties;
    animation->applyToProperties(properties, 0.49);
    EXPECT_EQ(properties.contents, first);
    animation->applyToProperties(properties, 0.5);
    EXPECT_EQ(properties.contents, second);
}

TEST(CABasicAnimation, CopiesAreIndependent) {
    auto animation = CABasicAnimation::animationWithKeyPath("opacity");
    animation->setToValue(Value::number(0.5));
    auto copy = std::dynamic_pointer_cast<CABasicAnimation>(animation->copy());
    ASSERT_TRUE(copy);
    animation->setToValue(Value::number(0.9));
    animation->setKeyPath("position");
    EXPECT_EQ(copy->toValue(), Value::number(0.5));
    EXPECT_EQ(copy->keyPath(), "opacity");
}

} // namespace
