#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CATransform3D.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

std::shared_ptr<CABasicAnimation> fade(double duration = 1) {
    auto animation = CABasicAnimation::animationWithKeyPath("opacity");
    animation->setFromValue(Value::number(0));
    animation->setToValue(Value::number(1));
    animation->setDuration(duration);
    return animation;
}

// ---- Geometry

TEST(CALayerGeometry, FrameFollowsPositionBoundsAndAnchor) {
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(layer->bounds(), CGRectMake(0, 0, 100, 50));
    EXPECT_EQ(layer->position(), CGPointMake(60, 45));
    EXPECT_EQ(layer->frame(), CGRectMake(10, 20, 100, 50));

    layer->setAnchorPoint(CGPointMake(0, 0));
    EXPECT_EQ(layer->position(), CGPointMake(60, 45));
    EXPECT_EQ(layer->frame(), CGRectMake(60, 45, 100, 50));

    // The bounds origin scrolls the content, it does not move the layer.
    layer->setBounds(CGRectMake(5, 5, 100, 50));
    EXPECT_EQ(layer->frame(), CGRectMake(60, 45, 100, 50));
}

TEST(CALayerGeometry, TransformedFrameIsTheBoundingBox) {
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(0, 0, 100, 50));
    layer->setTransform(CATransform3DMakeScale(2, 2, 1));
    EXPECT_EQ(layer->frame(), CGRectMake(-50, -25, 200, 100));

    layer->setAffineTransform(
        CATransform3DGetAffineTransform(CATransform3DMakeRotation(std::numbers::pi / 2, 0, 0, 1)));
    CGRect frame = layer->frame();
    EXPECT_NEAR(frame.origin.x, 25, 1e-9);
    EXPECT_NEAR(frame.origin.y, -25, 1e-9);
    EXPECT_NEAR(frame.size.width, 50, 1e-9);
    EXPECT_NEAR(frame.size.height, 100, 1e-9);
}

TEST(CALayerGeometry, NonFiniteValuesAreIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(1, 2, 3, 4));
    layer->setFrame(CGRectMake(nan, 0, 1, 1));
    layer->setPosition(CGPointMake(0, nan));
    layer->setBounds(CGRectMake(0, 0, std::numeric_limits<double>::infinity(), 1));
    layer->setOpacity(std::numeric_limits<float>::quiet_NaN());
    CATransform3D bad;
    bad.m11 = nan;
    layer->setTransform(bad);
    EXPECT_EQ(layer->frame(), CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(layer->opacity(), 1);
    EXPECT_TRUE(CATransform3DIsIdentity(layer->transform()));
}

TEST(CALayerGeometry, KeyValueAccess) {
    auto layer = CALayer::layer();
    EXPECT_TRUE(layer->setValueForKeyPath("position.x", Value::number(12)));
    EXPECT_TRUE(layer->setValueForKeyPath("transform.scale", Value::number(2)));
    EXPECT_TRUE(layer->setValueForKeyPath(
        "backgroundColor",
        Value::array({Value::number(1), Value::number(0), Value::number(0), Value::number(1)})));
    EXPECT_FALSE(layer->setValueForKeyPath("frame", Value::geometry(CGRectMake(0, 0, 1, 1))));
    EXPECT_FALSE(layer->setValueForKeyPath("opacity", Value::string("half")));
    EXPECT_EQ(layer->position().x, 12);
    EXPECT_EQ(layer->transform(), CATransform3DMakeScale(2, 2, 2));
    ASSERT_TRUE(layer->backgroundColor());
    EXPECT_EQ(layer->backgroundColor()->red(), 1);
    EXPECT_EQ(layer->valueForKeyPath("position.x"), Value::number(12));
    EXPECT_TRUE(layer->valueForKeyPath("frame").isAbsent());
    EXPECT_TRUE(layer->valueForKeyPath("contents").isNull());
}

// ---- Tree

TEST(CALayerTree, AddInsertAndRemove) {
    auto root = CALayer::layer();
    auto a = CALayer::layer(), b = CALayer::layer(), c = CALayer::layer(), d = CALayer::layer();
    root->addSublayer(a);
    root->addSublayer(b);
    root->insertSublayerAtIndex(c, 0);
    root->insertSublayerAtIndex(d, 99);
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<CALayer>>{c, a, b, d}));
    EXPECT_EQ(a->superlayer(), root);

    root->insertSublayerAbove(c, b); // moves c
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<CALayer>>{a, b, c, d}));
    root->insertSublayerBelow(d, a);
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<CALayer>>{d, a, b, c}));

    auto e = CALayer::layer();
    root->replaceSublayer(b, e);
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<CALayer>>{d, a, e, c}));
    EXPECT_FALSE(b->superlayer());

    a->removeFromSuperlayer();
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<CALayer>>{d, e, c}));
    EXPECT_FALSE(a->superlayer());
    a->removeFromSuperlayer(); // already out
}

TEST(CALayerTree, MovingALayerTakesItFromItsFirstParent) {
    auto first = CALayer::layer(), second = CALayer::layer(), child = CALayer::layer();
    first->addSublayer(child);
    second->addSublayer(child);
    EXPECT_TRUE(first->sublayers().empty());
    EXPECT_EQ(child->superlayer(), second);
}

TEST(CALayerTree, CyclesAndNullsAreRefused) {
    auto root = CALayer::layer(), child = CALayer::layer(), grandchild = CALayer::layer();
    root->addSublayer(child);
    child->addSublayer(grandchild);
    grandchild->addSublayer(root);
    child->addSublayer(child);
    grandchild->insertSublayerAtIndex(child, 0);
    child->replaceSublayer(grandchild, root);
    root->addSublayer(nullptr);
    EXPECT_FALSE(root->superlayer());
    EXPECT_TRUE(grandchild->sublayers().empty());
    EXPECT_EQ(child->sublayers(), (std::vector<std::shared_ptr<CALayer>>{grandchild}));
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<CALayer>>{child}));
}

TEST(CALayerTree, SuperlayerIsNotOwned) {
    auto child = CALayer::layer();
    {
        auto parent = CALayer::layer();
        parent->addSublayer(child);
    }
    EXPECT_FALSE(child->superlayer());
}

TEST(CALayerTree, RemovingTheLastReferenceFromInsideIsSafe) {
    auto root = CALayer::layer();
    std::weak_ptr<CALayer> weak;
    {
        auto child = CALayer::layer();
        root->addSublayer(child);
        weak = child;
    }
    weak.lock()->removeFromSuperlayer();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(root->sublayers().empty());
}

// ---- Animations on a layer

TEST(CALayerAnimations, AddRunsACopyThatBeginsNow) {
    VirtualTime time;
    auto layer = CALayer::layer();
    auto animation = fade();
    layer->addAnimation(animation, "fade");
    auto running = layer->animationForKey("fade");
    ASSERT_TRUE(running);
    EXPECT_NE(running, animation);
    EXPECT_EQ(running->beginTime(), time.now());
    EXPECT_EQ(animation->beginTime(), 0);

    animation->setToValue(Value::number(0)); // the running copy does not change
    EXPECT_NEAR(layer->presentationPropertiesAtTime(time.now() + 0.5).opacity, 0.5, 1e-6);
}

TEST(CALayerAnimations, ExplicitBeginTimeIsKept) {
    VirtualTime time;
    auto layer = CALayer::layer();
    auto animation = fade();
    animation->setBeginTime(time.now() + 2);
    layer->addAnimation(animation, "later");
    EXPECT_EQ(layer->animationForKey("later")->beginTime(), time.now() + 2);
    EXPECT_EQ(layer->presentationPropertiesAtTime(time.now() + 1).opacity, 1);
    EXPECT_NEAR(layer->presentationPropertiesAtTime(time.now() + 2.25).opacity, 0.25, 1e-6);
}

TEST(CALayerAnimations, KeysAndReplacement) {
    VirtualTime time;
    auto layer = CALayer::layer();
    layer->addAnimation(fade(), "a");
    layer->addAnimation(fade(), std::nullopt);
    layer->addAnimation(fade(), "b");
    layer->addAnimation(nullptr, "c");
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"a", "b"}));

    auto replacement = fade();
    replacement->setFromValue(Value::number(1));
    layer->addAnimation(replacement, "a"); // replaced, and now last
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(std::dynamic_pointer_cast<CABasicAnimation>(layer->animationForKey("a"))->fromValue(),
              Value::number(1));

    layer->removeAnimationForKey("missing");
    layer->removeAnimationForKey("b");
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(layer->animationForKey("b"));
    layer->removeAllAnimations();
    EXPECT_FALSE(layer->hasAnimations());
}

TEST(CALayerAnimations, LaterAnimationsApplyOnTopOfEarlierOnes) {
    VirtualTime time;
    auto layer = CALayer::layer();
    layer->addAnimation(fade(), "first");
    auto toOnly = CABasicAnimation::animationWithKeyPath("opacity");
    toOnly->setToValue(Value::number(0));
    toOnly->setDuration(1);
    layer->addAnimation(toOnly, "second"); // runs from the first one's value to 0
    EXPECT_NEAR(layer->presentationPropertiesAtTime(time.now() + 0.5).opacity, 0.25, 1e-6);
}

TEST(CALayerAnimations, PresentationShowsAnimatedValuesModelDoesNot) {
    VirtualTime time;
    auto layer = CALayer::layer();
    layer->setPosition(CGPointMake(5, 5));
    auto move = CABasicAnimation::animationWithKeyPath("position");
    move->setFromValue(Value::geometry(CGPointMake(0, 0)));
    move->setToValue(Value::geometry(CGPointMake(100, 0)));
    move->setDuration(2);
    layer->addAnimation(move, "move");

    time.clock().advance(0.5);
    auto presentation = layer->presentationLayer();
    EXPECT_EQ(presentation->position(), CGPointMake(25, 0));
    EXPECT_EQ(layer->position(), CGPointMake(5, 5));
    EXPECT_FALSE(presentation->hasAnimations());
    EXPECT_FALSE(presentation->superlayer());
}

TEST(CALayerAnimations, RemovedOnCompletionStopsShowingAtTheEndWithoutATick) {
    VirtualTime time;
    auto layer = CALayer::layer();
    auto held = fade();
    held->setFillMode(kCAFillModeForwards);
    layer->addAnimation(held, "removed"); // removed on completion: the fill does not outlive it
    EXPECT_EQ(layer->presentationPropertiesAtTime(time.now() + 5).opacity, 1);
    layer->setOpacity(0.3f);
    EXPECT_FLOAT_EQ(layer->presentationPropertiesAtTime(time.now() + 5).opacity, 0.3f);

    held->setToValue(Value::number(0.8));
    held->setRemovedOnCompletion(false);
    layer->addAnimation(held, "kept");
    EXPECT_FLOAT_EQ(layer->presentationPropertiesAtTime(time.now() + 5).opacity, 0.8f);
}

TEST(CALayerAnimations, LayerTimeScalesAndPausesItsAnimations) {
    VirtualTime time;
    auto root = CALayer::layer();
    auto layer = CALayer::layer();
    root->addSublayer(layer);
    root->setSpeed(2);
    root->setBeginTime(time.now());
    EXPECT_EQ(layer->localTimeAtHostTime(time.now() + 1), 2);
    layer->addAnimation(fade(2), "fade"); // begins at the layer's time now, 0
    EXPECT_EQ(layer->animationForKey("fade")->beginTime(), 0);
    EXPECT_NEAR(layer->presentationPropertiesAtTime(time.now() + 0.5).opacity, 0.5, 1e-6);

    // Pausing: speed 0 and the time offset of the moment to hold.
    auto paused = CALayer::layer();
    paused->addAnimation(fade(2), "fade");
    double pausedAt = paused->localTimeAtHostTime(time.now() + 0.5);
    paused->setSpeed(0);
    paused->setTimeOffset(pausedAt);
    EXPECT_NEAR(paused->presentationPropertiesAtTime(time.now() + 0.5).opacity, 0.25, 1e-6);
    EXPECT_NEAR(paused->presentationPropertiesAtTime(time.now() + 100).opacity, 0.25, 1e-6);
}

TEST(CALayerAnimations, SuperlayerPauseReachesSublayers) {
    VirtualTime time;
    auto root = CALayer::layer();
    auto layer = CALayer::layer();
    root->addSublayer(layer);
    layer->addAnimation(fade(2), "fade");
    root->setSpeed(0);
    root->setTimeOffset(time.now() + 1);
    EXPECT_NEAR(layer->presentationPropertiesAtTime(time.now() + 30).opacity, 0.5, 1e-6);
}

// ---- Content hooks

struct DrawingDelegate : CALayerDelegate {
    bool provides = false;
    int displays = 0;
    int draws = 0;
    bool displayLayer(CALayer& layer) override {
        ++displays;
        if (provides)
            layer.setContents(std::make_shared<NSObject>());
        return provides;
    }
    void drawLayerInContext(CALayer&, const CGContextRef&) override { ++draws; }
};

TEST(CALayerContent, DisplayAsksTheDelegateThenTheHandler) {
    auto layer = CALayer::layer();
    auto delegate = std::make_shared<DrawingDelegate>();
    layer->setDelegate(delegate);
    int handled = 0;
    CALayer::setDisplayHandler([&](CALayer& l) {
        ++handled;
        l.drawInContext(nullptr);
    });

    EXPECT_TRUE(layer->needsDisplay());
    layer->displayIfNeeded();
    EXPECT_FALSE(layer->needsDisplay());
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(delegate->draws, 1);
    layer->displayIfNeeded(); // nothing to do
    EXPECT_EQ(handled, 1);

    delegate->provides = true;
    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(layer->contents());
    CALayer::setDisplayHandler({});
}

TEST(CALayerContent, RenderInContextUsesTheInstalledRenderer) {
    auto layer = CALayer::layer();
    auto context = CGContext::createBitmap(CGSizeMake(4, 4), 1);
    ASSERT_TRUE(context);
    layer->renderInContext(context); // no renderer: nothing happens
    CALayer* rendered = nullptr;
    CALayer::setRenderHandler([&](CALayer& l, const CGContextRef&) { rendered = &l; });
    layer->renderInContext(context);
    EXPECT_EQ(rendered, layer.get());
    CALayer::setRenderHandler({});
}

} // namespace
