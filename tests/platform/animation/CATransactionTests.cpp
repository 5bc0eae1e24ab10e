#include "platform/animation/AnimationEngine.h"
#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CATransaction.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<CABasicAnimation> fade() {
    auto animation = CABasicAnimation::animationWithKeyPath("opacity");
    animation->setFromValue(Value::number(0));
    animation->setToValue(Value::number(1));
    animation->setDuration(1);
    return animation;
}

TEST(CATransaction, AnimationsAddedTogetherBeginAtTheOutermostCommit) {
    VirtualTime time;
    auto a = CALayer::layer(), b = CALayer::layer();
    CATransaction::begin();
    a->addAnimation(fade(), "fade");
    EXPECT_EQ(a->animationForKey("fade")->beginTime(), 0);
    // Until the commit the animation shows its start.
    EXPECT_EQ(a->presentationPropertiesAtTime(time.now() + 0.5).opacity, 0);
    time.clock().advance(0.1);
    CATransaction::begin();
    b->addAnimation(fade(), "fade");
    CATransaction::commit(); // inner: nothing begins yet
    EXPECT_EQ(b->animationForKey("fade")->beginTime(), 0);
    time.clock().advance(0.1);
    CATransaction::commit();

    EXPECT_EQ(a->animationForKey("fade")->beginTime(), time.now());
    EXPECT_EQ(b->animationForKey("fade")->beginTime(), time.now());
    EXPECT_NEAR(a->presentationPropertiesAtTime(time.now() + 0.5).opacity, 0.5, 1e-6);
}

TEST(CATransaction, WithoutATransactionAnimationsBeginWhenAdded) {
    VirtualTime time;
    CATransaction::commit(); // unbalanced: ignored
    auto layer = CALayer::layer();
    layer->addAnimation(fade(), "fade");
    EXPECT_EQ(layer->animationForKey("fade")->beginTime(), time.now());
}

TEST(CATransaction, SettingsNestAndEndWithTheirTransaction) {
    VirtualTime time;
    EXPECT_FALSE(CATransaction::disableActions());
    EXPECT_EQ(CATransaction::animationDuration(), 0.25);
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    CATransaction::setAnimationDuration(0.7);
    CATransaction::begin();
    EXPECT_TRUE(CATransaction::disableActions());
    CATransaction::setAnimationDuration(-1); // back to the default, in this transaction only
    EXPECT_EQ(CATransaction::animationDuration(), 0.25);
    CATransaction::commit();
    EXPECT_EQ(CATransaction::animationDuration(), 0.7);
    CATransaction::commit();
    EXPECT_FALSE(CATransaction::disableActions());
    EXPECT_EQ(CATransaction::animationDuration(), 0.25);
}

TEST(CATransaction, SettingsOutsideATransactionLastOneRunLoopPass) {
    VirtualTime time;
    CATransaction::setDisableActions(true);
    CATransaction::setAnimationTimingFunction(
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn));
    EXPECT_TRUE(CATransaction::disableActions());
    CATransaction::begin(); // left open by mistake
    auto layer = CALayer::layer();
    layer->addAnimation(fade(), "fade");
    time.advance(0.01);
    EXPECT_FALSE(CATransaction::disableActions());
    EXPECT_FALSE(CATransaction::animationTimingFunction());
    EXPECT_NE(layer->animationForKey("fade")->beginTime(), 0); // the open transaction was committed
}

// A view-like delegate that animates the changes it is asked about.
struct AnimatingDelegate : CALayerDelegate {
    std::vector<std::string> asked;
    std::shared_ptr<CAAnimation> actionForLayer(CALayer&, const std::string& key) override {
        asked.push_back(key);
        return CABasicAnimation::animation();
    }
};

TEST(CATransaction, ImplicitAnimationsComeFromTheDelegate) {
    VirtualTime time;
    auto layer = CALayer::layer();
    layer->setOpacity(0.2f); // no delegate: no action
    EXPECT_FALSE(layer->hasAnimations());

    auto delegate = std::make_shared<AnimatingDelegate>();
    layer->setDelegate(delegate);
    CATransaction::begin();
    CATransaction::setAnimationDuration(2);
    layer->setOpacity(1);
    CATransaction::commit();
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"opacity"}));
    auto implicit = std::dynamic_pointer_cast<CABasicAnimation>(layer->animationForKey("opacity"));
    ASSERT_TRUE(implicit);
    EXPECT_EQ(implicit->keyPath(), "opacity");
    EXPECT_EQ(implicit->duration(), 2);
    // From where it was shown to the new model value.
    EXPECT_NEAR(layer->presentationPropertiesAtTime(time.now() + 1).opacity, 0.6, 1e-6);

    layer->setFrame(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"opacity", "position", "bounds"}));

    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer->setOpacity(0);
    layer->setValueForKeyPath("position.x", Value::number(3));
    CATransaction::commit();
    EXPECT_EQ(delegate->asked.size(), 3u);
    EXPECT_EQ(layer->opacity(), 0);

    layer->setValueForKeyPath("transform.scale", Value::number(2));
    EXPECT_EQ(delegate->asked.back(), "transform");
}

} // namespace
