#pragma once

#include "platform/animation/CAPropertyAnimation.h"
#include "platform/foundation/Value.h"

// An animation from one value to another. Which two values, by which of the three are set:
//   from and to: from -> to          from and by: from -> from + by      by and to: to - by -> to
//   from only:   from -> current     to only:     current -> to          by only: current -> current + by
// where "current" is the property's value without this animation (the model value, with any
// animations added before this one applied). With none set the animation changes nothing.
class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animation() { return std::make_shared<CABasicAnimation>(); }
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(std::string keyPath);
    std::string className() const override { return "CABasicAnimation"; }

    const Value& fromValue() const { return fromValue_; }
    void setFromValue(Value value) { fromValue_ = std::move(value); }
    const Value& toValue() const { return toValue_; }
    void setToValue(Value value) { toValue_ = std::move(value); }
    const Value& byValue() const { return byValue_; }
    void setByValue(Value value) { byValue_ = std::move(value); }

    std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CABasicAnimation>(*this); }
    void applyToProperties(LayerProperties& properties, double parentTime) const override;

private:
    Value fromValue_;
    Value toValue_;
    Value byValue_;
};
