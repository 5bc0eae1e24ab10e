#include "platform/animation/CAAnimationGroup.h"
#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/LayerProperties.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

std::shared_ptr<CABasicAnimation> opacityChild(double duration, double beginTime = 0) {
    auto animation = CABasicAnimation::animationWithKeyPath("opacity");
    animation->setFromValue(Value::number(0));
    animation->setToValue(Value::number(1));
    animation->setDuration(duration);
    animation->setBeginTime(beginTime);
    return animation;
}

std::optional<double> shownOpacity(const CAAnimation& animation, double parentTime) {
    LayerProperties properties;
    properties.opacity = -1;
    animation.applyToProperties(properties, parentTime);
    if (properties.opacity == -1)
        return std::nullopt;
    return properties.opacity;
}

struct GroupCase {
    const char* description;
    std::function<std::shared_ptr<CAAnimationGroup>()> make;
    double parentTime;
    std::optional<double> opacity;
};

std::shared_ptr<CAAnimationGroup> group(std::vector<std::shared_ptr<CAAnimation>> animations, double duration,
                                        const std::function<void(CAAnimationGroup&)>& setUp = {}) {
    auto g = CAAnimationGroup::animation();
    g->setAnimations(std::move(animations));
    g->setDuration(duration);
    if (setUp)
        setUp(*g);
    return g;
}

const GroupCase groupCases[] = {
    {"child runs in the group's time", [] { return group({opacityChild(2)}, 4); }, 1, 0.5},
    {"child longer than the group is cut", [] { return group({opacityChild(2)}, 1); }, 1.5, std::nullopt},
    {"cut child holds where the group ends",
     [] {
         return group({opacityChild(2)}, 1, [](CAAnimationGroup& g) { g.setFillMode(kCAFillModeForwards); });
     },
     5, 0.5},
    {"group with no duration lasts 0.25 s", [] { return group({opacityChild(1)}, 0); }, 0.3, std::nullopt},
    {"group begin time offsets the children",
     [] { return group({opacityChild(1, 0.5)}, 3, [](CAAnimationGroup& g) { g.setBeginTime(1); }); }, 2, 0.5},
    {"child not yet begun within the group",
     [] { return group({opacityChild(1, 0.5)}, 3, [](CAAnimationGroup& g) { g.setBeginTime(1); }); }, 1.4,
     std::nullopt},
    {"child filling backwards within the group",
     [] {
         auto child = opacityChild(1, 0.5);
         child->setFillMode(kCAFillModeBackwards);
         return group({child}, 3);
     },
     0.2, 0},
    {"child ended within a running group", [] { return group({opacityChild(1)}, 3); }, 2, std::nullopt},
    {"group speed scales the children",
     [] { return group({opacityChild(1)}, 1, [](CAAnimationGroup& g) { g.setSpeed(2); }); }, 0.25, 0.5},
    {"group time offset shifts the children",
     [] { return group({opacityChild(1)}, 1, [](CAAnimationGroup& g) { g.setTimeOffset(0.25); }); }, 0.5,
     0.75},
    {"group autoreverse plays the children backwards",
     [] { return group({opacityChild(1)}, 1, [](CAAnimationGroup& g) { g.setAutoreverses(true); }); }, 1.25,
     0.75},
    {"group repeat replays the children",
     [] { return group({opacityChild(1)}, 1, [](CAAnimationGroup& g) { g.setRepeatCount(3); }); }, 2.5, 0.5},
    {"later child wins",
     [] {
         auto second = opacityChild(1);
         second->setFromValue(Value::number(0.5));
         return group({opacityChild(1), second}, 1);
     },
     0.5, 0.75},
    {"null children are skipped",
     [] {
         return group({nullptr, opacityChild(1)}, 1);
     },
     0.5, 0.5},
};

TEST(CAAnimationGroup, ChildrenInTheGroupsTime) {
    for (const GroupCase& c : groupCases) {
        auto shown = shownOpacity(*c.make(), c.parentTime);
        if (!c.opacity) {
            EXPECT_FALSE(shown) << c.description;
        } else {
            ASSERT_TRUE(shown) << c.description;
            EXPECT_NEAR(*shown, *c.opacity, 1e-6) << c.description;
        }
    }
}

TEST(CAAnimationGroup, CopyIsDeep) {
    auto child = opacityChild(1);
    auto original = group({child}, 1);
    auto copy = std::dynamic_pointer_cast<CAAnimationGroup>(original->copy());
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->animations().size(), 1u);
    EXPECT_NE(copy->animations()[0], child);
    child->setToValue(Value::number(0));
    EXPECT_NEAR(*shownOpacity(*copy, 0.5), 0.5, 1e-9);
}

TEST(CAAnimationGroup, GroupInsideItselfEndsTheRecursion) {
    auto g = group({opacityChild(1)}, 1);
    g->setAnimations({opacityChild(1), g});
    auto copy = g->copy();
    EXPECT_NEAR(*shownOpacity(*copy, 0.5), 0.5, 1e-9);
    EXPECT_NEAR(*shownOpacity(*g, 0.5), 0.5, 1e-9);
    g->setAnimations({}); // break the cycle so the test does not leak
}

} // namespace
