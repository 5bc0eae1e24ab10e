#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class CAAnimation;
class CAAnimationGroup;
class CABasicAnimation;
class CAKeyframeAnimation;
class CALayer;

// The animation builders of flex ads (operations of RaVezFlexAd): an element's "a" items and its
// "ag" group timing become one animation group of basic and keyframe animations. Every setting is
// read through RaVezFlexAdDictionaryParsing, so a malformed setting takes its default while a
// malformed item is left out. No state is kept between calls.
//
// Begin times. An item's "bt" is set as its begin time within the group, which the platform
// counts from the group's start. The group's own "bt" counts from the moment the group is added to
// its layer, but the platform (as the phone) reads a non-zero begin time as an absolute time of
// the layer: the built group therefore carries "bt" as a time *relative* to its adding, and must be
// added with addAnimationToLayer below, which turns it into the layer's time. A group without "bt"
// (begin time 0) starts when it is added, as with the layer's own addAnimation.
//
// Bounds: only the first maxAnimationItems elements of an "a" array are read, and a keyframe item
// with more than maxKeyframeValues values is left out, so that one element cannot make every
// display frame walk an unbounded list.
class RaVezFlexAnimations {
public:
    static constexpr std::size_t maxAnimationItems = 256;
    static constexpr std::size_t maxKeyframeValues = 1024;

    // Item keys "kp" (key path, required), "vt" (value type, required), "fv" and "tv" (from and to
    // values, the type's defaults when unreadable), "tf" (timing code, linear by default). None
    // when "kp" or "vt" is not a string; an unknown "vt" leaves both values unset. Timing ("bt",
    // "d" and the others) is set by animationGroupFromArray.
    static std::shared_ptr<CABasicAnimation> basicAnimationFromDictionary(const Value& item);
    // Item keys "kp", "vt", "vs" (values, required), "kt" (key times) and "tfs" (timing codes
    // between keyframes). None unless "kp" and "vt" are strings and "vs" an array of at most
    // maxKeyframeValues elements; a present "kt" must be an array of numbers (strings are not
    // taken) as long as "vs", starting at exactly 0 and ending at exactly 1 (as 32-bit floats); a
    // present "tfs" must be an array of strings one shorter than "vs".
    static std::shared_ptr<CAKeyframeAnimation> keyframeAnimationFromDictionary(const Value& item);
    // The group of the items' animations in item order, with timing from `properties` (any value;
    // anything but a dictionary counts as an empty one). Its duration defaults to the latest end
    // time of its animations, (begin time + time offset + duration x repeat count) / speed. None
    // when no item gives an animation.
    static std::shared_ptr<CAAnimationGroup> animationGroupFromArray(const Value& items,
                                                                     const Value& properties);

    // Adds an animation built here to a layer, under `key` (none: no key). Its begin time counts
    // from now: 0 is left to the layer (now, or the commit of the open transaction); any other
    // begin time is added to the layer's current time on a copy, so `animation` is not changed and
    // can be added again. The commit comes within the same event, so both count from one moment.
    static void addAnimationToLayer(const std::shared_ptr<CAAnimation>& animation, CALayer& layer,
                                    std::optional<std::string> key = std::nullopt);
};
