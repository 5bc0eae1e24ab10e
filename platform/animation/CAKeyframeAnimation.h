#pragma once

#include "platform/animation/CAPropertyAnimation.h"
#include "platform/foundation/Value.h"

#include <vector>

inline constexpr const char* kCAAnimationLinear = "linear";
inline constexpr const char* kCAAnimationDiscrete = "discrete";
inline constexpr const char* kCAAnimationPaced = "paced";

// An animation through a list of values.
//
// Key times place the values within a pass (fractions from 0 to 1); without them, or when there
// are not as many as values, the values are spread evenly. Key times are kept as given, even out
// of order: at a time t the animation uses the first segment (value i to value i + 1, in list
// order) whose key times enclose t, and a segment whose key times go backwards encloses nothing.
// When no segment encloses t the value is the one with the latest key time not after t (the
// first value when there is none).
//
// Timing function i paces segment i; segments without one are linear. In the discrete mode each
// value holds until the next value's key time (key times may then number one more than the values,
// the last closing the last value's span). Any other mode, paced included, is linear.
class CAKeyframeAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CAKeyframeAnimation> animation() {
        return std::make_shared<CAKeyframeAnimation>();
    }
    static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(std::string keyPath);
    std::string className() const override { return "CAKeyframeAnimation"; }

    const Array& values() const { return values_; }
    void setValues(Array values) { values_ = std::move(values); }
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> keyTimes) { keyTimes_ = std::move(keyTimes); }
    const std::vector<std::shared_ptr<CAMediaTimingFunction>>& timingFunctions() const {
        return timingFunctions_;
    }
    void setTimingFunctions(std::vector<std::shared_ptr<CAMediaTimingFunction>> functions) {
        timingFunctions_ = std::move(functions);
    }
    const std::string& calculationMode() const { return calculationMode_; }
    void setCalculationMode(std::string mode) { calculationMode_ = std::move(mode); }

    std::shared_ptr<CAAnimation> copy() const override {
        return std::make_shared<CAKeyframeAnimation>(*this);
    }
    void applyToProperties(LayerProperties& properties, double parentTime) const override;

    // The value at `fraction` of a pass (0 to 1); absent when there are no values.
    Value valueAtFraction(double fraction) const;

private:
    Value linearValue(double fraction) const;
    Value discreteValue(double fraction) const;

    Array values_;
    std::vector<double> keyTimes_;
    std::vector<std::shared_ptr<CAMediaTimingFunction>> timingFunctions_;
    std::string calculationMode_ = kCAAnimationLinear;
};
