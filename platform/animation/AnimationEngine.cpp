#include "AnimationEngine.h"

#include "CALayer.h"
#include "platform/foundation/Clock.h"

#include <algorithm>

AnimationEngine& AnimationEngine::shared() {
    // Never destroyed: layers that outlive main() still report to it from their destructors.
    static AnimationEngine* engine = new AnimationEngine;
    return *engine;
}

void AnimationEngine::watch(const std::shared_ptr<CALayer>& layer) {
    layers_.push_back(layer);
}

void AnimationEngine::tick() {
    tick(Clock::shared().now());
}

void AnimationEngine::tick(double hostTime) {
    if (ticking_)
        return;
    ticking_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{ticking_};

    std::vector<std::function<void()>> notices;
    notices.swap(notices_);
    std::vector<std::weak_ptr<CALayer>> still;
    for (const auto& weak : layers_) {
        auto layer = weak.lock();
        if (!layer)
            continue;
        layer->advanceAnimations(hostTime, notices);
        if (layer->hasAnimations())
            still.push_back(weak);
        else
            layer->registeredWithEngine_ = false;
    }
    layers_.swap(still);

    for (auto& notice : notices)
        notice();
}

std::optional<double> AnimationEngine::nextChangeTime(double hostTime) const {
    if (!notices_.empty())
        return hostTime;
    std::optional<double> earliest;
    for (const auto& weak : layers_) {
        auto layer = weak.lock();
        if (!layer)
            continue;
        auto next = layer->nextAnimationChange(hostTime);
        if (next && (!earliest || *next < *earliest))
            earliest = next;
        if (earliest && *earliest <= hostTime)
            return hostTime;
    }
    return earliest;
}

bool AnimationEngine::isAnimating(double hostTime) const {
    auto next = nextChangeTime(hostTime);
    return next && *next <= hostTime;
}

bool AnimationEngine::isAnimating() const {
    return isAnimating(Clock::shared().now());
}
