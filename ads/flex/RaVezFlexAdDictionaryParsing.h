#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CAMediaTimingFunction;
class UIColor;

// The typed readers of flex ad markup (the DictionaryParsing operations of RaVezFlexAd). Each
// takes a raw decoded markup value, which may be absent or of any kind, and a default, and never
// fails: whatever cannot be read yields the default, whole.
//
// Numbers are read as 32-bit floats, as the markup's producer wrote them for a 32-bit phone, and
// widened to CGFloat. A "number-like" value is a number (booleans included) or a string whose
// leading text, after white space, is a decimal number ("2.5s" is 2.5, "abc" is 0). Only decimal
// digits with an optional sign, point and exponent are a number: "inf", "nan" and "0x10" read as
// 0 (the last as its leading 0). A number beyond the float range reads as an infinity, as the
// phone's floatValue gives it.
//
// Array encodings: rectangle [x, y, width, height], point [x, y], size [width, height], colour
// [red, green, blue, alpha], affine transform [a, b, c, d, tx, ty], 3-D transform [m11 ... m44]
// row by row. Elements past the needed count are ignored; a non-array, a short array or an element
// that is not number-like gives the default.
class RaVezFlexAdDictionaryParsing {
public:
    // Gives the boxed default of a value-type code, or absent for an unknown code.
    using DefaultValueProvider = Value (*)(std::string_view valueType);

    static CGRect rectWithValue(const Value& value, CGRect defaultValue);
    static CGPoint pointWithValue(const Value& value, CGPoint defaultValue);
    static CGSize sizeWithValue(const Value& value, CGSize defaultValue);
    // The default may be none; it is returned as it is.
    static std::shared_ptr<UIColor> colorWithValue(const Value& value, std::shared_ptr<UIColor> defaultValue);
    static float floatWithValue(const Value& value, float defaultValue);
    // floatWithValue for settings where an infinity is nothing usable (sizes, times, counts,
    // speeds): a number that is not finite as read, one beyond the float range included, counts
    // as absent and gives the default.
    static float finiteFloatWithValue(const Value& value, float defaultValue);
    // A double as the phone's 32-bit float: out-of-range values (undefined to convert in C++)
    // become the infinity of their sign.
    static float narrowToFloat(double value);
    // Numbers are truncated toward zero, strings give their leading integer; both saturate at the
    // 32-bit limits (NaN gives 0).
    static std::int32_t integerWithValue(const Value& value, std::int32_t defaultValue);
    // Numbers are true when non-zero. Strings are true when, after white space, an optional sign
    // and leading zeros, they start with Y, y, T, t or a digit 1 to 9.
    static bool boolWithValue(const Value& value, bool defaultValue);
    static CGAffineTransform affineTransformWithValue(const Value& value, CGAffineTransform defaultValue);
    static CATransform3D transform3DWithValue(const Value& value, CATransform3D defaultValue);

    // Timing codes: "l" linear, "i" ease-in, "o" ease-out, "io" ease-in-ease-out, compared
    // exactly. A value that is not one of them (or not a string) gives the default code's function;
    // a default code that is not one of them either gives none, which animations take as linear.
    static std::shared_ptr<CAMediaTimingFunction> timingFunctionWithValue(const Value& value,
                                                                          std::string_view defaultCode);
    // Fill codes: "r" removed, "f" forwards, "b" backwards, "fb" both, compared exactly; otherwise
    // the default code's fill mode, and removed when the default code is not one either.
    static std::string fillModeWithValue(const Value& value, std::string_view defaultCode);

    // Value-type codes of animated values: "F" float (a number), "R" rectangle, "P" point, "S" size,
    // "AT" affine transform, "T3" 3-D transform (boxed geometry). Reads `value` in the type's
    // encoding with the provider's default for the type; absent for an unknown type code.
    static Value valueOfType(std::string_view valueType, const Value& value, DefaultValueProvider provider);

    // The two default providers: 0.0 and 1.0 for "F", zero geometry and identity transforms for
    // the others, absent for an unknown code.
    static Value defaultAnimationFromValueWithValueType(std::string_view valueType);
    static Value defaultAnimationToValueWithValueType(std::string_view valueType);
};
