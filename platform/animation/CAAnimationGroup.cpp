#include "CAAnimationGroup.h"

std::shared_ptr<CAAnimationGroup> CAAnimationGroup::copyNested(int depth) const {
    auto group = std::make_shared<CAAnimationGroup>(*this);
    for (auto& animation : group->animations_) {
        if (auto inner = std::dynamic_pointer_cast<CAAnimationGroup>(animation))
            animation = depth + 1 < maxNestingDepth ? inner->copyNested(depth + 1) : nullptr;
        else if (animation)
            animation = animation->copy();
    }
    return group;
}

void CAAnimationGroup::applyNested(LayerProperties& properties, double parentTime, int depth) const {
    auto passTime = passTimeAtTime(parentTime);
    if (!passTime)
        return;
    for (const auto& animation : animations_) {
        if (auto inner = std::dynamic_pointer_cast<CAAnimationGroup>(animation)) {
            if (depth + 1 < maxNestingDepth)
                inner->applyNested(properties, *passTime, depth + 1);
        } else if (animation) {
            animation->applyToProperties(properties, *passTime);
        }
    }
}
