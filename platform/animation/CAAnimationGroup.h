#pragma once

#include "platform/animation/CAAnimation.h"

#include <vector>

// Animations run together in the group's time: each one's parent time is the group's time within
// its pass, so a begin time in the group counts from the group's start, and an animation longer
// than the group is cut where the group ends. The delegates and removal settings of the grouped
// animations are not used; the group's own are.
//
// Groups nest up to maxNestingDepth deep; deeper ones (and a group that contains itself) are left
// out of copies and have no effect.
class CAAnimationGroup : public CAAnimation {
public:
    static std::shared_ptr<CAAnimationGroup> animation() { return std::make_shared<CAAnimationGroup>(); }
    std::string className() const override { return "CAAnimationGroup"; }

    const std::vector<std::shared_ptr<CAAnimation>>& animations() const { return animations_; }
    void setAnimations(std::vector<std::shared_ptr<CAAnimation>> animations) {
        animations_ = std::move(animations);
    }

    static constexpr int maxNestingDepth = 32;

    std::shared_ptr<CAAnimation> copy() const override { return copyNested(0); }
    void applyToProperties(LayerProperties& properties, double parentTime) const override {
        applyNested(properties, parentTime, 0);
    }

private:
    std::shared_ptr<CAAnimationGroup> copyNested(int depth) const;
    void applyNested(LayerProperties& properties, double parentTime, int depth) const;

    std::vector<std::shared_ptr<CAAnimation>> animations_;
};
