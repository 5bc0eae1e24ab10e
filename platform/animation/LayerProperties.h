#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGColor.h"

#include <memory>
#include <string_view>

// The state of a layer that animations can change, with access by key path. A layer keeps one as
// its model; its presentation is a copy with the running animations applied.
//
// Key paths and the values they take (boxed in Value):
//   opacity, zPosition, cornerRadius                    number
//   hidden, masksToBounds, opaque                       number (Boolean)
//   position, anchorPoint                               point; .x and .y numbers
//   bounds                                              rectangle; .origin point, .size size,
//                                                       .origin.x/.y, .size.width/.height numbers
//   transform                                           3-D transform (a 2-D one is widened)
//   transform.scale (all three), .scale.x/.y/.z         number
//   transform.rotation (about z), .rotation.x/.y/.z     number, radians
//   transform.translation                               size (x, y); .translation.x/.y/.z number
//   backgroundColor                                     a CGColor or UIColor object, or an array of four
//                                                       numbers (red, green, blue, alpha)
//   contents                                            an object (the image), or null for none
// Points and sizes are accepted for each other, both being two numbers.
struct LayerProperties {
    CGRect bounds = CGRectZero;
    CGPoint position = CGPointZero;
    CGPoint anchorPoint = {0.5, 0.5};
    CGFloat zPosition = 0;
    CATransform3D transform = CATransform3DIdentity;
    float opacity = 1;
    bool hidden = false;
    bool masksToBounds = false;
    bool opaque = false;
    CGFloat cornerRadius = 0;
    CGColorRef backgroundColor;
    std::shared_ptr<NSObject> contents;

    // The value at a key path; absent for a key path that is not one of the above.
    Value valueForKeyPath(std::string_view keyPath) const;
    // Sets the value at a key path. False, with nothing changed, for an unknown key path or a value
    // of the wrong kind or with a number that is not finite.
    bool setValueForKeyPath(std::string_view keyPath, const Value& value);

    bool operator==(const LayerProperties& other) const;
};
