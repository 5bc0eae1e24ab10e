#pragma once

#include "platform/animation/CAAnimationDelegate.h"
#include "platform/animation/CAMediaTiming.h"
#include "platform/animation/CAMediaTimingFunction.h"
#include "platform/foundation/NSObject.h"

#include <memory>
#include <optional>

struct LayerProperties;

// The base of all animations: timing (CAMediaTiming), a pacing curve, a delegate and what happens
// on completion. An animation changes nothing by itself; its subclasses say which property it
// animates and how.
//
// A duration of 0 means 0.25 seconds and a repeat count of 0 means once, as on the phone. With
// autoreverses each repetition plays forwards, then backwards. The time offset moves the starting
// point within the repetition without changing how long the animation runs: with duration 1 and
// offset 0.5 it plays the second half, then the first.
class CAAnimation : public NSObject, public CAMediaTiming {
public:
    enum class Phase { Before, Active, After };

    static constexpr double defaultDuration = 0.25;

    static std::shared_ptr<CAAnimation> animation() { return std::make_shared<CAAnimation>(); }
    CAAnimation() = default;
    std::string className() const override { return "CAAnimation"; }

    const std::weak_ptr<CAAnimationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CAAnimationDelegate> delegate) { delegate_ = std::move(delegate); }
    bool removedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed) { removedOnCompletion_ = removed; }
    // Null means linear.
    const std::shared_ptr<CAMediaTimingFunction>& timingFunction() const { return timingFunction_; }
    void setTimingFunction(std::shared_ptr<CAMediaTimingFunction> function) {
        timingFunction_ = std::move(function);
    }

    // A copy that shares nothing mutable with this one (a group copies its animations too).
    virtual std::shared_ptr<CAAnimation> copy() const { return std::make_shared<CAAnimation>(*this); }

    // The duration of one pass (0.25 when none is set).
    double effectiveDuration() const;
    // How long the animation runs in its own time, all repetitions and reversals included; infinite
    // for an infinite repeat count.
    double activeDuration() const;
    // Where the animation stands at `parentTime` (its layer's or its group's time).
    Phase phaseAtTime(double parentTime) const;
    // The parent time at which the animation stops running (infinite when it never does).
    double endTime() const;
    // The animation's time within its pass at `parentTime`, from 0 to effectiveDuration(), after
    // repetition, reversal and the timing function; none when the animation has no effect then
    // (before it starts or after it ends, unless its fill mode holds it).
    std::optional<double> passTimeAtTime(double parentTime) const;

    // Applies the animation's effect at `parentTime` to the properties. Nothing for the base class.
    virtual void applyToProperties(LayerProperties& /*properties*/, double /*parentTime*/) const {}

private:
    double elapsedActiveTime(double parentTime) const;

    std::weak_ptr<CAAnimationDelegate> delegate_;
    bool removedOnCompletion_ = true;
    std::shared_ptr<CAMediaTimingFunction> timingFunction_;
};
