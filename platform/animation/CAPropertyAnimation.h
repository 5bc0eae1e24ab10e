#pragma once

#include "platform/animation/CAAnimation.h"

#include <string>

// An animation of one property of its layer, named by key path (see LayerProperties for the key
// paths a layer knows). An animation of a key path the layer does not know changes nothing.
class CAPropertyAnimation : public CAAnimation {
public:
    static std::shared_ptr<CAPropertyAnimation> animation() {
        return std::make_shared<CAPropertyAnimation>();
    }
    static std::shared_ptr<CAPropertyAnimation> animationWithKeyPath(std::string keyPath);
    std::string className() const override { return "CAPropertyAnimation"; }

    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }

    std::shared_ptr<CAAnimation> copy() const override {
        return std::make_shared<CAPropertyAnimation>(*this);
    }

private:
    std::string keyPath_;
};
