#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGColorSpace.h"

#include <array>
#include <memory>
#include <vector>

// A list of colour stops along a line, from location 0 to 1, drawn with
// CGContextDrawLinearGradient. Colours between stops are interpolated component by component.
class CGGradient {
public:
    struct Stop {
        CGFloat location;
        std::array<CGFloat, 4> rgba;
    };

    // Stops in ascending location order; locations clamped to 0...1.
    explicit CGGradient(std::vector<Stop> stops);

    const std::vector<Stop>& stops() const { return stops_; }

private:
    std::vector<Stop> stops_;
};

using CGGradientRef = std::shared_ptr<CGGradient>;

// `components` holds `count` colours of `space` plus alpha each; `locations` holds `count`
// locations, or is null for evenly spaced stops. None for no stops, no space or a location or
// component that is not a number.
CGGradientRef CGGradientCreateWithColorComponents(const CGColorSpaceRef& space, const CGFloat* components,
                                                  const CGFloat* locations, std::size_t count);
// The colours' own components; a missing space means device RGB, as on the phone. None when a
// colour is missing.
CGGradientRef CGGradientCreateWithColors(const CGColorSpaceRef& space, const std::vector<CGColorRef>& colors,
                                         const CGFloat* locations);
