#include "platform/animation/CAMediaTimingFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct CurvePoint {
    const char* name;
    double x;
    double y;
};

// Published figures of the named curves. The ease-out figure often quoted as 0.378140 comes
// from a looser solver; the cubic's exact value at 0.25 is 0.3781381.
const CurvePoint documentedPoints[] = {
    {kCAMediaTimingFunctionEaseIn, 0.5, 0.315357},         {kCAMediaTimingFunctionEaseOut, 0.25, 0.378138},
    {kCAMediaTimingFunctionEaseInEaseOut, 0.25, 0.129162}, {kCAMediaTimingFunctionLinear, 0.3, 0.3},
    {kCAMediaTimingFunctionDefault, 0.5, 0.802403},
};

TEST(CAMediaTimingFunction, NamedCurvesMatchPublishedValues) {
    for (const CurvePoint& point : documentedPoints) {
        auto function = CAMediaTimingFunction::functionWithName(point.name);
        ASSERT_TRUE(function) << point.name;
        EXPECT_NEAR(function->evaluate(point.x), point.y, 1e-6) << point.name << " at " << point.x;
    }
}

TEST(CAMediaTimingFunction, NamedCurvesHaveTheirControlPoints) {
    struct Named {
        const char* name;
        CGPoint c1, c2;
    } curves[] = {
        {kCAMediaTimingFunctionLinear, {0, 0}, {1, 1}},
        {kCAMediaTimingFunctionEaseIn, {0.42, 0}, {1, 1}},
        {kCAMediaTimingFunctionEaseOut, {0, 0}, {0.58, 1}},
        {kCAMediaTimingFunctionEaseInEaseOut, {0.42, 0}, {0.58, 1}},
        {kCAMediaTimingFunctionDefault, {0.25, 0.1}, {0.25, 1}},
    };
    for (const Named& curve : curves) {
        auto function = CAMediaTimingFunction::functionWithName(curve.name);
        EXPECT_EQ(function->controlPointAtIndex(0), CGPointZero) << curve.name;
        EXPECT_EQ(function->controlPointAtIndex(1), curve.c1) << curve.name;
        EXPECT_EQ(function->controlPointAtIndex(2), curve.c2) << curve.name;
        EXPECT_EQ(function->controlPointAtIndex(3), CGPointMake(1, 1)) << curve.name;
    }
}

TEST(CAMediaTimingFunction, UnknownNameGivesNone) {
    EXPECT_FALSE(CAMediaTimingFunction::functionWithName("bounce"));
    EXPECT_FALSE(CAMediaTimingFunction::functionWithName(""));
    EXPECT_FALSE(CAMediaTimingFunction::functionWithName("EaseIn"));
}

TEST(CAMediaTimingFunction, EndsAreExactAndOutsideInputIsClamped) {
    auto function = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    EXPECT_EQ(function->evaluate(0), 0);
    EXPECT_EQ(function->evaluate(1), 1);
    EXPECT_EQ(function->evaluate(-3), 0);
    EXPECT_EQ(function->evaluate(7), 1);
    EXPECT_EQ(function->evaluate(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(CAMediaTimingFunction, SymmetricCurveIsPointSymmetric) {
    auto function = CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
    for (double x = 0.05; x < 1; x += 0.05)
        EXPECT_NEAR(function->evaluate(x) + function->evaluate(1 - x), 1, 1e-6) << x;
}

TEST(CAMediaTimingFunction, CustomCurvesSolveEvenWhereTheCurveIsFlat) {
    // Control points at the corners make x(t) flat at both ends, where Newton's method stalls.
    auto function = CAMediaTimingFunction::functionWithControlPoints(1, 0, 0, 1);
    double previous = 0;
    for (double x = 0.01; x < 1; x += 0.01) {
        double y = function->evaluate(x);
        EXPECT_GE(y, previous - 1e-9) << x;
        previous = y;
    }
    EXPECT_NEAR(function->evaluate(0.5), 0.5, 1e-6);
}

TEST(CAMediaTimingFunction, MalformedControlPointsStaySolvable) {
    // x values outside [0, 1] are clamped, non-finite components fall back to the linear curve.
    auto clamped = CAMediaTimingFunction::functionWithControlPoints(-2, 0.5, 3, 0.5);
    EXPECT_EQ(clamped->controlPointAtIndex(1), CGPointMake(0, 0.5));
    EXPECT_EQ(clamped->controlPointAtIndex(2), CGPointMake(1, 0.5));
    auto nan = std::numeric_limits<float>::quiet_NaN();
    auto repaired = CAMediaTimingFunction::functionWithControlPoints(nan, nan, nan, nan);
    EXPECT_NEAR(repaired->evaluate(0.3), 0.3, 1e-6);
    EXPECT_TRUE(std::isfinite(clamped->evaluate(0.4)));
}

} // namespace
