#include "CAPropertyAnimation.h"

std::shared_ptr<CAPropertyAnimation> CAPropertyAnimation::animationWithKeyPath(std::string keyPath) {
    auto animation = std::make_shared<CAPropertyAnimation>();
    animation->setKeyPath(std::move(keyPath));
    return animation;
}
