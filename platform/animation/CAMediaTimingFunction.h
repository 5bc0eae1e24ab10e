#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSObject.h"

#include <memory>
#include <string>
#include <string_view>

inline constexpr const char* kCAMediaTimingFunctionLinear = "linear";
inline constexpr const char* kCAMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kCAMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kCAMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kCAMediaTimingFunctionDefault = "default";

// A pacing curve: a cubic Bézier from (0, 0) to (1, 1) through two control points, mapping the
// elapsed fraction of an animation (x) to the fraction of its change (y). Immutable once made.
class CAMediaTimingFunction : public NSObject {
public:
    // One of the five named curves, or null for a name that is not one of them.
    static std::shared_ptr<CAMediaTimingFunction> functionWithName(std::string_view name);
    // Control point x values are clamped to [0, 1] so that every x has exactly one y; a component
    // that is not a finite number is replaced by the matching one of the linear curve.
    static std::shared_ptr<CAMediaTimingFunction> functionWithControlPoints(float c1x, float c1y, float c2x,
                                                                            float c2y);

    CAMediaTimingFunction(CGPoint controlPoint1, CGPoint controlPoint2);

    // 0 is (0, 0), 1 and 2 the control points, 3 is (1, 1); any other index gives (0, 0).
    CGPoint controlPointAtIndex(int index) const;

    // y for x, precise to 1e-6. x outside [0, 1] (or not a number) is clamped first.
    double evaluate(double x) const;

    std::string className() const override { return "CAMediaTimingFunction"; }

private:
    double sampleX(double t) const { return ((ax_ * t + bx_) * t + cx_) * t; }
    double sampleY(double t) const { return ((ay_ * t + by_) * t + cy_) * t; }
    double sampleDerivativeX(double t) const { return (3 * ax_ * t + 2 * bx_) * t + cx_; }
    double solveForT(double x) const;

    CGPoint c1_;
    CGPoint c2_;
    double ax_, bx_, cx_, ay_, by_, cy_;
};
