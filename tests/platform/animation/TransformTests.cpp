#include "platform/animation/CATransform3D.h"
#include "platform/animation/TransformDecomposition.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

std::array<double, 16> numbersOf(const CATransform3D& t) {
    return {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
            t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
}

void expectNear(const CATransform3D& actual, const CATransform3D& expected, const char* what) {
    auto a = numbersOf(actual), e = numbersOf(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-9) << what << ", element " << i;
}

CGPoint apply(const CATransform3D& t, CGPoint p) {
    return {p.x * t.m11 + p.y * t.m21 + t.m41, p.x * t.m12 + p.y * t.m22 + t.m42};
}

TEST(CATransform3D, RowVectorConventions) {
    // A quarter turn about z takes the x axis to the y axis (y grows downward on screen).
    CGPoint turned = apply(CATransform3DMakeRotation(pi / 2, 0, 0, 1), {1, 0});
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);
    // Concat(a, b) applies a first.
    auto scaleThenMove =
        CATransform3DConcat(CATransform3DMakeScale(2, 2, 1), CATransform3DMakeTranslation(10, 0, 0));
    EXPECT_EQ(apply(scaleThenMove, {1, 1}), CGPointMake(12, 2));
    // Translate(t, ...) moves before t.
    auto moveThenScale = CATransform3DTranslate(CATransform3DMakeScale(2, 2, 1), 10, 0, 0);
    EXPECT_EQ(apply(moveThenScale, {1, 1}), CGPointMake(22, 2));
    EXPECT_TRUE(CATransform3DIsIdentity(CATransform3DMakeRotation(1, 0, 0, 0)));
}

TEST(CATransform3D, InvertAndAffineConversions) {
    auto t = CATransform3DRotate(CATransform3DMakeTranslation(3, -4, 5), 0.7, 1, 2, 3);
    t.m34 = -1.0 / 500;
    expectNear(CATransform3DConcat(t, CATransform3DInvert(t)), CATransform3DIdentity, "t x inverse");
    auto singular = CATransform3DMakeScale(0, 1, 1);
    EXPECT_EQ(CATransform3DInvert(singular), singular);

    CGAffineTransform affine{1, 2, 3, 4, 5, 6};
    auto widened = CATransform3DMakeAffineTransform(affine);
    EXPECT_TRUE(CATransform3DIsAffine(widened));
    EXPECT_EQ(CATransform3DGetAffineTransform(widened), affine);
    EXPECT_FALSE(CATransform3DIsAffine(CATransform3DMakeRotation(0.3, 1, 0, 0)));
}

TEST(TransformDecomposition, RecomposesWhatItDecomposed) {
    CATransform3D sheared = CATransform3DIdentity;
    sheared.m21 = 0.5;
    sheared.m32 = -0.25;
    CATransform3D perspective = CATransform3DMakeRotation(0.4, 0, 1, 0);
    perspective.m34 = -1.0 / 500;
    const CATransform3D transforms[] = {
        CATransform3DIdentity,
        CATransform3DMakeScale(1.4, 1.4, 1),
        CATransform3DMakeScale(-1, 1, 1),
        CATransform3DMakeScale(1, -2, 3),
        CATransform3DMakeRotation(2.5, 1, 2, 3),
        CATransform3DConcat(CATransform3DMakeScale(2, 3, 4), CATransform3DMakeRotation(-1, 0.3, 0.2, 1)),
        CATransform3DTranslate(CATransform3DMakeRotation(pi, 0, 0, 1), 7, 8, 9),
        sheared,
        perspective,
    };
    for (const auto& t : transforms) {
        auto parts = TransformDecomposition::decompose(t);
        ASSERT_TRUE(parts);
        expectNear(parts->recompose(), t, "round trip");
    }
}

TEST(TransformDecomposition, FlattenedOrNonFiniteTransformsDoNotDecompose) {
    EXPECT_FALSE(TransformDecomposition::decompose(CATransform3DMakeScale(0, 1, 1)));
    EXPECT_FALSE(TransformDecomposition::decompose(CATransform3DMakeScale(1, 1, 0)));
    CATransform3D bad = CATransform3DIdentity;
    bad.m42 = std::nan("");
    EXPECT_FALSE(TransformDecomposition::decompose(bad));
}

TEST(TransformDecomposition, EulerAnglesRoundTrip) {
    const std::array<double, 3> angles[] = {
        {0, 0, 0}, {0.3, 0, 0}, {0, -0.7, 0}, {0, 0, 2.9}, {0.4, -0.5, 1.2}};
    for (const auto& a : angles) {
        TransformDecomposition parts;
        parts.setEulerAngles(a);
        auto back = parts.eulerAngles();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], a[i], 1e-9);
    }
}

TEST(TransformInterpolation, TurningStaysRigid) {
    auto from = CATransform3DIdentity;
    auto to = CATransform3DMakeRotation(pi / 2, 0, 0, 1);
    expectNear(interpolateTransform(from, to, 0.5), CATransform3DMakeRotation(pi / 4, 0, 0, 1),
               "half a quarter turn");
    expectNear(interpolateTransform(from, to, 0), from, "start");
    expectNear(interpolateTransform(from, to, 1), to, "end");
}

TEST(TransformInterpolation, PartsMoveTogether) {
    auto from = CATransform3DConcat(CATransform3DMakeScale(1, 1, 1), CATransform3DMakeTranslation(0, 0, 0));
    auto to = CATransform3DConcat(
        CATransform3DConcat(CATransform3DMakeScale(3, 3, 1), CATransform3DMakeRotation(1, 0, 0, 1)),
        CATransform3DMakeTranslation(40, 20, 0));
    auto half = CATransform3DConcat(
        CATransform3DConcat(CATransform3DMakeScale(2, 2, 1), CATransform3DMakeRotation(0.5, 0, 0, 1)),
        CATransform3DMakeTranslation(20, 10, 0));
    expectNear(interpolateTransform(from, to, 0.5), half, "half-way");
}

TEST(TransformInterpolation, FlattenedEndsBlendNumberByNumber) {
    auto half = interpolateTransform(CATransform3DIdentity, CATransform3DMakeScale(0, 0, 1), 0.5);
    expectNear(half, CATransform3DMakeScale(0.5, 0.5, 1), "towards a zero scale");
}

} // namespace
