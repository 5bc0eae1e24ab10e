/*
 * Tests how RaVezFlexAnimations turns markup values into platform animations: basic and keyframe
 * items from dictionaries, groups from an array of items plus an optional properties dictionary,
 * and the adding of a built group to a layer. The tests go through both paths, checking which
 * markup is rejected, which settings fall back to defaults, and how each group's duration comes
 * from its items' end times. Local helpers build markup text, compare timing curves by their
 * control points and repeat elements to reach the size limits. The layer tests use VirtualTime and
 * sample presentation values at offsets from the current virtual time after a group is added, so
 * each group must be added before it is sampled.
 */
#include "ads/flex/RaVezFlexAnimations.h"
#include "platform/animation/CAAnimationGroup.h"
#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CAKeyframeAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CAMediaTiming.h"
#include "platform/animation/CAMediaTimingFunction.h"
#include "tests/ads/flex/FlexMarkup.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Two timing functions match when their inner control points 1 and 2 match those of the named
// function, so curves are compared by shape rather than by object identity; a null function never
// matches.
bool sameCurve(const std::shared_ptr<CAMediaTimingFunction>& function, const char* name) {
    // The named function is built fresh for each comparison and only its control points are read.
    auto named = CAMediaTimingFunction::functionWithName(name);
    return function && function->controlPointAtIndex(1) == named->controlPointAtIndex(1) &&
           function->controlPointAtIndex(2) == named->controlPointAtIndex(2);
}

// Builds a group from markup text; the default properties text "null" gives a null value, which
// the group-property tests show leaves every group setting at its default.
std::shared_ptr<CAAnimationGroup> group(std::string_view items, std::string_view properties = "null") {
    return RaVezFlexAnimations::animationGroupFromArray(markup(items), markup(properties));
}

// A JSON array of `count` copies of `element`.
std::string repeated(std::string_view element, std::size_t count) {
    // With count 0 the loop never runs and the result is the empty array "[]".
    std::string json = "[";
    for (std::size_t i = 0; i < count; ++i) {
        // A comma goes before every element but the first, so there is no trailing comma.
        if (i)
            json += ",";
        json += element;
    }
    return json + "]";
}

// ---- Basic animations

TEST(RaVezFlexAnimations, BasicItemWithDefaultsFadesInOnceInAQuarterSecond) {
    // Only the type code, key path and value type are given, so every other setting shows its
    // default.
    auto items = markup(R"([{"t": "B", "kp": "opacity", "vt": "F"}])");
    auto basic = RaVezFlexAnimations::basicAnimationFromDictionary((*items.asArray())[0]);
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->keyPath(), "opacity");
    // For the "F" value type the default from-value is 0 and the default to-value is 1.
    EXPECT_EQ(basic->fromValue(), Value::number(0.0));
    EXPECT_EQ(basic->toValue(), Value::number(1.0));
    EXPECT_TRUE(sameCurve(basic->timingFunction(), kCAMediaTimingFunctionLinear));

    // An absent properties value is accepted and gives a group with default settings.
    auto built = RaVezFlexAnimations::animationGroupFromArray(items, Value());
    ASSERT_TRUE(built);
    ASSERT_EQ(built->animations().size(), 1u);
    const CAAnimation& item = *built->animations()[0];
    // An item with no "d" key gets a default duration of 0.25 s.
    EXPECT_EQ(item.duration(), 0.25);
    EXPECT_EQ(item.repeatCount(), 1);
    EXPECT_EQ(item.beginTime(), 0);
    EXPECT_EQ(item.timeOffset(), 0);
    EXPECT_EQ(item.speed(), 1);
    EXPECT_FALSE(item.autoreverses());
    EXPECT_TRUE(item.removedOnCompletion());
    EXPECT_EQ(item.fillMode(), kCAFillModeRemoved);

    // The group's duration is the single item's end: begin time 0 plus duration 0.25.
    EXPECT_EQ(built->duration(), 0.25);
    EXPECT_EQ(built->beginTime(), 0);
    EXPECT_EQ(built->timeOffset(), 0);
    EXPECT_EQ(built->repeatCount(), 1);
    EXPECT_EQ(built->speed(), 1);
    EXPECT_FALSE(built->autoreverses());
    EXPECT_TRUE(built->removedOnCompletion());
    EXPECT_EQ(built->fillMode(), kCAFillModeRemoved);
}

// "fv" and "tv" under value type "R" are read as four-number rects, and number-like strings such
// as "20" are read as numbers.
TEST(RaVezFlexAnimations, BasicItemReadsValuesAndTimingFunction) {
    auto basic = RaVezFlexAnimations::basicAnimationFromDictionary(markup(
        R"({"t": "B", "kp": "bounds", "vt": "R", "fv": [0, 0, 10, 10], "tv": ["0", "0", "20", "40"], "tf": "io"})"));
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->fromValue(), Value::geometry(CGRectMake(0, 0, 10, 10)));
    EXPECT_EQ(basic->toValue(), Value::geometry(CGRectMake(0, 0, 20, 40)));
    EXPECT_TRUE(sameCurve(basic->timingFunction(), kCAMediaTimingFunctionEaseInEaseOut));

    // Unreadable values take the type's defaults, an unknown code the linear curve.
    basic = RaVezFlexAnimations::basicAnimationFromDictionary(
        markup(R"({"kp": "transform", "vt": "T3", "fv": [1, 2], "tv": "x", "tf": "fast"})"));
    ASSERT_TRUE(basic);
    // Under "T3" a two-number array and the string "x" are both unreadable, so both values fall
    // back to the identity transform.
    EXPECT_EQ(basic->fromValue(), Value::geometry(CATransform3DIdentity));
    EXPECT_EQ(basic->toValue(), Value::geometry(CATransform3DIdentity));
    EXPECT_TRUE(sameCurve(basic->timingFunction(), kCAMediaTimingFunctionLinear));

    // An unknown value type leaves both values unset: the animation changes nothing.
    basic = RaVezFlexAnimations::basicAnimationFromDictionary(
        markup(R"({"kp": "opacity", "vt": "Q", "fv": 0, "tv": 1})"));
    ASSERT_TRUE(basic);
    EXPECT_TRUE(basic->fromValue().isAbsent());
    EXPECT_TRUE(basic->toValue().isAbsent());
}

TEST(RaVezFlexAnimations, BasicItemNeedsStringKeyPathAndValueType) {
    // Each entry lacks the key path or the value type, gives one of them as something other than a
    // string, or is not a dictionary at all.
    const char* rejected[] = {
        R"({"vt": "F"})",
        R"({"kp": "opacity"})",
        R"({"kp": 1, "vt": "F"})",
        R"({"kp": "opacity", "vt": ["F"]})",
        R"({"kp": null, "vt": "F"})",
        R"([{"kp": "opacity", "vt": "F"}])",
        R"("opacity")",
    };
    for (const char* json : rejected)
        EXPECT_EQ(RaVezFlexAnimations::basicAnimationFromDictionary(markup(json)), nullptr) << json;
    // An absent value is rejected in the same way as the malformed markup above.
    EXPECT_EQ(RaVezFlexAnimations::basicAnimationFromDictionary(Value()), nullptr);
}

// ---- Keyframe animations

struct KeyframeCase {
    // Printed with a failing expectation so the broken case can be found.
    const char* description;
    std::string item;
    // Whether keyframeAnimationFromDictionary is expected to return an animation rather than null.
    bool accepted;
};

// Key times, when present, must be an array of numbers as long as the values, starting at 0 and
// ending at 1 after conversion to float, while the times in between may be in any order. Timing
// codes, when present, must be an array of strings exactly one shorter than the values, so zero
// values can take no codes. Values must be an array of at most maxKeyframeValues entries.
TEST(RaVezFlexAnimations, KeyframeItemChecks) {
    // Ends in a comma and space so that each case can append its own keys.
    const std::string head = R"("kp": "opacity", "vt": "F", )";
    const KeyframeCase cases[] = {
        {"key times from 0 to 1", head + R"("vs": [0, 1, 0.5], "kt": [0, 0.5, 1])", true},
        {"last key time not 1", head + R"("vs": [0, 1, 0.5], "kt": [0, 0.5, 0.9])", false},
        {"first key time not 0", head + R"("vs": [0, 1, 0.5], "kt": [0.1, 0.5, 1])", false},
        {"key time given as a string", head + R"("vs": [0, 1, 0.5], "kt": [0, "0.5", 1])", false},
        {"empty key times", head + R"("vs": [0, 1, 0.5], "kt": [])", false},
        {"fewer key times than values", head + R"("vs": [0, 1, 0.5], "kt": [0, 1])", false},
        {"more key times than values", head + R"("vs": [0, 1], "kt": [0, 0.5, 1])", false},
        {"key times out of order", head + R"("vs": [0, 1, 0.5, 1], "kt": [0, 0.8, 0.2, 1])", true},
        {"key times as a number", head + R"("vs": [0, 1], "kt": 1)", false},
        {"key times null", head + R"("vs": [0, 1], "kt": null)", false},
        {"key time null", head + R"("vs": [0, 1, 2], "kt": [0, null, 1])", false},
        {"key times equal to 0 and 1 as floats", head + R"("vs": [0, 1], "kt": [1e-50, 1.00000001])", true},
        {"two timing codes for three values", head + R"("vs": [0, 1, 0.5], "tfs": ["i", "o"])", true},
        {"three timing codes for three values", head + R"("vs": [0, 1, 0.5], "tfs": ["i", "o", "l"])", false},
        {"one timing code for three values", head + R"("vs": [0, 1, 0.5], "tfs": ["i"])", false},
        {"timing code as a number", head + R"("vs": [0, 1, 0.5], "tfs": ["i", 1])", false},
        {"timing codes as a string", head + R"("vs": [0, 1], "tfs": "i")", false},
        {"unknown timing codes", head + R"("vs": [0, 1, 0.5], "tfs": ["x", ""])", true},
        {"no timing codes for no values", head + R"("vs": [], "tfs": [])", false},
        {"key times and codes together", head + R"("vs": [0, 1, 0.5], "kt": [0, 0.2, 1], "tfs": ["i", "o"])",
         true},
        {"no values", head + R"("vs": [])", true},
        {"values not an array", head + R"("vs": {"0": 1})", false},
        {"no values key", R"("kp": "opacity", "vt": "F")", false},
        {"no key path", R"("vt": "F", "vs": [0, 1])", false},
        {"value type not a string", R"("kp": "opacity", "vt": 1, "vs": [0, 1])", false},
        {"largest number of values",
         head + "\"vs\": " + repeated("0.5", RaVezFlexAnimations::maxKeyframeValues), true},
        {"too many values", head + "\"vs\": " + repeated("0.5", RaVezFlexAnimations::maxKeyframeValues + 1),
         false},
    };
    for (const KeyframeCase& c : cases) {
        // Each case's keys are wrapped in braces to make a dictionary.
        Value item = markup("{" + c.item + "}");
        EXPECT_EQ(RaVezFlexAnimations::keyframeAnimationFromDictionary(item) != nullptr, c.accepted)
            << c.description;
    }
}

TEST(RaVezFlexAnimations, KeyframeItemReadsValuesKeyTimesAndTimingFunctions) {
    // "junk" and the one-number [3] are unreadable points, while ["4", "5"] is read from
    // number-like strings. The key times keep their given order, and "x" is an unknown timing
    // code.
    auto keyframe = RaVezFlexAnimations::keyframeAnimationFromDictionary(
        markup(R"({"kp": "position", "vt": "P", "vs": [[1, 2], "junk", [3], ["4", "5"]],
                   "kt": [0, 0.7, 0.2, 1], "tfs": ["io", "x", "o"]})"));
    ASSERT_TRUE(keyframe);
    EXPECT_EQ(keyframe->keyPath(), "position");
    // Unreadable values become the type's default to-value, in place.
    EXPECT_EQ(keyframe->values(), (Array{Value::geometry(CGPointMake(1, 2)), Value::geometry(CGPointZero),
                                         Value::geometry(CGPointZero), Value::geometry(CGPointMake(4, 5))}));
    // Out-of-order key times are stored exactly as given, not sorted.
    EXPECT_EQ(keyframe->keyTimes(), (std::vector<double>{0, 0.7, 0.2, 1}));
    ASSERT_EQ(keyframe->timingFunctions().size(), 3u);
    EXPECT_TRUE(sameCurve(keyframe->timingFunctions()[0], kCAMediaTimingFunctionEaseInEaseOut));
    EXPECT_TRUE(sameCurve(keyframe->timingFunctions()[1], kCAMediaTimingFunctionLinear));
    EXPECT_TRUE(sameCurve(keyframe->timingFunctions()[2], kCAMediaTimingFunctionEaseOut));

    // Floats default to 1.0; without "kt" and "tfs" both stay unset.
    keyframe = RaVezFlexAnimations::keyframeAnimationFromDictionary(
        markup(R"({"kp": "opacity", "vt": "F", "vs": [0.5, null, "0.25"]})"));
    ASSERT_TRUE(keyframe);
    EXPECT_EQ(keyframe->values(), (Array{Value::number(0.5), Value::number(1.0), Value::number(0.25)}));
    EXPECT_TRUE(keyframe->keyTimes().empty());
    EXPECT_TRUE(keyframe->timingFunctions().empty());

    // An unknown value type gives no values at all.
    keyframe = RaVezFlexAnimations::keyframeAnimationFromDictionary(
        markup(R"({"kp": "opacity", "vt": "x", "vs": [0, 1]})"));
    ASSERT_TRUE(keyframe);
    EXPECT_TRUE(keyframe->values().empty());
}

// ---- Groups

TEST(RaVezFlexAnimations, GroupDurationDefaultsToTheLatestEnd) {
    // The second item begins at 0.5 and lasts 2, so it ends at 2.5, later than the first item's
    // end at 1.
    const char* items = R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1},
                            {"t": "B", "kp": "zPosition", "vt": "F", "d": 2, "bt": 0.5}])";
    EXPECT_EQ(group(items)->duration(), 2.5);
    EXPECT_EQ(group(items, R"({"d": 4})")->duration(), 4);
    // A string "d" counts as given and unreadable text reads as 0, whereas a non-number type such
    // as [4] counts as absent, so the items' latest end is kept.
    EXPECT_EQ(group(items, R"({"d": "junk"})")->duration(), 0);
    EXPECT_EQ(group(items, R"({"d": [4]})")->duration(), 2.5);
}

struct EndTimeCase {
    const char* description;
    std::string items;
    double duration;
};

// The expected durations follow an item's end as begin time plus time offset plus duration times
// repeat count divided by speed, kept as a float: for example 1 × 3 / 2 = 1.5, and 0.5 + 0.25 + 1
// = 1.75.
TEST(RaVezFlexAnimations, GroupEndTimeFromItemTiming) {
    // Builds one basic opacity item with the given timing keys added.
    auto item = [](const std::string& timing) {
        return R"({"t": "B", "kp": "opacity", "vt": "F", )" + timing + "}";
    };
    const EndTimeCase cases[] = {
        {"repeated and sped up", "[" + item(R"("d": 1, "rc": 3, "s": 2)") + "]", 1.5},
        {"begin time and offset count", "[" + item(R"("d": 1, "bt": 0.5, "to": 0.25)") + "]", 1.75},
        {"latest end wins, not the last", "[" + item(R"("d": 3)") + "," + item(R"("d": 1)") + "]", 3},
        {"end time rounded to a float", "[" + item(R"("d": 0.1, "rc": 3)") + "]",
         static_cast<float>(static_cast<double>(0.1f) * 3)},
        // A NaN end (0 / 0 with a paused item) is replaced by the next item's end.
        {"paused item of no length first", "[" + item(R"("d": 0, "s": 0)") + "," + item(R"("d": 2)") + "]",
         2},
        // As the last item it leaves NaN, which the platform takes as no duration set.
        {"paused item of no length last", "[" + item(R"("d": 2)") + "," + item(R"("d": 0, "s": 0)") + "]", 0},
        // Settings that make no sense are read back as the platform's defaults.
        {"negative duration", "[" + item(R"("d": -5)") + "]", 0},
        {"negative speed", "[" + item(R"("d": 1, "s": -2)") + "]", 1},
        {"negative end", "[" + item(R"("d": 1, "bt": -3)") + "]", 0},
        {"keyframe items count", R"([{"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "d": 0.75}])",
         0.75},
    };
    for (const EndTimeCase& c : cases) {
        // Uses default group properties, so the group's duration comes only from the items.
        auto built = group(c.items);
        ASSERT_TRUE(built) << c.description;
        EXPECT_DOUBLE_EQ(built->duration(), c.duration) << c.description;
    }
}

TEST(RaVezFlexAnimations, GroupLeavesOutItemsThatGiveNoAnimation) {
    // Dropped here are an unknown type "X", a bare number, an item with no type, key times ending
    // at 0.9, a type given as an array, and the lowercase "b", which shows that type codes are
    // case-sensitive.
    auto built = group(R"([{"t": "X", "kp": "opacity", "vt": "F"},
                           5,
                           {"kp": "opacity", "vt": "F"},
                           {"t": "B", "kp": "opacity", "vt": "F", "d": 2},
                           {"t": "K", "kp": "opacity", "vt": "F", "vs": [0, 1], "kt": [0, 0.9]},
                           {"t": ["B"], "kp": "opacity", "vt": "F"},
                           {"t": "K", "kp": "zPosition", "vt": "F", "vs": [0, 1], "d": 1},
                           {"t": "b", "kp": "opacity", "vt": "F"}])");
    ASSERT_TRUE(built);
    // The two valid items stay in their markup order.
    ASSERT_EQ(built->animations().size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<CABasicAnimation>(built->animations()[0])->keyPath(), "opacity");
    EXPECT_EQ(std::dynamic_pointer_cast<CAKeyframeAnimation>(built->animations()[1])->keyPath(), "zPosition");
    // The latest end among the kept items is the basic item's 2; the keyframe item ends at 1.
    EXPECT_EQ(built->duration(), 2);

    // With no usable item, an empty array, a dictionary in place of the array or an absent value,
    // no group is built.
    EXPECT_EQ(group(R"([{"t": "X"}, 1, null])"), nullptr);
    EXPECT_EQ(group("[]"), nullptr);
    EXPECT_EQ(group(R"({"t": "B", "kp": "opacity", "vt": "F"})"), nullptr);
    EXPECT_EQ(RaVezFlexAnimations::animationGroupFromArray(Value(), Value()), nullptr);
}

TEST(RaVezFlexAnimations, GroupReadsAtMostTheFirstItems) {
    // Extra items beyond maxAnimationItems are ignored rather than causing the whole group to be
    // rejected.
    auto built = group(
        repeated(R"({"t": "B", "kp": "opacity", "vt": "F"})", RaVezFlexAnimations::maxAnimationItems + 44));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->animations().size(), RaVezFlexAnimations::maxAnimationItems);
}

TEST(RaVezFlexAnimations, ItemTimingSettings) {
    // Here "to" is a number-like string, "rc" keeps its fraction as a float, "ar": "YES" reads as
    // true and "fm": "fb" gives the fill mode both.
    auto built = group(R"([{"t": "B", "kp": "opacity", "vt": "F", "bt": 0.5, "to": "0.25", "rc": 2.5,
                            "d": 3, "ar": "YES", "roc": false, "fm": "fb", "s": 4}])");
    ASSERT_TRUE(built);
    const CAAnimation& item = *built->animations()[0];
    EXPECT_EQ(item.beginTime(), 0.5);
    EXPECT_EQ(item.timeOffset(), 0.25);
    EXPECT_EQ(item.repeatCount(), 2.5f);
    EXPECT_EQ(item.duration(), 3);
    EXPECT_TRUE(item.autoreverses());
    EXPECT_FALSE(item.removedOnCompletion());
    EXPECT_EQ(item.fillMode(), kCAFillModeBoth);
    EXPECT_EQ(item.speed(), 4);

    // Unreadable settings take their defaults; strings are number-like and read as such.
    built = group(R"([{"t": "B", "kp": "opacity", "vt": "F", "bt": [1], "to": null, "rc": {},
                       "d": "abc", "ar": [], "roc": "no", "fm": "both", "s": "2x"}])");
    ASSERT_TRUE(built);
    const CAAnimation& fallback = *built->animations()[0];
    EXPECT_EQ(fallback.beginTime(), 0);
    EXPECT_EQ(fallback.timeOffset(), 0);
    EXPECT_EQ(fallback.repeatCount(), 1);
    EXPECT_EQ(fallback.duration(), 0);
    EXPECT_FALSE(fallback.autoreverses());
    EXPECT_FALSE(fallback.removedOnCompletion());
    EXPECT_EQ(fallback.fillMode(), kCAFillModeRemoved);
    EXPECT_EQ(fallback.speed(), 2);
}

// A number beyond the float range reads as an infinity, which is no time, count or speed: such a
// setting counts as absent, as if the key were not there, for an item and for the group alike.
TEST(RaVezFlexAnimations, TimingBeyondTheFloatRangeCountsAsAbsent) {
    // One item; what is not given is what an item of "d" 1 and "bt" 0.5 gives in a group of no
    // settings of its own.
    struct Case {
        const char* description;
        const char* itemTiming;
        const char* groupTiming = "{}";
        // The defaults describe an item of duration 1 beginning at 0.5, so the group's default
        // duration is 0.5 + 1 = 1.5.
        double itemBegin = 0.5, itemOffset = 0, itemDuration = 1, itemSpeed = 1;
        float itemRepeats = 1;
        double groupDuration = 1.5, groupBegin = 0, groupOffset = 0, groupSpeed = 1;
        float groupRepeats = 1;
    };
    const Case cases[] = {
        {.description = "item duration",
         .itemTiming = R"("d": 1e39, "bt": 0.5)",
         .itemDuration = 0.25,
         .groupDuration = 0.75},
        {.description = "item duration as a string",
         .itemTiming = R"("d": "-1e39", "bt": 0.5)",
         .itemDuration = 0.25,
         .groupDuration = 0.75},
        {.description = "item begin time and offset",
         .itemTiming = R"("d": 1, "bt": 1e39, "to": -1e39)",
         .itemBegin = 0,
         .groupDuration = 1},
        {.description = "item repeat count", .itemTiming = R"("d": 1, "bt": 0.5, "rc": 1e39)"},
        {.description = "item speed", .itemTiming = R"("d": 1, "bt": 0.5, "s": "1e39")"},
        {.description = "group duration",
         .itemTiming = R"("d": 1, "bt": 0.5)",
         .groupTiming = R"({"d": 1e39})"},
        {.description = "group duration as a string",
         .itemTiming = R"("d": 1, "bt": 0.5)",
         .groupTiming = R"({"d": "1e39"})"},
        {.description = "group begin time, offset, repeat count and speed",
         .itemTiming = R"("d": 1, "bt": 0.5)",
         .groupTiming = R"({"d": 2, "bt": 1e39, "to": -1e39, "rc": 1e39, "s": 1e39})",
         .groupDuration = 2},
        {.description = "the largest float is a number",
         .itemTiming = R"("d": 3.4028234e38, "bt": 0.5)",
         .groupTiming = R"({"d": 2})",
         .itemDuration = 3.4028234e38f,
         .groupDuration = 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Each case becomes one basic opacity item carrying that case's timing keys.
        auto built = group(std::string(R"([{"t": "B", "kp": "opacity", "vt": "F", )") + c.itemTiming + "}]",
                           c.groupTiming);
        ASSERT_TRUE(built);
        const CAAnimation& item = *built->animations()[0];
        EXPECT_EQ(item.beginTime(), c.itemBegin);
        EXPECT_EQ(item.timeOffset(), c.itemOffset);
        EXPECT_EQ(item.duration(), c.itemDuration);
        EXPECT_EQ(item.repeatCount(), c.itemRepeats);
        EXPECT_EQ(item.speed(), c.itemSpeed);
        EXPECT_EQ(built->duration(), c.groupDuration);
        EXPECT_EQ(built->beginTime(), c.groupBegin);
        EXPECT_EQ(built->timeOffset(), c.groupOffset);
        EXPECT_EQ(built->repeatCount(), c.groupRepeats);
        EXPECT_EQ(built->speed(), c.groupSpeed);
    }
}

TEST(RaVezFlexAnimations, GroupPropertiesAndTheirDefaults) {
    const char* items = R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1}])";
    // Null, an array, a string and an empty dictionary all give default group settings, with the
    // duration taken from the item's end at 1.
    for (const char* properties : {"null", "[1, 2]", R"("d")", "{}"}) {
        auto built = group(items, properties);
        ASSERT_TRUE(built) << properties;
        EXPECT_EQ(built->duration(), 1) << properties;
        EXPECT_EQ(built->beginTime(), 0) << properties;
        EXPECT_EQ(built->timeOffset(), 0) << properties;
        EXPECT_EQ(built->repeatCount(), 1) << properties;
        EXPECT_FALSE(built->autoreverses()) << properties;
        EXPECT_TRUE(built->removedOnCompletion()) << properties;
        EXPECT_EQ(built->fillMode(), kCAFillModeRemoved) << properties;
        EXPECT_EQ(built->speed(), 1) << properties;
    }

    auto built =
        group(items, R"({"d": 2, "bt": 1.5, "to": 0.5, "rc": 3, "ar": true, "roc": 0, "fm": "f", "s": 0.5})");
    ASSERT_TRUE(built);
    EXPECT_EQ(built->duration(), 2);
    EXPECT_EQ(built->beginTime(), 1.5);
    EXPECT_EQ(built->timeOffset(), 0.5);
    EXPECT_EQ(built->repeatCount(), 3);
    EXPECT_TRUE(built->autoreverses());
    EXPECT_FALSE(built->removedOnCompletion());
    EXPECT_EQ(built->fillMode(), kCAFillModeForwards);
    EXPECT_EQ(built->speed(), 0.5);
}

// ---- Running on a layer

class RaVezFlexAnimationsOnLayer : public ::testing::Test {
protected:
    // Samples the layer's presentation opacity a number of seconds after the current virtual time;
    // where no animation applies, the model value 1 shows through.
    double opacityAfter(double seconds) const {
        return layer->presentationPropertiesAtTime(time.now() + seconds).opacity;
    }
    // Same as opacityAfter for zPosition, whose model value in these tests is 0.
    double zAfter(double seconds) const {
        return layer->presentationPropertiesAtTime(time.now() + seconds).zPosition;
    }

    VirtualTime time;
    std::shared_ptr<CALayer> layer = CALayer::layer();
};

TEST_F(RaVezFlexAnimationsOnLayer, GroupBeginTimeCountsFromAdding) {
    // Five seconds pass before the group is added, so its begin time of 0.5 must count from the
    // moment of adding, not from time 0.
    time.advance(5);
    auto built = group(R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1}])", R"({"bt": 0.5})");
    RaVezFlexAnimations::addAnimationToLayer(built, *layer);
    EXPECT_EQ(built->beginTime(), 0.5); // the built group stays relative and can be added again
    EXPECT_EQ(opacityAfter(0.25), 1);   // not started: the model value
    // The item runs from 0.5 to 1.5 after adding with the default 0 to 1, so at 0.75 it is a
    // quarter done.
    EXPECT_NEAR(opacityAfter(0.75), 0.25, 1e-6);
    EXPECT_NEAR(opacityAfter(1.25), 0.75, 1e-6);
    // The group ends at 0.5 + 1 = 1.5, and after that the model value returns.
    EXPECT_EQ(opacityAfter(1.6), 1); // over and removed
}

TEST_F(RaVezFlexAnimationsOnLayer, GroupWithoutBeginTimeStartsWhenAdded) {
    auto built = group(R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1}])");
    // The group is stored on the layer under the given key.
    RaVezFlexAnimations::addAnimationToLayer(built, *layer, "flex");
    EXPECT_NEAR(opacityAfter(0.5), 0.5, 1e-6);
    ASSERT_TRUE(layer->animationForKey("flex"));
    EXPECT_EQ(built->beginTime(), 0);

    // A begin time that lands exactly on the layer's time 0 still waits for its moment.
    time.clock().set(0.5);
    // Adding at 0.5 with a begin time of -0.5 puts the start at layer time 0. At 0.5 s into a 1 s
    // run from 10 to 20, the value is 15, which shows that a start at 0 is kept rather than read
    // as unset.
    auto late =
        group(R"([{"t": "B", "kp": "zPosition", "vt": "F", "fv": 10, "tv": 20, "d": 1}])", R"({"bt": -0.5})");
    RaVezFlexAnimations::addAnimationToLayer(late, *layer);
    EXPECT_NEAR(zAfter(0), 15, 1e-6);
}

TEST_F(RaVezFlexAnimationsOnLayer, ItemBeginTimeCountsFromTheGroupStart) {
    // The group starts 1 s after adding, and the opacity item waits a further 0.5, while the
    // zPosition item starts with the group.
    auto built = group(R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1, "bt": 0.5},
                           {"t": "B", "kp": "zPosition", "vt": "F", "fv": 0, "tv": 10, "d": 1}])",
                       R"({"bt": 1})");
    RaVezFlexAnimations::addAnimationToLayer(built, *layer);
    // At 1.25 the opacity item has not started and has no fill, so the model value shows, while
    // zPosition is a quarter of the way from 0 to 10.
    EXPECT_EQ(opacityAfter(1.25), 1);
    EXPECT_NEAR(zAfter(1.25), 2.5, 1e-6);
    // The opacity item started at 1.5, so at 2 it is halfway.
    EXPECT_NEAR(opacityAfter(2), 0.5, 1e-6);
    EXPECT_EQ(zAfter(2.25), 0); // the zPosition item has ended; the group runs on to 1.5 s
    // The group ends at 1 + 1.5 = 2.5, so by 2.6 opacity is back to the model value.
    EXPECT_EQ(opacityAfter(2.6), 1);
}

TEST_F(RaVezFlexAnimationsOnLayer, KeyframeTimesAndTimingFunctionsShapeTheCurve) {
    // The first segment, 0 to 10, spans times 0 to 0.25 and is linear; the second, 10 to 20, spans
    // 0.25 to 1 and eases in.
    auto built = group(R"([{"t": "K", "kp": "zPosition", "vt": "F", "vs": [0, 10, 20],
                            "kt": [0, 0.25, 1], "tfs": ["l", "i"], "d": 1}])");
    RaVezFlexAnimations::addAnimationToLayer(built, *layer);
    // At 0.125 the first segment is halfway, which gives 5.
    EXPECT_NEAR(zAfter(0.125), 5, 1e-6);
    // Ease-in at x = 0.5 gives 0.315357 of the second segment's change.
    EXPECT_NEAR(zAfter(0.625), 10 + 10 * 0.315357, 1e-4);
}

TEST_F(RaVezFlexAnimationsOnLayer, FillModesHoldTheGroup) {
    const char* items =
        R"([{"t": "B", "kp": "opacity", "vt": "F", "fv": 0.2, "tv": 0.6, "d": 1, "fm": "fb"}])";
    // The group starts 1 s after adding, fills both ways and stays on the layer after it ends, so
    // the item's held values show outside the group's run.
    RaVezFlexAnimations::addAnimationToLayer(group(items, R"({"bt": 1, "fm": "fb", "roc": false})"), *layer);
    EXPECT_NEAR(opacityAfter(0.5), 0.2, 1e-6); // held backwards before its start
    EXPECT_NEAR(opacityAfter(5), 0.6, 1e-6);   // held forwards after its end

    // Clears the first group so that its held values cannot affect the next check.
    layer->removeAllAnimations();
    RaVezFlexAnimations::addAnimationToLayer(group(items, R"({"bt": 1, "fm": "both"})"), *layer);
    // "both" is not a known fill code, so the group does not fill, and the item's backward fill
    // cannot show before the group starts.
    EXPECT_EQ(opacityAfter(0.5), 1);
}

TEST_F(RaVezFlexAnimationsOnLayer, NoAnimationAddsNothing) {
    // A null group is accepted and adds nothing.
    RaVezFlexAnimations::addAnimationToLayer(nullptr, *layer);
    EXPECT_FALSE(layer->hasAnimations());
}

} // namespace
