#pragma once

#include <memory>

class CAAnimation;

// Told when an animation added to a layer starts and stops. The animation passed is the copy the
// layer runs (the one animationForKey returns), not the one handed to addAnimation. Both are
// called from AnimationEngine::tick on the main thread, never from inside addAnimation or
// removeAnimationForKey, so a delegate may add and remove animations and layers freely.
class CAAnimationDelegate {
public:
    virtual ~CAAnimationDelegate() = default;
    virtual void animationDidStart(const std::shared_ptr<CAAnimation>& /*animation*/) {}
    // `finished` is true when the animation ran to its end, false when it was removed before.
    virtual void animationDidStop(const std::shared_ptr<CAAnimation>& /*animation*/, bool /*finished*/) {}
};
