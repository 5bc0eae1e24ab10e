/*
 * Turns raw markup values into typed settings: strings are scanned by hand for a leading number,
 * integer or truth value, arrays are read element by element as number-like values into geometry,
 * colours and transforms, and short codes are mapped to the platform's timing-function and
 * fill-mode names. Each public reader takes a default and gives it back whole when the value
 * cannot be read. valueOfType joins these for animated values: it asks a provider for the boxed
 * default of a type code, unboxes it and reads the value with the matching geometry reader.
 * Doubles pass through narrowToFloat, so out-of-range values become infinities.
 */
#include "ads/flex/RaVezFlexAdDictionaryParsing.h"

#include "platform/animation/CAMediaTiming.h"
#include "platform/animation/CAMediaTimingFunction.h"
#include "platform/foundation/NSStringUtilities.h"
#include "platform/graphics/UIColor.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <optional>

namespace {

// Only the ASCII digits 0 to 9, whatever the process locale, unlike std::isdigit.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Made on first use and kept for the life of the process; strtod_l reads with it, so the decimal
// separator is always a point whatever locale the process has set.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The text of a string after its leading white space (the platform's white-space-and-newline set).
std::string afterLeadingWhiteSpace(const std::string& text) {
    // The trimming takes both ends; a sentinel that is no white space keeps the end as it is.
    std::string trimmed = stringByTrimmingWhitespaceAndNewlines(text + '\x01');
    // Drops the sentinel again; for example "  2.5 " becomes "2.5 ", its trailing space kept.
    trimmed.pop_back();
    return trimmed;
}

// floatValue of a string: the longest leading decimal number ([sign] digits [. digits]
// [e [sign] digits], at least one mantissa digit), read in no locale; 0 when there is none.
float leadingFloat(const std::string& string) {
    std::string text = afterLeadingWhiteSpace(string);
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* p = begin;
    // At most one sign is taken; "+-1" has no digit after its sign and reads as 0.
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    // Where the digits start, just past any sign; the plus sign is skipped from here when the text
    // is handed to from_chars.
    const char* mantissa = p;
    bool digits = false;
    while (p < end && isDigit(*p)) {
        ++p;
        digits = true;
    }
    // A point may stand with digits on one side only: "5." and ".5" both count, while "." alone
    // sets no digit and gives 0.
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    // The exponent is taken only when a digit follows its optional sign, so "2e" and "2e+" stop
    // before the e and read as 2, while "1.5e3x" reads as 1500.
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* exponent = p + 1;
        if (exponent < end && (*exponent == '+' || *exponent == '-'))
            ++exponent;
        if (exponent < end && isDigit(*exponent)) {
            p = exponent;
            while (p < end && isDigit(*p))
                ++p;
        }
    }
    // from_chars takes no plus sign; the minus stays in front of the mantissa.
    const char* from = (begin < mantissa && *begin == '+') ? mantissa : begin;
    double value = 0;
    // Parses exactly the span the scan above accepted, ending at `p`, so trailing text such as the
    // "s" of "2.5s" never reaches the parser.
    auto [stop, error] = std::from_chars(from, p, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Overflow and underflow: strtod gives the infinity or zero that the phone gives.
        std::string number(from, p);
        value = strtod_l(number.c_str(), nullptr, cLocale());
    } else if (error != std::errc()) {
        return 0;
    }
    // A double beyond the float range turns into an infinity here; for example "1e39" reads as
    // positive infinity.
    return RaVezFlexAdDictionaryParsing::narrowToFloat(value);
}

// integerValue of a string: the leading [sign] digits, saturating at the 32-bit limits.
std::int32_t leadingInteger(const std::string& string) {
    std::string text = afterLeadingWhiteSpace(string);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The magnitude stops growing just past the 32-bit range, however many digits follow.
    constexpr std::int64_t limit = -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());
    // The limit is 2147483648, one more than the largest 32-bit value, so that "-2147483648" can
    // be read exactly.
    std::int64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Clamping to limit + 1 keeps the 64-bit sum from ever overflowing; for "99999999999" the
        // magnitude sticks at 2147483649, giving 2147483647 when positive and -2147483648 when
        // negative.
        if (magnitude > limit)
            magnitude = limit + 1;
    }
    if (negative)
        return static_cast<std::int32_t>(std::max(-magnitude, -limit));
    // A positive magnitude of limit or more saturates at 2147483647.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(magnitude, std::numeric_limits<std::int32_t>::max()));
}

// boolValue of a string; for example "007", "yes" and "True" are true, while "000", "-0", "0x1",
// "no" and the empty string are false.
bool leadingBool(const std::string& string) {
    std::string text = afterLeadingWhiteSpace(string);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    // Nothing is left after the sign and zeros, as for "0" or "+": false.
    if (i == text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// A number-like value's floatValue; none for any other kind.
std::optional<float> numberLike(const Value& value) {
    // Numbers are narrowed like strings are, so a double beyond the float range is an infinity
    // here too.
    if (value.isNumber())
        return RaVezFlexAdDictionaryParsing::narrowToFloat(value.doubleValue());
    if (const std::string* string = value.asString())
        return leadingFloat(*string);
    return std::nullopt;
}

// The first N elements of an array as number-like values; none when the value is not such an
// array.
template <std::size_t N> std::optional<std::array<CGFloat, N>> readNumbers(const Value& value) {
    const Array* array = value.asArray();
    // A longer array is fine; only its first N elements are read.
    if (!array || array->size() < N)
        return std::nullopt;
    std::array<CGFloat, N> numbers;
    for (std::size_t i = 0; i < N; ++i) {
        std::optional<float> number = numberLike((*array)[i]);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return numbers;
}

// Exact, case-sensitive comparison; "L" or "io " is no code and gives none.
const char* timingFunctionName(std::string_view code) {
    if (code == "l")
        return kCAMediaTimingFunctionLinear;
    if (code == "i")
        return kCAMediaTimingFunctionEaseIn;
    if (code == "o")
        return kCAMediaTimingFunctionEaseOut;
    if (code == "io")
        return kCAMediaTimingFunctionEaseInEaseOut;
    return nullptr;
}

const char* fillMode(std::string_view code) {
    if (code == "r")
        return kCAFillModeRemoved;
    if (code == "f")
        return kCAFillModeForwards;
    if (code == "b")
        return kCAFillModeBackwards;
    if (code == "fb")
        return kCAFillModeBoth;
    return nullptr;
}

// The geometry of a boxed default, or the type's own zero when the provider gave something else.
template <typename T> T unboxed(const Value& boxed, T fallback) {
    if (const Value::GeometryBox* box = boxed.asGeometry())
        if (const T* geometry = std::get_if<T>(box))
            return *geometry;
    return fallback;
}

// Shared by both default providers, which differ only for "F".
Value defaultGeometry(std::string_view valueType) {
    if (valueType == "R")
        return Value::geometry(CGRectZero);
    if (valueType == "P")
        return Value::geometry(CGPointZero);
    if (valueType == "S")
        return Value::geometry(CGSizeZero);
    if (valueType == "AT")
        return Value::geometry(CGAffineTransformIdentity);
    if (valueType == "T3")
        return Value::geometry(CATransform3DIdentity);
    return Value();
}

} // namespace

CGRect RaVezFlexAdDictionaryParsing::rectWithValue(const Value& value, CGRect defaultValue) {
    auto n = readNumbers<4>(value);
    // For example [1, "2px", 3, 4] gives x 1, y 2, width 3, height 4, while [1, 2, 3] gives the
    // default.
    return n ? CGRectMake((*n)[0], (*n)[1], (*n)[2], (*n)[3]) : defaultValue;
}

CGPoint RaVezFlexAdDictionaryParsing::pointWithValue(const Value& value, CGPoint defaultValue) {
    auto n = readNumbers<2>(value);
    return n ? CGPointMake((*n)[0], (*n)[1]) : defaultValue;
}

CGSize RaVezFlexAdDictionaryParsing::sizeWithValue(const Value& value, CGSize defaultValue) {
    auto n = readNumbers<2>(value);
    return n ? CGSizeMake((*n)[0], (*n)[1]) : defaultValue;
}

// The colour components are taken in markup order and passed straight to colorWithRed; no range is
// checked here.
std::shared_ptr<UIColor> RaVezFlexAdDictionaryParsing::colorWithValue(const Value& value,
                                                                      std::shared_ptr<UIColor> defaultValue) {
    auto n = readNumbers<4>(value);
    return n ? UIColor::colorWithRed((*n)[0], (*n)[1], (*n)[2], (*n)[3]) : defaultValue;
}

float RaVezFlexAdDictionaryParsing::floatWithValue(const Value& value, float defaultValue) {
    return numberLike(value).value_or(defaultValue);
}

float RaVezFlexAdDictionaryParsing::finiteFloatWithValue(const Value& value, float defaultValue) {
    // An absent or unreadable value already gives the default here.
    const float read = floatWithValue(value, defaultValue);
    // A NaN number or an infinity, such as "1e39" read as a string, counts as absent and gives the
    // default.
    return std::isfinite(read) ? read : defaultValue;
}

std::int32_t RaVezFlexAdDictionaryParsing::integerWithValue(const Value& value, std::int32_t defaultValue) {
    if (value.isNumber())
        return value.intValue();
    if (const std::string* string = value.asString())
        return leadingInteger(*string);
    return defaultValue;
}

bool RaVezFlexAdDictionaryParsing::boolWithValue(const Value& value, bool defaultValue) {
    if (value.isNumber())
        return value.boolValue();
    if (const std::string* string = value.asString())
        return leadingBool(*string);
    return defaultValue;
}

CGAffineTransform RaVezFlexAdDictionaryParsing::affineTransformWithValue(const Value& value,
                                                                         CGAffineTransform defaultValue) {
    auto n = readNumbers<6>(value);
    if (!n)
        return defaultValue;
    return CGAffineTransform{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
}

CATransform3D RaVezFlexAdDictionaryParsing::transform3DWithValue(const Value& value,
                                                                 CATransform3D defaultValue) {
    auto n = readNumbers<16>(value);
    if (!n)
        return defaultValue;
    const auto& m = *n;
    return CATransform3D{m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
                         m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}

std::shared_ptr<CAMediaTimingFunction>
RaVezFlexAdDictionaryParsing::timingFunctionWithValue(const Value& value, std::string_view defaultCode) {
    // Only a string is looked up; the default code is the second chance.
    const char* name = value.isString() ? timingFunctionName(value.stringValue()) : nullptr;
    if (!name)
        name = timingFunctionName(defaultCode);
    // None only when both codes are unknown.
    return name ? CAMediaTimingFunction::functionWithName(name) : nullptr;
}

std::string RaVezFlexAdDictionaryParsing::fillModeWithValue(const Value& value,
                                                            std::string_view defaultCode) {
    const char* mode = value.isString() ? fillMode(value.stringValue()) : nullptr;
    if (!mode)
        mode = fillMode(defaultCode);
    // Removed is the last resort, so the result is always one of the four platform fill modes.
    return mode ? mode : kCAFillModeRemoved;
}

Value RaVezFlexAdDictionaryParsing::valueOfType(std::string_view valueType, const Value& value,
                                                DefaultValueProvider provider) {
    // Without a provider the default is absent, and each branch below falls back to zero geometry
    // or the identity.
    Value defaultValue = provider ? provider(valueType) : Value();
    // The provider's default is itself read as a float, 0 when absent; with the from-value
    // provider an absent "fv" of type "F" reads as 0.0.
    if (valueType == "F")
        return Value::number(floatWithValue(value, floatWithValue(defaultValue, 0)));
    if (valueType == "R")
        return Value::geometry(rectWithValue(value, unboxed(defaultValue, CGRectZero)));
    if (valueType == "P")
        return Value::geometry(pointWithValue(value, unboxed(defaultValue, CGPointZero)));
    if (valueType == "S")
        return Value::geometry(sizeWithValue(value, unboxed(defaultValue, CGSizeZero)));
    if (valueType == "AT")
        return Value::geometry(
            affineTransformWithValue(value, unboxed(defaultValue, CGAffineTransformIdentity)));
    if (valueType == "T3")
        return Value::geometry(transform3DWithValue(value, unboxed(defaultValue, CATransform3DIdentity)));
    // An unknown type code gives an absent Value, which the keyframe reader leaves out of its
    // values.
    return Value();
}

Value RaVezFlexAdDictionaryParsing::defaultAnimationFromValueWithValueType(std::string_view valueType) {
    if (valueType == "F")
        return Value::number(0.0);
    return defaultGeometry(valueType);
}

Value RaVezFlexAdDictionaryParsing::defaultAnimationToValueWithValueType(std::string_view valueType) {
    if (valueType == "F")
        return Value::number(1.0);
    return defaultGeometry(valueType);
}

float RaVezFlexAdDictionaryParsing::narrowToFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    // Both comparisons are false for NaN, which falls through to the cast and stays NaN; 3.5e38,
    // past the largest float, becomes positive infinity.
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
