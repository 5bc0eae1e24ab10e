#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CALayer;

// Moves layer animations along: the display tick calls tick() once per frame. A tick finds the
// animations that started or ran to their end since the last one, removes the ended ones that are
// removed on completion, and then tells their delegates (animationDidStart, animationDidStop with
// finished true). An animation removed before its end (removeAnimationForKey, replaced under its
// key, removeAllAnimations, its layer destroyed) is reported at the next tick with finished false.
// Every added animation is reported stopped exactly once, if its delegate is still there.
//
// Delegates are called after the engine has finished with the layers, so they may add and remove
// animations and layers; what they start is seen from the next tick on. A tick from inside a
// delegate call does nothing.
//
// The host asks nextChangeTime() to know when to draw again: nothing animating and nothing to
// report means no frames at all.
class AnimationEngine {
public:
    // The main thread's engine; it lives until the process ends.
    static AnimationEngine& shared();

    // At the shared clock's time.
    void tick();
    void tick(double hostTime);

    // The earliest time of the shared clock, not before hostTime, at which a presentation may change
    // or a delegate is due to be told something; hostTime itself while anything is running or a
    // report is waiting. None when nothing will change (no animations, or only finished, paused
    // ones).
    std::optional<double> nextChangeTime(double hostTime) const;
    bool isAnimating(double hostTime) const;
    bool isAnimating() const;

private:
    friend class CALayer;
    void watch(const std::shared_ptr<CALayer>& layer);
    void report(std::function<void()> notice) { notices_.push_back(std::move(notice)); }

    std::vector<std::weak_ptr<CALayer>> layers_;
    std::vector<std::function<void()>> notices_;
    bool ticking_ = false;
};
