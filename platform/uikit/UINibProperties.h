#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

class NSObject;

// The properties an interface file may set, by the class that has them, and the kind of value
// each takes:
//
//   every view        frame [x, y, width, height]; tag (integer); hidden, opaque, clipsToBounds,
//                     userInteractionEnabled, multipleTouchEnabled (booleans); alpha (number);
//                     backgroundColor (colour); autoresizingMask (array of "flexibleLeftMargin",
//                     "flexibleWidth", "flexibleRightMargin", "flexibleTopMargin",
//                     "flexibleHeight", "flexibleBottomMargin"); autoresizesSubviews (boolean)
//   controls          enabled, selected (booleans)
//   buttons           buttonType ("custom" or "roundedRect", given when the button is made);
//                     title, highlightedTitle (strings); titleColor, highlightedTitleColor
//                     (colours); font
//   labels            text (string); textColor (colour); font; textAlignment ("left", "center",
//                     "right"); numberOfLines (integer, 0 or more); adjustsFontSizeToFitWidth
//                     (boolean); minimumFontSize (number)
//   view controllers  nibName, title (strings)
//
// A colour is an array of numbers between 0 and 1: [white, alpha], [red, green, blue] or [red,
// green, blue, alpha]. A font is a dictionary { name: PostScript name, size: points }. Numbers are
// finite; sizes are not negative.
class UINibProperties {
public:
    // Sets the property on the object. The message to report when the object's class has no
    // property of that name or the value is not of its kind; nothing is changed then.
    static std::optional<std::string> apply(NSObject& object, const std::string& key, const Value& value);

    // The button type named by a "buttonType" value.
    static std::optional<int> buttonType(const Value& value);
};
