#include "CAMediaTimingFunction.h"

#include <algorithm>
#include <cmath>

namespace {

double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

} // namespace

std::shared_ptr<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(std::string_view name) {
    struct Named {
        std::string_view name;
        CGPoint c1, c2;
    };
    static constexpr Named curves[] = {
        {kCAMediaTimingFunctionLinear, {0, 0}, {1, 1}},
        {kCAMediaTimingFunctionEaseIn, {0.42, 0}, {1, 1}},
        {kCAMediaTimingFunctionEaseOut, {0, 0}, {0.58, 1}},
        {kCAMediaTimingFunctionEaseInEaseOut, {0.42, 0}, {0.58, 1}},
        {kCAMediaTimingFunctionDefault, {0.25, 0.1}, {0.25, 1}},
    };
    for (const Named& curve : curves) {
        if (curve.name == name)
            return std::make_shared<CAMediaTimingFunction>(curve.c1, curve.c2);
    }
    return nullptr;
}

std::shared_ptr<CAMediaTimingFunction>
CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y, float c2x, float c2y) {
    return std::make_shared<CAMediaTimingFunction>(CGPoint{c1x, c1y}, CGPoint{c2x, c2y});
}

CAMediaTimingFunction::CAMediaTimingFunction(CGPoint controlPoint1, CGPoint controlPoint2) {
    c1_ = {std::clamp(finiteOr(controlPoint1.x, 0), 0.0, 1.0), finiteOr(controlPoint1.y, 0)};
    c2_ = {std::clamp(finiteOr(controlPoint2.x, 1), 0.0, 1.0), finiteOr(controlPoint2.y, 1)};
    // Polynomial coefficients of the Bézier with end points (0, 0) and (1, 1).
    cx_ = 3 * c1_.x;
    bx_ = 3 * (c2_.x - c1_.x) - cx_;
    ax_ = 1 - cx_ - bx_;
    cy_ = 3 * c1_.y;
    by_ = 3 * (c2_.y - c1_.y) - cy_;
    ay_ = 1 - cy_ - by_;
}

CGPoint CAMediaTimingFunction::controlPointAtIndex(int index) const {
    switch (index) {
    case 1:
        return c1_;
    case 2:
        return c2_;
    case 3:
        return {1, 1};
    default:
        return {0, 0};
    }
}

double CAMediaTimingFunction::solveForT(double x) const {
    constexpr double epsilon = 1e-9;
    // Newton's method converges in a few steps on the usual curves...
    double t = x;
    for (int i = 0; i < 8; ++i) {
        double error = sampleX(t) - x;
        if (std::fabs(error) < epsilon)
            return t;
        double slope = sampleDerivativeX(t);
        if (std::fabs(slope) < 1e-6)
            break;
        t -= error / slope;
        if (t < 0 || t > 1)
            break;
    }
    // ...and bisection covers flat spots, where it would wander. x(t) is monotonic on [0, 1]
    // because both control x values lie in [0, 1].
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 100 && lo < hi; ++i) {
        double value = sampleX(t);
        if (std::fabs(value - x) < epsilon)
            break;
        if (value < x)
            lo = t;
        else
            hi = t;
        t = (lo + hi) / 2;
    }
    return t;
}

double CAMediaTimingFunction::evaluate(double x) const {
    if (!(x > 0))
        return 0;
    if (x >= 1)
        return 1;
    return sampleY(solveForT(x));
}
