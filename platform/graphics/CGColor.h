#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGColorSpace.h"

#include <array>
#include <memory>

// An immutable RGBA colour with components from 0 to 1. Components outside that range are
// clamped when the colour is made (NaN counts as 0), so a colour read from server data is always
// drawable. A platform object, so a layer's background colour can be boxed in a Value.
class CGColor : public NSObject {
public:
    CGColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);

    std::string className() const override { return "CGColor"; }

    CGFloat red() const { return components_[0]; }
    CGFloat green() const { return components_[1]; }
    CGFloat blue() const { return components_[2]; }
    CGFloat alpha() const { return components_[3]; }
    // Red, green, blue and alpha, in that order.
    const std::array<CGFloat, 4>& components() const { return components_; }

    bool operator==(const CGColor& other) const { return components_ == other.components_; }

private:
    std::array<CGFloat, 4> components_;
};

using CGColorRef = std::shared_ptr<CGColor>;

// Makes a colour from `space`'s components followed by alpha (four values for device RGB). A
// missing space or components give none.
CGColorRef CGColorCreate(const CGColorSpaceRef& space, const CGFloat* components);
CGColorRef CGColorCreateCopyWithAlpha(const CGColorRef& color, CGFloat alpha);
// Points at the colour's four components (red, green, blue, alpha); null for no colour.
const CGFloat* CGColorGetComponents(const CGColorRef& color);
std::size_t CGColorGetNumberOfComponents(const CGColorRef& color);
CGFloat CGColorGetAlpha(const CGColorRef& color);
// Two absent colours are equal; an absent colour equals no present one.
bool CGColorEqualToColor(const CGColorRef& a, const CGColorRef& b);
