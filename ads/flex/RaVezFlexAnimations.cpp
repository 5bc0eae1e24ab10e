/*
 * Builds platform animations from flex ad markup: each item, a basic ("B") or keyframe ("K")
 * dictionary of short keys, is read through the parsing readers, given its timing, and gathered
 * into one group whose duration defaults to the latest end among its items. Items that cannot be
 * read are dropped, and no group is made when none remain. addAnimationToLayer attaches an
 * animation to a layer, rebasing a non-zero begin time onto the layer's current local time so that
 * it counts from the moment of adding.
 */
#include "ads/flex/RaVezFlexAnimations.h"

#include "ads/flex/RaVezFlexAdDictionaryParsing.h"
#include "platform/animation/CAAnimationGroup.h"
#include "platform/animation/CABase.h"
#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CAKeyframeAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CAMediaTimingFunction.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Parsing = RaVezFlexAdDictionaryParsing;

// Item timing, in the order the settings are applied. A time, count or speed that reads as an
// infinity counts as absent: the platform would take it as 0 or its own default, and a duration of
// 0 would cut the item (and a group timed by it) short.
void setItemTiming(CAAnimation& animation, const Value& item) {
    animation.setBeginTime(Parsing::finiteFloatWithValue(item["bt"], 0));
    animation.setTimeOffset(Parsing::finiteFloatWithValue(item["to"], 0));
    animation.setRepeatCount(Parsing::finiteFloatWithValue(item["rc"], 1));
    // Without "d" an item runs a quarter of a second, once, at normal speed.
    animation.setDuration(Parsing::finiteFloatWithValue(item["d"], 0.25f));
    animation.setAutoreverses(Parsing::boolWithValue(item["ar"], false));
    animation.setRemovedOnCompletion(Parsing::boolWithValue(item["roc"], true));
    animation.setFillMode(Parsing::fillModeWithValue(item["fm"], "r"));
    animation.setSpeed(Parsing::finiteFloatWithValue(item["s"], 1));
}

// Key times must be JSON numbers running from exactly 0 to exactly 1, one per value.
bool validKeyTimes(const Array& keyTimes, std::size_t valueCount) {
    // One key time per value, and at least one.
    if (keyTimes.size() != valueCount || keyTimes.empty())
        return false;
    for (const Value& time : keyTimes)
        if (!time.isNumber())
            return false;
    // Each entry is known to be a number, so the -1 defaults are never used; for three values, [0,
    // 0.5, 1] passes while [0.1, 1] fails.
    return Parsing::floatWithValue(keyTimes.front(), -1) == 0.0f &&
           Parsing::floatWithValue(keyTimes.back(), -1) == 1.0f;
}

bool validTimingCodes(const Array& codes, std::size_t valueCount) {
    // One timing function per gap between values: three values need two codes. The codes are only
    // checked to be strings; an unknown one becomes linear.
    if (valueCount != codes.size() + 1)
        return false;
    for (const Value& code : codes)
        if (!code.isString())
            return false;
    return true;
}

} // namespace

std::shared_ptr<CABasicAnimation> RaVezFlexAnimations::basicAnimationFromDictionary(const Value& item) {
    const std::string* keyPath = item["kp"].asString();
    const std::string* valueType = item["vt"].asString();
    // Both the key path and the value type must be strings, or the item is dropped.
    if (!keyPath || !valueType)
        return nullptr;
    auto animation = CABasicAnimation::animationWithKeyPath(*keyPath);
    // With "fv" or "tv" missing, a float runs from 0.0 to 1.0 and geometry from zero or the
    // identity to the same.
    animation->setFromValue(
        Parsing::valueOfType(*valueType, item["fv"], &Parsing::defaultAnimationFromValueWithValueType));
    animation->setToValue(
        Parsing::valueOfType(*valueType, item["tv"], &Parsing::defaultAnimationToValueWithValueType));
    animation->setTimingFunction(Parsing::timingFunctionWithValue(item["tf"], "l"));
    return animation;
}

std::shared_ptr<CAKeyframeAnimation> RaVezFlexAnimations::keyframeAnimationFromDictionary(const Value& item) {
    const std::string* keyPath = item["kp"].asString();
    const std::string* valueType = item["vt"].asString();
    const Array* values = item["vs"].asArray();
    // A list longer than maxKeyframeValues drops the whole item rather than being cut short.
    if (!keyPath || !valueType || !values || values->size() > maxKeyframeValues)
        return nullptr;
    const std::size_t count = values->size();

    const Value& keyTimesValue = item["kt"];
    const Array* keyTimes = keyTimesValue.asArray();
    // An absent "kt" is fine; one that is present but not a valid array rejects the item.
    if (keyTimesValue && !(keyTimes && validKeyTimes(*keyTimes, count)))
        return nullptr;
    const Value& timingCodesValue = item["tfs"];
    const Array* timingCodes = timingCodesValue.asArray();
    if (timingCodesValue && !(timingCodes && validTimingCodes(*timingCodes, count)))
        return nullptr;

    Array boxedValues;
    boxedValues.reserve(count);
    for (const Value& value : *values) {
        // Unreadable elements of a known type take the to-value default (1.0 for "F"); an unknown
        // type code makes every element absent, so none is kept.
        Value boxed = Parsing::valueOfType(*valueType, value, &Parsing::defaultAnimationToValueWithValueType);
        if (boxed)
            boxedValues.push_back(std::move(boxed));
    }

    auto animation = CAKeyframeAnimation::animationWithKeyPath(*keyPath);
    animation->setValues(std::move(boxedValues));
    if (keyTimes) {
        std::vector<double> times;
        times.reserve(keyTimes->size());
        for (const Value& time : *keyTimes)
            times.push_back(time.doubleValue());
        animation->setKeyTimes(std::move(times));
    }
    if (timingCodes) {
        std::vector<std::shared_ptr<CAMediaTimingFunction>> functions;
        functions.reserve(timingCodes->size());
        for (const Value& code : *timingCodes)
            functions.push_back(Parsing::timingFunctionWithValue(code, "l"));
        animation->setTimingFunctions(std::move(functions));
    }
    return animation;
}

std::shared_ptr<CAAnimationGroup> RaVezFlexAnimations::animationGroupFromArray(const Value& items,
                                                                               const Value& properties) {
    const Array* itemArray = items.asArray();
    if (!itemArray)
        return nullptr;

    std::vector<std::shared_ptr<CAAnimation>> animations;
    float latestEnd = 0;
    // Items past maxAnimationItems are ignored.
    const std::size_t itemCount = std::min(itemArray->size(), maxAnimationItems);
    for (std::size_t i = 0; i < itemCount; ++i) {
        const Value& item = (*itemArray)[i];
        const std::string* kind = item["t"].asString();
        // A non-dictionary item or one without a string "t" is skipped; an unknown kind leaves no
        // animation and is skipped below.
        if (!item.isDictionary() || !kind)
            continue;
        std::shared_ptr<CAAnimation> animation;
        if (*kind == "B")
            animation = basicAnimationFromDictionary(item);
        else if (*kind == "K")
            animation = keyframeAnimationFromDictionary(item);
        if (!animation)
            continue;
        setItemTiming(*animation, item);

        // Read back: the platform has already put settings that make no sense to their defaults.
        double end = (animation->beginTime() + animation->timeOffset() +
                      animation->duration() * animation->repeatCount()) /
                     animation->speed();
        // A NaN on either side is replaced, so one odd item does not decide the group's length.
        if (!(latestEnd > end))
            latestEnd = Parsing::narrowToFloat(end); // kept as a 32-bit float, as the phone does
        animations.push_back(std::move(animation));
    }
    if (animations.empty())
        return nullptr;

    auto group = CAAnimationGroup::animation();
    group->setAnimations(std::move(animations));
    // A "d" given for the group overrides the end computed from its items.
    group->setDuration(Parsing::finiteFloatWithValue(properties["d"], latestEnd));
    group->setBeginTime(Parsing::finiteFloatWithValue(properties["bt"], 0));
    group->setTimeOffset(Parsing::finiteFloatWithValue(properties["to"], 0));
    group->setRepeatCount(Parsing::finiteFloatWithValue(properties["rc"], 1));
    group->setAutoreverses(Parsing::boolWithValue(properties["ar"], false));
    group->setRemovedOnCompletion(Parsing::boolWithValue(properties["roc"], true));
    group->setFillMode(Parsing::fillModeWithValue(properties["fm"], "r"));
    group->setSpeed(Parsing::finiteFloatWithValue(properties["s"], 1));
    return group;
}

void RaVezFlexAnimations::addAnimationToLayer(const std::shared_ptr<CAAnimation>& animation, CALayer& layer,
                                              std::optional<std::string> key) {
    if (!animation)
        return;
    // A begin time of 0 already means now, so the animation is added as it is.
    if (animation->beginTime() == 0) {
        layer.addAnimation(animation, std::move(key));
        return;
    }
    // The copy is rebased, so the caller's animation keeps its relative begin time and can be
    // added again later.
    auto started = animation->copy();
    // For example a layer at local time 100 and a begin time of 0.5 start the copy at 100.5.
    double begin = layer.localTimeAtHostTime(CACurrentMediaTime()) + animation->beginTime();
    // Exactly 0 would read as "now" again; the nearest later time keeps the offset.
    if (begin == 0)
        begin = std::nextafter(0.0, 1.0);
    started->setBeginTime(begin);
    layer.addAnimation(started, std::move(key));
}
