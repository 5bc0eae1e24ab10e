#include "CAKeyframeAnimation.h"

#include "LayerProperties.h"
#include "ValueInterpolation.h"

std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(std::string keyPath) {
    auto animation = std::make_shared<CAKeyframeAnimation>();
    animation->setKeyPath(std::move(keyPath));
    return animation;
}

void CAKeyframeAnimation::applyToProperties(LayerProperties& properties, double parentTime) const {
    if (values_.empty())
        return;
    auto passTime = passTimeAtTime(parentTime);
    if (!passTime)
        return;
    if (properties.valueForKeyPath(keyPath()).isAbsent())
        return;
    properties.setValueForKeyPath(keyPath(), valueAtFraction(*passTime / effectiveDuration()));
}

Value CAKeyframeAnimation::valueAtFraction(double fraction) const {
    if (values_.empty())
        return {};
    if (values_.size() == 1)
        return values_.front();
    return calculationMode_ == kCAAnimationDiscrete ? discreteValue(fraction) : linearValue(fraction);
}

Value CAKeyframeAnimation::linearValue(double fraction) const {
    const std::size_t n = values_.size();
    auto keyTime = [&](std::size_t i) {
        return keyTimes_.size() == n ? keyTimes_[i] : static_cast<double>(i) / static_cast<double>(n - 1);
    };
    for (std::size_t i = 0; i + 1 < n; ++i) {
        double start = keyTime(i), end = keyTime(i + 1);
        if (!(start < end && start <= fraction && fraction <= end))
            continue;
        double local = (fraction - start) / (end - start);
        if (i < timingFunctions_.size() && timingFunctions_[i])
            local = timingFunctions_[i]->evaluate(local);
        return interpolateValues(values_[i], values_[i + 1], local);
    }
    std::size_t best = 0;
    bool found = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (keyTime(i) <= fraction && (!found || keyTime(i) >= keyTime(best))) {
            best = i;
            found = true;
        }
    }
    return values_[best];
}

Value CAKeyframeAnimation::discreteValue(double fraction) const {
    const std::size_t n = values_.size();
    bool given = keyTimes_.size() == n || keyTimes_.size() == n + 1;
    auto keyTime = [&](std::size_t i) {
        if (given && i < keyTimes_.size())
            return keyTimes_[i];
        return given ? 1.0 : static_cast<double>(i) / static_cast<double>(n);
    };
    for (std::size_t i = 0; i < n; ++i) {
        double start = keyTime(i), end = keyTime(i + 1);
        bool last = i + 1 == n;
        if (start <= fraction && (fraction < end || (last && fraction <= end)))
            return values_[i];
    }
    std::size_t best = 0;
    bool found = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (keyTime(i) <= fraction && (!found || keyTime(i) >= keyTime(best))) {
            best = i;
            found = true;
        }
    }
    return values_[best];
}
