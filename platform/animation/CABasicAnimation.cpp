#include "CABasicAnimation.h"

#include "LayerProperties.h"
#include "ValueInterpolation.h"

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto animation = std::make_shared<CABasicAnimation>();
    animation->setKeyPath(std::move(keyPath));
    return animation;
}

void CABasicAnimation::applyToProperties(LayerProperties& properties, double parentTime) const {
    auto passTime = passTimeAtTime(parentTime);
    if (!passTime)
        return;
    Value current = properties.valueForKeyPath(keyPath());
    if (current.isAbsent())
        return;

    Value from, to;
    if (fromValue_ && toValue_) {
        from = fromValue_;
        to = toValue_;
    } else if (fromValue_ && byValue_) {
        from = fromValue_;
        to = addValues(fromValue_, byValue_);
    } else if (byValue_ && toValue_) {
        from = subtractValues(toValue_, byValue_);
        to = toValue_;
    } else if (fromValue_) {
        from = fromValue_;
        to = current;
    } else if (toValue_) {
        from = current;
        to = toValue_;
    } else if (byValue_) {
        from = current;
        to = addValues(current, byValue_);
    }
    if (!from || !to)
        return;
    properties.setValueForKeyPath(keyPath(), interpolateValues(from, to, *passTime / effectiveDuration()));
}
