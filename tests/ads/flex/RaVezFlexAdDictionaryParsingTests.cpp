/*
 * Tests the helpers that turn decoded markup values into geometry, colours, scalars, timing
 * functions, fill modes and boxed animation values, each call taking a fallback for input it
 * cannot read. Most tests walk a table of cases through one helper and label each failure with the
 * case's description. They also run the helper over valuesOfOtherKinds, where every result must
 * equal the fallback. Expected floating values go through f32 because the readers round to 32-bit
 * floats. The locale test changes the process-wide C locale and puts the saved one back before it
 * ends.
 */
#include "ads/flex/RaVezFlexAdDictionaryParsing.h"
#include "platform/animation/CAMediaTiming.h"
#include "platform/animation/CAMediaTimingFunction.h"
#include "platform/graphics/UIColor.h"
#include "tests/ads/flex/FlexMarkup.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Parsing = RaVezFlexAdDictionaryParsing;

// Expected result for values beyond the 32-bit float range, which overflow rather than fall back.
constexpr double infinity = std::numeric_limits<double>::infinity();
// NaN never compares equal, so the float reader's NaN case is checked with std::isnan outside the
// table, and the integer table expects 0 for it.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// What a 32-bit float reading of `d` gives back.
double f32(double d) {
    // Rounds through float and widens back, so 0.1 becomes the nearest float value slightly above
    // 0.1, and an exact EXPECT_EQ against the reader's result still holds.
    return static_cast<float>(d);
}

// Values of every kind that no reader takes.
std::vector<Value> valuesOfOtherKinds() {
    // None of these is an array, number, string or boolean, so each array reader and the scalar
    // readers must hand back their fallback unchanged.
    return {Value(),
            Value::null(),
            Value::dictionary(Dictionary{{"x", Value::number(1)}}),
            Value::data(Bytes{1, 2}),
            Value::date(5),
            Value::geometry(CGRectMake(1, 2, 3, 4))};
}

// ---- Array encodings

struct RectCase {
    // Printed with a failing expectation so the table row can be found.
    const char* description;
    Value input;
    CGRect expected;
};

// A rectangle takes the first four elements in x, y, width, height order, and extra elements are
// never looked at. Numbers, booleans and strings are accepted. A string gives its leading number
// or 0, never the fallback. Any other element kind, or fewer than four elements, gives the
// fallback as a whole.
TEST(RaVezFlexAdDictionaryParsing, RectangleReadsFourNumberLikeElements) {
    // Negative, distinct components so a fallback can't be mistaken for CGRectZero or a parsed
    // rectangle.
    const CGRect fallback = CGRectMake(-1, -2, -3, -4);
    // In "leading text of strings", " 7" skips white space, "\t-8e1" reads -8 times 10 as -80,
    // "abc" gives 0 and "3.5px" stops at the unit. In "read as 32-bit floats", 1e-50 underflows to
    // 0 and 16777217 rounds to 16777216 (2^24), the float significand's limit.
    const RectCase cases[] = {
        {"numbers", markup("[10, 20, 300, 50]"), CGRectMake(10, 20, 300, 50)},
        {"too few", markup("[10, 20, 300]"), fallback},
        {"strings", markup(R"(["10", "20.5", 30, 40])"), CGRectMake(10, 20.5, 30, 40)},
        {"null element", markup("[10, 20, null, 40]"), fallback},
        {"dictionary", markup(R"({"x": 10})"), fallback},
        {"string", markup(R"("10, 20, 300, 50")"), fallback},
        {"extra elements ignored", markup(R"([1, 2, 3, 4, "junk", null])"), CGRectMake(1, 2, 3, 4)},
        {"empty array", markup("[]"), fallback},
        {"nested array element", markup("[[1], 2, 3, 4]"), fallback},
        {"dictionary element", markup("[1, 2, 3, {}]"), fallback},
        // A failure after good elements still gives the default whole.
        {"bad last element", markup(R"([7, 8, 9, []])"), fallback},
        {"number", markup("5"), fallback},
        {"booleans", markup("[true, false, true, false]"), CGRectMake(1, 0, 1, 0)},
        {"leading text of strings", markup(R"([" 7", "\t-8e1", "abc", "3.5px"])"),
         CGRectMake(7, -80, 0, 3.5)},
        {"strings with no number", markup(R"(["", " ", "+", "."])"), CGRectZero},
        {"partial numbers", markup(R"(["1e", "1e+", "-.5", "5."])"), CGRectMake(1, 1, -0.5, 5)},
        {"names are not numbers", markup(R"(["inf", "nan", "0x10", "1,5"])"), CGRectMake(0, 0, 0, 1)},
        {"read as 32-bit floats", markup("[0.1, 1e-50, 16777217, -0.3]"),
         CGRectMake(f32(0.1), 0, 16777216, f32(-0.3))},
        {"beyond the float range",
         Value::array(
             {Value::string("1e39"), Value::number(1e300), Value::string("-1e999"), Value::string("1e-999")}),
         CGRectMake(infinity, infinity, -infinity, 0)},
    };
    for (const RectCase& c : cases)
        EXPECT_EQ(Parsing::rectWithValue(c.input, fallback), c.expected) << c.description;
    // className labels the failing kind, since these values carry no description.
    for (const Value& other : valuesOfOtherKinds())
        EXPECT_EQ(Parsing::rectWithValue(other, fallback), fallback) << other.className();
}

// Point and size follow the rectangle rules with two elements. A dictionary with w and h keys is
// not read by name.
TEST(RaVezFlexAdDictionaryParsing, PointAndSizeReadTwoNumbers) {
    const CGPoint point = CGPointMake(-1, -2);
    const CGSize size = CGSizeMake(-3, -4);
    EXPECT_EQ(Parsing::pointWithValue(markup("[1, 2]"), point), CGPointMake(1, 2));
    // The leading space of " 4.5" is skipped and the third element is ignored.
    EXPECT_EQ(Parsing::pointWithValue(markup(R"(["3", " 4.5", 9])"), point), CGPointMake(3, 4.5));
    EXPECT_EQ(Parsing::pointWithValue(markup("[1]"), point), point);
    // One null among the first two elements sends the whole point to the fallback.
    EXPECT_EQ(Parsing::pointWithValue(markup("[1, null]"), point), point);
    EXPECT_EQ(Parsing::sizeWithValue(markup("[320, 48]"), size), CGSizeMake(320, 48));
    // "320pt" reads as its leading 320.
    EXPECT_EQ(Parsing::sizeWithValue(markup(R"(["320pt", "48"])"), size), CGSizeMake(320, 48));
    EXPECT_EQ(Parsing::sizeWithValue(markup("[320]"), size), size);
    EXPECT_EQ(Parsing::sizeWithValue(markup(R"({"w": 1, "h": 2})"), size), size);
    for (const Value& other : valuesOfOtherKinds()) {
        EXPECT_EQ(Parsing::pointWithValue(other, point), point) << other.className();
        EXPECT_EQ(Parsing::sizeWithValue(other, size), size) << other.className();
    }
}

// A colour takes four elements as red, green, blue, alpha. Too few, or an unreadable element,
// returns the default pointer itself rather than a new colour.
TEST(RaVezFlexAdDictionaryParsing, ColourReadsRedGreenBlueAlpha) {
    auto red = Parsing::colorWithValue(markup("[1, 0, 0, 0.5]"), nullptr);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->red(), 1);
    EXPECT_EQ(red->green(), 0);
    EXPECT_EQ(red->blue(), 0);
    EXPECT_EQ(red->alpha(), 0.5);

    // The default may be none, and is returned as it is.
    EXPECT_EQ(Parsing::colorWithValue(markup("[1, 0, 0]"), nullptr), nullptr);
    auto fallback = UIColor::whiteColor();
    // Compares shared pointers, so this checks the very same object comes back, not an equal
    // colour.
    EXPECT_EQ(Parsing::colorWithValue(markup("[1, 0, 0]"), fallback), fallback);
    EXPECT_EQ(Parsing::colorWithValue(markup("[1, 0, null, 1]"), fallback), fallback);
    for (const Value& other : valuesOfOtherKinds())
        EXPECT_EQ(Parsing::colorWithValue(other, fallback), fallback) << other.className();

    // Components outside 0 to 1 are the colour's to clamp.
    auto clamped = Parsing::colorWithValue(markup(R"([2, -1, "0.25", "x"])"), nullptr);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->red(), 1);
    EXPECT_EQ(clamped->green(), 0);
    EXPECT_EQ(clamped->blue(), 0.25);
    EXPECT_EQ(clamped->alpha(), 0);
}

// The affine reader takes six elements in a, b, c, d, tx, ty order. The 3-D reader takes sixteen,
// m11 to m44 by rows, with the same rules for too few and extra elements.
TEST(RaVezFlexAdDictionaryParsing, TransformsReadInFieldOrder) {
    // All nines differ from identity and from any case result.
    const CGAffineTransform affineFallback{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(Parsing::affineTransformWithValue(markup("[1, 2, 3, 4, 5, 6]"), affineFallback),
              (CGAffineTransform{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Parsing::affineTransformWithValue(markup("[1, 2, 3, 4, 5]"), affineFallback), affineFallback);
    // The string "6" is accepted as tx and the seventh element is ignored.
    EXPECT_EQ(Parsing::affineTransformWithValue(markup(R"([1, 2, 3, 4, 5, "6", 7])"), affineFallback),
              (CGAffineTransform{1, 2, 3, 4, 5, 6}));

    CATransform3D fallback = CATransform3DIdentity;
    // The m34 perspective term makes the fallback differ from CATransform3DIdentity, so a returned
    // fallback can't pass for a plain identity.
    fallback.m34 = -0.002;
    // Aggregate order fills m11, m12, m13, m14, m21 and on, matching the array order.
    CATransform3D rows{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Parsing::transform3DWithValue(markup("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]"),
                                            fallback),
              rows);
    EXPECT_EQ(Parsing::transform3DWithValue(
                  markup("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17]"), fallback),
              rows);
    // Fifteen elements are one short, so the whole fallback comes back.
    EXPECT_EQ(Parsing::transform3DWithValue(markup("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]"),
                                            fallback),
              fallback);
    // A boolean element is read, false giving 0 in m44.
    EXPECT_EQ(Parsing::transform3DWithValue(
                  markup("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, false]"), fallback)
                  .m44,
              0);
    for (const Value& other : valuesOfOtherKinds()) {
        EXPECT_EQ(Parsing::affineTransformWithValue(other, affineFallback), affineFallback);
        EXPECT_EQ(Parsing::transform3DWithValue(other, fallback), fallback);
    }
}

// ---- Scalars

struct FloatCase {
    const char* description;
    Value input;
    double expected;
};

// The float reader takes numbers, integers, booleans and strings, returning the result rounded to
// a 32-bit float. Any other kind, including absent and null, gives the fallback.
TEST(RaVezFlexAdDictionaryParsing, FloatReadsNumbersAndLeadingNumbersOfStrings) {
    // -7.5 is exact in a float, so comparisons with the fallback need no tolerance.
    const float fallback = -7.5f;
    // Tracing a few cases: "25E-1x" reads 25 times 10^-1 with a capital E and stops at x, giving
    // 2.5. "--1" has no number after its first sign, giving 0. The no-break and em spaces are
    // skipped as white space. A non-ASCII digit is not a digit here. A hundred thousand nines
    // overflow to infinity and a long run of zeros underflows to 0, neither failing nor falling
    // back.
    const FloatCase cases[] = {
        {"number", markup("2.5"), 2.5},
        {"string with a unit", markup(R"("2.5s")"), 2.5},
        {"array", markup("[2.5]"), fallback},
        {"dictionary", markup(R"({"d": 2.5})"), fallback},
        {"null", markup("null"), fallback},
        {"absent", Value(), fallback},
        {"true", markup("true"), 1},
        {"false", markup("false"), 0},
        {"integer", Value::integer(3), 3},
        {"white space first", Value::string(" \t\n-3"), -3},
        {"unicode white space first", Value::string("\u00a0\u20034"), 4},
        {"no number", markup(R"("abc")"), 0},
        {"empty string", markup(R"("")"), 0},
        {"only a sign", markup(R"("-")"), 0},
        {"exponent", markup(R"("1.5e2")"), 150},
        {"negative exponent", markup(R"("25E-1x")"), 2.5},
        {"comma is no decimal point", markup(R"("1,5")"), 1},
        {"plus sign", markup(R"("+0.5")"), 0.5},
        {"double sign", markup(R"("--1")"), 0},
        {"other digits", Value::string("\u0661"), 0},
        {"precision of a float", markup("0.1"), f32(0.1)},
        {"string past the float range", markup(R"("1e39")"), infinity},
        {"number past the float range", Value::number(-1e300), -infinity},
        {"number below the float range", Value::number(1e-300), 0},
        {"huge digit string", Value::string(std::string(100000, '9')), infinity},
        {"long zero string", Value::string("0." + std::string(100000, '0') + "1"), 0},
    };
    for (const FloatCase& c : cases)
        EXPECT_EQ(Parsing::floatWithValue(c.input, fallback), c.expected) << c.description;
    // NaN is passed through as NaN rather than replaced by the fallback.
    EXPECT_TRUE(std::isnan(Parsing::floatWithValue(Value::number(notANumber), fallback)));
}

// A German locale uses a comma as its decimal separator, so this checks the float reader still
// takes only a dot and still overflows to infinity.
TEST(RaVezFlexAdDictionaryParsing, FloatIgnoresTheProcessLocale) {
    // A null locale name only queries the current setting.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because the string setlocale returns may be overwritten by the next setlocale call.
    std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale unchanged, so skipping needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(Parsing::floatWithValue(Value::string("2.5"), 0), 2.5f);
    // With the comma ignored, "2,5" stops after its 2.
    EXPECT_EQ(Parsing::floatWithValue(Value::string("2,5"), 0), 2.0f);
    EXPECT_EQ(Parsing::floatWithValue(Value::string("1e39"), 0), std::numeric_limits<float>::infinity());
    // EXPECT failures don't return early, so this restore runs whenever the locale was changed.
    std::setlocale(LC_ALL, saved.c_str());
}

struct IntegerCase {
    const char* description;
    Value input;
    std::int32_t expected;
};

// The integer reader truncates toward zero and clamps to the 32-bit range. NaN gives 0 and
// infinity gives the maximum. Strings give their leading decimal digits only, with no fraction or
// exponent.
TEST(RaVezFlexAdDictionaryParsing, IntegerTruncatesAndSaturates) {
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    const std::int32_t fallback = -99;
    // "1e3" reads 1 because the integer reader stops at the e. Both "2147483648" and 1e20 clamp to
    // 2147483647, while "-2147483648" is exactly the lowest value.
    const IntegerCase cases[] = {
        {"number", markup("12.7"), 12},
        {"negative number", markup("-12.7"), -12},
        {"string", markup(R"("12.7")"), 12},
        {"signed string with text", markup(R"(" +42abc")"), 42},
        {"negative string", markup(R"("-7")"), -7},
        {"leading zeros", markup(R"("007")"), 7},
        {"no number", markup(R"("abc")"), 0},
        {"empty", markup(R"("")"), 0},
        {"exponent is not read", markup(R"("1e3")"), 1},
        {"true", markup("true"), 1},
        {"string past the limit", markup(R"("99999999999")"), max},
        {"string past the lower limit", markup(R"("-99999999999")"), min},
        {"lowest", markup(R"("-2147483648")"), min},
        {"one past the highest", markup(R"("2147483648")"), max},
        {"number past the limit", Value::number(1e20), max},
        {"number past the lower limit", Value::number(-1e20), min},
        {"infinite number", Value::number(infinity), max},
        {"NaN", Value::number(notANumber), 0},
        {"huge digit string", Value::string(std::string(100000, '9')), max},
        {"array", markup("[1]"), fallback},
        {"null", markup("null"), fallback},
        {"absent", Value(), fallback},
    };
    for (const IntegerCase& c : cases)
        EXPECT_EQ(Parsing::integerWithValue(c.input, fallback), c.expected) << c.description;
}

// The fallback is given per case because absent and null input return it.
struct BoolCase {
    const char* description;
    Value input;
    bool fallback;
    bool expected;
};

// Nonzero numbers are true. A string is true when, after white space, an optional sign and leading
// zeros, it meets a nonzero digit or a y, Y, t or T. So "+00y" is true, while "0.9" and "--1" are
// false. Absent, null, array and dictionary give the fallback.
TEST(RaVezFlexAdDictionaryParsing, BoolReadsNumbersAndStringsAsThePlatformDoes) {
    const BoolCase cases[] = {
        {"no", markup(R"("no")"), true, false},
        {"yes", markup(R"("yes")"), false, true},
        {"number 0", markup("0"), true, false},
        {"absent", Value(), true, true},
        {"absent, other default", Value(), false, false},
        {"JSON true", markup("true"), false, true},
        {"JSON false", markup("false"), true, false},
        {"fraction", markup("0.5"), false, true},
        {"negative", markup("-1"), false, true},
        {"Y", markup(R"("Y")"), false, true},
        {"true text", markup(R"("TRUE")"), false, true},
        {"t", markup(R"("t")"), false, true},
        {"false text", markup(R"("false")"), true, false},
        {"n", markup(R"("n")"), true, false},
        {"digit", markup(R"(" 1")"), false, true},
        {"signed, zeros, digit", markup(R"("  -0007")"), false, true},
        {"zeros then letter", markup(R"("+00y")"), false, true},
        {"zero", markup(R"("0")"), true, false},
        {"zeros", markup(R"("000")"), true, false},
        {"zero fraction", markup(R"("0.9")"), true, false},
        {"only a sign", markup(R"("-")"), true, false},
        {"empty", markup(R"("")"), true, false},
        {"two signs", markup(R"("--1")"), true, false},
        {"null", markup("null"), true, true},
        {"array", markup("[1]"), false, false},
        {"dictionary", markup("{}"), true, true},
    };
    for (const BoolCase& c : cases)
        EXPECT_EQ(Parsing::boolWithValue(c.input, c.fallback), c.expected) << c.description;
}

// ---- Codes

bool sameCurve(const std::shared_ptr<CAMediaTimingFunction>& function, const char* name) {
    // Control points 1 and 2 decide the cubic curve, points 0 and 3 being its fixed ends. A null
    // function never matches.
    auto named = CAMediaTimingFunction::functionWithName(name);
    return function && function->controlPointAtIndex(1) == named->controlPointAtIndex(1) &&
           function->controlPointAtIndex(2) == named->controlPointAtIndex(2);
}

struct TimingCase {
    const char* description;
    Value input;
    const char* defaultCode;
    const char* expected;
};

// Only the exact codes "l", "i", "o" and "io" are read, and the match is case-sensitive. Any other
// input, whether a non-string, empty, padded or containing a NUL, falls to the default code.
TEST(RaVezFlexAdDictionaryParsing, TimingFunctionCodes) {
    const TimingCase cases[] = {
        {"ease in, ease out", markup(R"("io")"), "l", kCAMediaTimingFunctionEaseInEaseOut},
        {"unknown code", markup(R"("x")"), "l", kCAMediaTimingFunctionLinear},
        {"number", markup("1"), "l", kCAMediaTimingFunctionLinear},
        {"ease in", markup(R"("i")"), "l", kCAMediaTimingFunctionEaseIn},
        {"ease out", markup(R"("o")"), "l", kCAMediaTimingFunctionEaseOut},
        {"linear", markup(R"("l")"), "io", kCAMediaTimingFunctionLinear},
        {"capitals", markup(R"("IO")"), "l", kCAMediaTimingFunctionLinear},
        {"trailing space", markup(R"("io ")"), "l", kCAMediaTimingFunctionLinear},
        {"code with a NUL", Value::string(std::string("i\0", 2)), "l", kCAMediaTimingFunctionLinear},
        {"empty", markup(R"("")"), "o", kCAMediaTimingFunctionEaseOut},
        {"absent", Value(), "i", kCAMediaTimingFunctionEaseIn},
        {"array", markup(R"(["io"])"), "o", kCAMediaTimingFunctionEaseOut},
    };
    for (const TimingCase& c : cases)
        EXPECT_TRUE(sameCurve(Parsing::timingFunctionWithValue(c.input, c.defaultCode), c.expected))
            << c.description;
    // A default that is no code gives no function, which animations run as linear.
    EXPECT_EQ(Parsing::timingFunctionWithValue(Value(), "linear"), nullptr);
    EXPECT_TRUE(
        sameCurve(Parsing::timingFunctionWithValue(markup(R"("o")"), "zz"), kCAMediaTimingFunctionEaseOut));
}

struct FillCase {
    const char* description;
    Value input;
    const char* defaultCode;
    const char* expected;
};

// Fill codes are "f", "b", "fb" and "r", case-sensitive. An unreadable input uses the default
// code. A default that is no code gives kCAFillModeRemoved, where the timing reader gives no
// function.
TEST(RaVezFlexAdDictionaryParsing, FillModeCodes) {
    const FillCase cases[] = {
        {"both", markup(R"("fb")"), "r", kCAFillModeBoth},
        {"capital F", markup(R"("F")"), "r", kCAFillModeRemoved},
        {"forwards", markup(R"("f")"), "r", kCAFillModeForwards},
        {"backwards", markup(R"("b")"), "r", kCAFillModeBackwards},
        {"removed", markup(R"("r")"), "fb", kCAFillModeRemoved},
        {"name instead of code", markup(R"("both")"), "r", kCAFillModeRemoved},
        {"reversed code", markup(R"("bf")"), "f", kCAFillModeForwards},
        {"number", markup("1"), "b", kCAFillModeBackwards},
        {"absent", Value(), "fb", kCAFillModeBoth},
        {"null", markup("null"), "f", kCAFillModeForwards},
        {"default that is no code", markup(R"("x")"), "zz", kCAFillModeRemoved},
    };
    for (const FillCase& c : cases)
        EXPECT_EQ(Parsing::fillModeWithValue(c.input, c.defaultCode), c.expected) << c.description;
}

// ---- Typed animation values

struct TypedCase {
    const char* description;
    const char* valueType;
    Value input;
    // May be nullptr; the absent float then boxes 0.
    Parsing::DefaultValueProvider provider;
    Value expected;
};

// The type code picks a reader, and the provider supplies that type's fallback. For example, "F"
// with [0.5] can't be read as a float, so the to-provider's 1.0 is used. An unknown or lower-case
// type gives an empty Value whatever the input.
TEST(RaVezFlexAdDictionaryParsing, ValueOfTypeBoxesPerTypeCode) {
    // Addresses of the two providers, passed as the DefaultValueProvider of each case.
    const auto from = &Parsing::defaultAnimationFromValueWithValueType;
    const auto to = &Parsing::defaultAnimationToValueWithValueType;
    const TypedCase cases[] = {
        {"float, absent, to default", "F", Value(), to, Value::number(1.0)},
        {"float, absent, from default", "F", Value(), from, Value::number(0.0)},
        {"float from a string", "F", markup(R"("0.5")"), to, Value::number(0.5)},
        {"float from an array", "F", markup("[0.5]"), to, Value::number(1.0)},
        {"float as a 32-bit float", "F", markup("0.1"), to, Value::number(f32(0.1))},
        {"3-D transform, 15 numbers", "T3", markup("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]"), to,
         Value::geometry(CATransform3DIdentity)},
        {"3-D transform", "T3", markup("[2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1]"), from,
         Value::geometry(CATransform3D{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1})},
        {"rectangle", "R", markup("[1, 2, 3, 4]"), to, Value::geometry(CGRectMake(1, 2, 3, 4))},
        {"rectangle, unreadable", "R", markup("[1, 2]"), from, Value::geometry(CGRectZero)},
        {"point", "P", markup(R"([1, "2"])"), to, Value::geometry(CGPointMake(1, 2))},
        {"point, unreadable", "P", markup("{}"), to, Value::geometry(CGPointZero)},
        {"size", "S", markup("[3, 4]"), to, Value::geometry(CGSizeMake(3, 4))},
        {"affine transform", "AT", markup("[1, 0, 0, 1, 10, 20]"), to,
         Value::geometry(CGAffineTransform{1, 0, 0, 1, 10, 20})},
        {"affine transform, unreadable", "AT", markup("null"), from,
         Value::geometry(CGAffineTransformIdentity)},
        {"unknown type", "X", markup("1"), to, Value()},
        {"type in lower case", "f", markup("1"), to, Value()},
        {"empty type", "", markup("1"), to, Value()},
        {"no provider", "F", Value(), nullptr, Value::number(0.0)},
    };
    for (const TypedCase& c : cases) {
        Value result = Parsing::valueOfType(c.valueType, c.input, c.provider);
        // Kind is checked first so a boxed value of the wrong kind reports as such.
        EXPECT_EQ(result.kind(), c.expected.kind()) << c.description;
        EXPECT_EQ(result, c.expected) << c.description;
    }
}

// The from-provider gives 0 for "F" and zero or identity geometry for the others. The to-provider
// differs only for "F", giving 1. Codes it doesn't know, such as "T" or "FF", give empty values.
TEST(RaVezFlexAdDictionaryParsing, DefaultProvidersPerTypeCode) {
    struct ProviderCase {
        const char* valueType;
        Value from;
        Value to;
    };
    const ProviderCase cases[] = {
        {"F", Value::number(0.0), Value::number(1.0)},
        {"R", Value::geometry(CGRectZero), Value::geometry(CGRectZero)},
        {"P", Value::geometry(CGPointZero), Value::geometry(CGPointZero)},
        {"S", Value::geometry(CGSizeZero), Value::geometry(CGSizeZero)},
        {"AT", Value::geometry(CGAffineTransformIdentity), Value::geometry(CGAffineTransformIdentity)},
        {"T3", Value::geometry(CATransform3DIdentity), Value::geometry(CATransform3DIdentity)},
        {"T", Value(), Value()},
        {"FF", Value(), Value()},
    };
    for (const ProviderCase& c : cases) {
        Value from = Parsing::defaultAnimationFromValueWithValueType(c.valueType);
        Value to = Parsing::defaultAnimationToValueWithValueType(c.valueType);
        EXPECT_EQ(from.kind(), c.from.kind()) << c.valueType;
        EXPECT_EQ(from, c.from) << c.valueType;
        EXPECT_EQ(to, c.to) << c.valueType;
    }
    // Boxed geometry keeps its own type: a point default is no size.
    const Value size = Parsing::defaultAnimationToValueWithValueType("S");
    const Value::GeometryBox* box = size.asGeometry();
    ASSERT_TRUE(box);
    // GeometryBox is a variant, so the size default must hold the CGSize alternative, not a
    // CGPoint.
    EXPECT_TRUE(std::holds_alternative<CGSize>(*box));
}

} // namespace
