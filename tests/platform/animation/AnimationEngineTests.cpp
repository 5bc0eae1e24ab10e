#include "platform/animation/AnimationEngine.h"
#include "platform/animation/CAAnimationGroup.h"
#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CALayer.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Recorder : CAAnimationDelegate {
    std::vector<std::string> events;
    std::function<void(const std::shared_ptr<CAAnimation>&, bool)> onStop;
    void animationDidStart(const std::shared_ptr<CAAnimation>& animation) override {
        events.push_back("start " + name(animation));
    }
    void animationDidStop(const std::shared_ptr<CAAnimation>& animation, bool finished) override {
        events.push_back("stop " + name(animation) + (finished ? " finished" : " cut"));
        if (onStop)
            onStop(animation, finished);
    }
    static std::string name(const std::shared_ptr<CAAnimation>& animation) {
        auto property = std::dynamic_pointer_cast<CAPropertyAnimation>(animation);
        return property ? property->keyPath() : "?";
    }
};

std::shared_ptr<CABasicAnimation> animationOf(const char* keyPath, const std::shared_ptr<Recorder>& delegate,
                                              double duration = 1) {
    auto animation = CABasicAnimation::animationWithKeyPath(keyPath);
    animation->setToValue(Value::number(0));
    animation->setDuration(duration);
    animation->setDelegate(delegate);
    return animation;
}

class AnimationEngineTest : public ::testing::Test {
protected:
    void SetUp() override { engine().tick(time.now()); } // reports left by earlier tests
    AnimationEngine& engine() { return AnimationEngine::shared(); }
    void tickAfter(double seconds) {
        time.clock().advance(seconds);
        engine().tick();
    }

    VirtualTime time;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

using Events = std::vector<std::string>;

TEST_F(AnimationEngineTest, NaturalEndReportsFinishedAndRemoves) {
    auto layer = CALayer::layer();
    layer->addAnimation(animationOf("opacity", recorder), "fade");
    tickAfter(0.5);
    EXPECT_EQ(recorder->events, (Events{"start opacity"}));
    tickAfter(0.49);
    EXPECT_EQ(recorder->events, (Events{"start opacity"}));
    tickAfter(0.01);
    EXPECT_EQ(recorder->events, (Events{"start opacity", "stop opacity finished"}));
    EXPECT_FALSE(layer->hasAnimations());
    tickAfter(1);
    EXPECT_EQ(recorder->events.size(), 2u);
}

TEST_F(AnimationEngineTest, KeptAnimationIsReportedOnceAndRemovedSilently) {
    auto layer = CALayer::layer();
    auto pulse = animationOf("opacity", recorder, 0.5);
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(kCAFillModeForwards);
    layer->addAnimation(pulse, "pulse");
    tickAfter(0.6);
    tickAfter(0.6);
    EXPECT_EQ(recorder->events, (Events{"start opacity", "stop opacity finished"}));
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"pulse"}));
    EXPECT_EQ(layer->presentationPropertiesAtTime(time.now()).opacity, 0);

    layer->removeAnimationForKey("pulse");
    tickAfter(0.1);
    EXPECT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(layer->presentationPropertiesAtTime(time.now()).opacity, 1);
}

struct CutCase {
    const char* description;
    std::function<void(std::shared_ptr<CALayer>&, const std::shared_ptr<Recorder>&)> cut;
};

TEST_F(AnimationEngineTest, CuttingAnAnimationShortReportsUnfinishedAtTheNextTick) {
    const CutCase cases[] = {
        {"removed by key", [](auto& layer, auto&) { layer->removeAnimationForKey("fade"); }},
        {"all removed", [](auto& layer, auto&) { layer->removeAllAnimations(); }},
        {"replaced under its key",
         [](auto& layer, auto& r) { layer->addAnimation(animationOf("zPosition", r), "fade"); }},
        {"layer destroyed", [](auto& layer, auto&) { layer.reset(); }},
    };
    for (const CutCase& c : cases) {
        auto recorder = std::make_shared<Recorder>();
        auto layer = CALayer::layer();
        layer->addAnimation(animationOf("opacity", recorder), "fade");
        tickAfter(0.3);
        c.cut(layer, recorder);
        EXPECT_EQ(recorder->events, (Events{"start opacity"})) << c.description << ": reported too early";
        tickAfter(0);
        ASSERT_GE(recorder->events.size(), 2u) << c.description;
        EXPECT_EQ(recorder->events[1], "stop opacity cut") << c.description;
        tickAfter(2);
        EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "stop opacity cut"), 1)
            << c.description;
    }
}

TEST_F(AnimationEngineTest, RemovedBeforeItStartedIsStillReported) {
    auto layer = CALayer::layer();
    auto later = animationOf("opacity", recorder);
    later->setBeginTime(time.now() + 5);
    layer->addAnimation(later, "later");
    layer->removeAnimationForKey("later");
    tickAfter(0);
    EXPECT_EQ(recorder->events, (Events{"stop opacity cut"}));
}

TEST_F(AnimationEngineTest, DelegateThatIsGoneIsNotCalled) {
    auto layer = CALayer::layer();
    layer->addAnimation(animationOf("opacity", recorder), "fade");
    layer->addAnimation(animationOf("zPosition", recorder), "z");
    recorder.reset();
    layer->removeAnimationForKey("fade");
    tickAfter(2);
    EXPECT_FALSE(layer->hasAnimations());
}

TEST_F(AnimationEngineTest, GroupedAnimationsReportThroughTheGroupOnly) {
    auto layer = CALayer::layer();
    auto child = animationOf("opacity", recorder);
    auto group = std::make_shared<CAAnimationGroup>();
    group->setAnimations({child});
    group->setDuration(1);
    auto groupRecorder = std::make_shared<Recorder>();
    group->setDelegate(groupRecorder);
    layer->addAnimation(group, "group");
    tickAfter(1);
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(groupRecorder->events, (Events{"start ?", "stop ? finished"}));
}

TEST_F(AnimationEngineTest, DelegatesMayChangeAnimationsAndLayers) {
    auto root = CALayer::layer();
    auto layer = CALayer::layer();
    root->addSublayer(layer);
    auto other = CALayer::layer();
    root->addSublayer(other);
    other->addAnimation(animationOf("zPosition", recorder, 2), "z");
    layer->addAnimation(animationOf("opacity", recorder), "fade");

    recorder->onStop = [&](const std::shared_ptr<CAAnimation>& animation, bool) {
        if (Recorder::name(animation) != "opacity")
            return;
        AnimationEngine::shared().tick(); // ignored while the engine is telling delegates
        layer->addAnimation(animationOf("cornerRadius", recorder), "follow-up");
        other->removeAnimationForKey("z");
        other->removeFromSuperlayer();
        other.reset();
        layer->removeFromSuperlayer();
    };
    tickAfter(1);
    EXPECT_EQ(recorder->events, (Events{"start zPosition", "start opacity", "stop opacity finished"}));
    tickAfter(0);
    EXPECT_EQ(recorder->events, (Events{"start zPosition", "start opacity", "stop opacity finished",
                                        "stop zPosition cut", "start cornerRadius"}));
    tickAfter(1);
    EXPECT_EQ(recorder->events.back(), "stop cornerRadius finished");
    EXPECT_TRUE(root->sublayers().empty());
}

TEST_F(AnimationEngineTest, NextChangeTimeLetsTheHostSleep) {
    double now = time.now();
    EXPECT_FALSE(engine().nextChangeTime(now));
    EXPECT_FALSE(engine().isAnimating());

    auto layer = CALayer::layer();
    auto later = animationOf("opacity", recorder);
    later->setBeginTime(now + 2);
    layer->addAnimation(later, "later");
    EXPECT_EQ(engine().nextChangeTime(now), now + 2);
    EXPECT_FALSE(engine().isAnimating(now));
    EXPECT_TRUE(engine().isAnimating(now + 2));

    tickAfter(2.5);
    EXPECT_TRUE(engine().isAnimating());
    tickAfter(1);
    EXPECT_FALSE(engine().nextChangeTime(time.now())); // finished and reported

    auto kept = animationOf("opacity", recorder);
    kept->setRemovedOnCompletion(false);
    kept->setFillMode(kCAFillModeForwards);
    layer->addAnimation(kept, "kept");
    tickAfter(1);
    EXPECT_FALSE(engine().nextChangeTime(time.now())); // holding still is not animating

    layer->removeAnimationForKey("kept"); // already reported: nothing more to say
    EXPECT_FALSE(engine().nextChangeTime(time.now()));

    auto paused = animationOf("opacity", recorder);
    paused->setSpeed(0);
    layer->addAnimation(paused, "paused");
    tickAfter(0);
    EXPECT_FALSE(engine().isAnimating());
    layer->removeAnimationForKey("paused");
    EXPECT_TRUE(engine().isAnimating()); // nothing moves, but a report is due
    tickAfter(0);
    EXPECT_FALSE(engine().isAnimating());
}

TEST_F(AnimationEngineTest, NextChangeTimeFollowsLayerTime) {
    double now = time.now();
    auto root = CALayer::layer();
    auto layer = CALayer::layer();
    root->addSublayer(layer);
    root->setSpeed(2);
    root->setBeginTime(now);
    auto later = animationOf("opacity", recorder);
    later->setBeginTime(4); // layer time, which runs twice as fast from now
    layer->addAnimation(later, "later");
    EXPECT_EQ(engine().nextChangeTime(now), now + 2);

    root->setSpeed(0); // paused: nothing will ever change
    EXPECT_FALSE(engine().nextChangeTime(now));
}

TEST_F(AnimationEngineTest, PausedAndEndlessAnimations) {
    auto layer = CALayer::layer();
    auto frozen = animationOf("opacity", recorder);
    frozen->setSpeed(0);
    layer->addAnimation(frozen, "frozen");
    tickAfter(0); // reports its start
    EXPECT_FALSE(engine().nextChangeTime(time.now()));
    tickAfter(1000);
    EXPECT_EQ(recorder->events, (Events{"start opacity"}));

    auto endless = animationOf("zPosition", recorder);
    endless->setRepeatCount(std::numeric_limits<float>::infinity());
    layer->addAnimation(endless, "endless");
    tickAfter(1e6);
    EXPECT_TRUE(engine().isAnimating());
    EXPECT_EQ(recorder->events.back(), "start zPosition");
}

} // namespace
