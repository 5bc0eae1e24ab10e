#include "CGColor.h"

#include <algorithm>
#include <cmath>

namespace {

CGFloat clampedComponent(CGFloat value) {
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

CGColor::CGColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
    : components_{clampedComponent(red), clampedComponent(green), clampedComponent(blue),
                  clampedComponent(alpha)} {}

CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components) {
    if (!space || !components)
        return nullptr;
    return std::make_shared<CGColor>(components[0], components[1], components[2], components[3]);
}

CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef& color, CGFloat alpha) {
    if (!color)
        return nullptr;
    return std::make_shared<CGColor>(color->red(), color->green(), color->blue(), alpha);
}

const CGFloat* CGColorGetComponents(const CGColorRef& color) {
    return color ? color->components().data() : nullptr;
}

std::size_t CGColorGetNumberOfComponents(const CGColorRef& color) {
    return color ? color->components().size() : 0;
}

CGFloat CGColorGetAlpha(const CGColorRef& color) {
    return color ? color->alpha() : 0;
}

bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b) {
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}
