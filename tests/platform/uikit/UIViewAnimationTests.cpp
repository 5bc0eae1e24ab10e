#include "UIKitTestSupport.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CATransform3D.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Stop {
    std::optional<std::string> animationID;
    bool finished;
    std::shared_ptr<NSObject> context;
};

class UIViewAnimationTest : public UIKitTest {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
        window->addSubview(view);
        window->makeKeyAndVisible();
    }
    LayerProperties shown(const std::shared_ptr<UIView>& v) const {
        return v->layer()->presentationPropertiesAtTime(time.now());
    }
    UIView::AnimationDidStop recordStop() {
        return [this](const std::optional<std::string>& id, bool finished,
                      const std::shared_ptr<NSObject>& context) {
            stops.push_back({id, finished, context});
        };
    }
    void moveTo(CGFloat x, double duration, bool fromCurrentState, const char* name) {
        UIView::beginAnimations(name);
        UIView::setAnimationDuration(duration);
        UIView::setAnimationCurve(UIViewAnimationCurveLinear);
        UIView::setAnimationBeginsFromCurrentState(fromCurrentState);
        UIView::setAnimationDidStopSelector(recordStop());
        view->setCenter({x, 50});
        UIView::commitAnimations();
    }

    std::vector<Stop> stops;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> view;
};

TEST_F(UIViewAnimationTest, BlockAnimatesFromModelToNewValueAndReportsOnce) {
    auto context = std::make_shared<NSObject>();
    UIView::beginAnimations("move", context);
    UIView::setAnimationDuration(1);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    UIView::setAnimationDidStopSelector(recordStop());
    view->setFrame(CGRectMake(100, 200, 50, 50));
    view->setAlpha(0);
    view->setBackgroundColor(UIColor::whiteColor());
    UIView::commitAnimations();

    // The model changes at once; the screen follows.
    expectRectNear(view->frame(), CGRectMake(100, 200, 50, 50));
    time.advance(0.5);
    LayerProperties half = shown(view);
    expectPointNear(half.position, {87.5, 137.5});
    EXPECT_NEAR(half.bounds.size.width, 75, 1e-9);
    EXPECT_NEAR(half.opacity, 0.5, 1e-6);
    ASSERT_TRUE(half.backgroundColor);
    EXPECT_NEAR(half.backgroundColor->alpha(), 0.5, 1e-6); // from clear
    EXPECT_TRUE(stops.empty());

    time.advance(0.5);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].animationID, "move");
    EXPECT_TRUE(stops[0].finished);
    EXPECT_EQ(stops[0].context, context);
    expectPointNear(shown(view).position, {125, 225});
    time.advance(1);
    EXPECT_EQ(stops.size(), 1u);
}

TEST_F(UIViewAnimationTest, CurvesFollowTheirTimingFunctions) {
    const struct {
        UIViewAnimationCurve curve;
        double at;
        double fraction;
    } cases[] = {{UIViewAnimationCurveEaseIn, 0.5, 0.315357},
                 {UIViewAnimationCurveEaseOut, 0.25, 0.378140},
                 {UIViewAnimationCurveEaseInOut, 0.25, 0.129162},
                 {UIViewAnimationCurveLinear, 0.25, 0.25}};
    for (const auto& c : cases) {
        view->setAlpha(0);
        UIView::beginAnimations();
        UIView::setAnimationDuration(1);
        UIView::setAnimationCurve(c.curve);
        view->setAlpha(1);
        UIView::commitAnimations();
        time.advance(c.at);
        EXPECT_NEAR(shown(view).opacity, c.fraction, 1e-5) << c.curve;
        time.advance(1);
    }
}

TEST_F(UIViewAnimationTest, DefaultDurationAndDelay) {
    UIView::beginAnimations();
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    UIView::setAnimationDelay(0.5);
    UIView::setAnimationDidStopSelector(recordStop());
    view->setAlpha(0);
    UIView::commitAnimations();
    time.advance(0.4);
    EXPECT_NEAR(shown(view).opacity, 1, 1e-6); // still waiting, showing the old value
    time.advance(0.2);
    EXPECT_NEAR(shown(view).opacity, 0.5, 1e-6); // half of the default 0.2 s
    EXPECT_TRUE(stops.empty());
    time.advance(0.1);
    EXPECT_EQ(stops.size(), 1u);
}

TEST_F(UIViewAnimationTest, BeginningFromCurrentStateStartsWhereTheScreenIs) {
    // From x 50 to 150; half-way (100) a second block sends it to 0.
    moveTo(150, 1, false, "first");
    time.advance(0.5);
    moveTo(0, 1, true, "second");
    time.advance(0.5);
    EXPECT_NEAR(shown(view).position.x, 50, 1e-9);
    time.advance(0.5);

    moveTo(150, 1, false, "third");
    time.advance(0.5);
    moveTo(0, 1, false, "fourth"); // starts from the model value, 150
    time.advance(0.5);
    EXPECT_NEAR(shown(view).position.x, 75, 1e-9);
    time.advance(0.5);

    ASSERT_EQ(stops.size(), 4u);
    const std::pair<const char*, bool> expected[] = {
        {"first", false}, {"second", true}, {"third", false}, {"fourth", true}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(stops[i].animationID, expected[i].first);
        EXPECT_EQ(stops[i].finished, expected[i].second) << expected[i].first;
    }
}

TEST_F(UIViewAnimationTest, ChangingAPropertyTwiceInOneBlockIsNoInterruption) {
    UIView::beginAnimations("twice");
    UIView::setAnimationDidStopSelector(recordStop());
    view->setCenter({10, 10});
    view->setCenter({20, 20});
    UIView::commitAnimations();
    time.advance(1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(stops[0].finished);
}

TEST_F(UIViewAnimationTest, BlockWithoutChangesStopsOnTheNextPassNotInsideCommit) {
    UIView::beginAnimations("empty");
    UIView::setAnimationDuration(5);
    UIView::setAnimationDidStopSelector(recordStop());
    UIView::commitAnimations();
    EXPECT_TRUE(stops.empty());
    time.advance(0);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(stops[0].finished);
}

TEST_F(UIViewAnimationTest, ZeroDurationAndDisabledAnimationsChangeAtOnce) {
    UIView::beginAnimations("instant");
    UIView::setAnimationDuration(0);
    UIView::setAnimationDidStopSelector(recordStop());
    view->setAlpha(0.5);
    UIView::commitAnimations();
    EXPECT_FALSE(view->layer()->hasAnimations());

    UIView::setAnimationsEnabled(false);
    UIView::beginAnimations("disabled");
    view->setAlpha(0.2);
    UIView::commitAnimations();
    UIView::setAnimationsEnabled(true);
    EXPECT_FALSE(view->layer()->hasAnimations());
    EXPECT_NEAR(shown(view).opacity, 0.2, 1e-6);

    // Outside a block nothing animates either, and settings go nowhere.
    UIView::setAnimationDuration(3);
    view->setAlpha(1);
    EXPECT_FALSE(view->layer()->hasAnimations());
    time.advance(0);
    EXPECT_EQ(stops.size(), 1u);
}

TEST_F(UIViewAnimationTest, NestedBlocksKeepTheirOwnSettingsAndReports) {
    UIView::beginAnimations("outer");
    UIView::setAnimationDuration(1);
    UIView::setAnimationDidStopSelector(recordStop());
    view->setAlpha(0);
    UIView::beginAnimations("inner");
    UIView::setAnimationDuration(0.5);
    UIView::setAnimationDidStopSelector(recordStop());
    view->setCenter({0, 0});
    UIView::commitAnimations();
    UIView::commitAnimations();
    time.advance(0.6);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].animationID, "inner");
    time.advance(0.5);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[1].animationID, "outer");
}

TEST_F(UIViewAnimationTest, DelegateIsHeldUntilItsStopOperationRan) {
    auto delegate = std::make_shared<NSObject>();
    std::weak_ptr<NSObject> watch = delegate;
    bool sawDelegate = false;
    UIView::beginAnimations("held");
    UIView::setAnimationDelegate(delegate);
    UIView::setAnimationDidStopSelector(
        [watch, &sawDelegate](const std::optional<std::string>&, bool, const std::shared_ptr<NSObject>&) {
            sawDelegate = !watch.expired();
        });
    view->setAlpha(0);
    UIView::commitAnimations();
    delegate.reset();
    time.advance(0.1);
    EXPECT_FALSE(watch.expired());
    time.advance(0.2);
    EXPECT_TRUE(sawDelegate);
    EXPECT_TRUE(watch.expired());
}

TEST_F(UIViewAnimationTest, WillStartComesBeforeDidStop) {
    std::vector<std::string> events;
    UIView::beginAnimations("order");
    UIView::setAnimationWillStartSelector(
        [&](const std::optional<std::string>& id, const std::shared_ptr<NSObject>&) {
            events.push_back("start " + *id);
        });
    UIView::setAnimationDidStopSelector(
        [&](const std::optional<std::string>& id, bool, const std::shared_ptr<NSObject>&) {
            events.push_back("stop " + *id);
        });
    view->setAlpha(0);
    UIView::commitAnimations();
    time.advance(1);
    EXPECT_EQ(events, (std::vector<std::string>{"start order", "stop order"}));
}

TEST_F(UIViewAnimationTest, ViewDestroyedMidwayStopsUnfinished) {
    auto doomed = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    UIView::beginAnimations("doomed");
    UIView::setAnimationDuration(1);
    UIView::setAnimationDidStopSelector(recordStop());
    doomed->setAlpha(0);
    UIView::commitAnimations();
    time.advance(0.2);
    doomed.reset();
    time.advance(0.1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_FALSE(stops[0].finished);
}

// The ad controller's replacement of one ad view by another.
TEST_F(UIViewAnimationTest, FlipFromRightSwapsContentHalfWayAndReportsItsContext) {
    auto oldAd = std::make_shared<UIView>(view->bounds());
    oldAd->setTag(1);
    view->addSubview(oldAd);
    auto newAd = std::make_shared<UIView>(view->bounds());
    newAd->setTag(1);
    oldAd->setTag(0);

    UIView::beginAnimations("newRaVezAd", oldAd);
    UIView::setAnimationDuration(0.7);
    UIView::setAnimationTransition(UIViewAnimationTransitionFlipFromRight, view, true);
    UIView::setAnimationDidStopSelector([this](const std::optional<std::string>& id, bool finished,
                                               const std::shared_ptr<NSObject>& context) {
        stops.push_back({id, finished, context});
        std::static_pointer_cast<UIView>(context)->removeFromSuperview();
    });
    view->addSubview(newAd);
    oldAd->removeFromSuperview();
    UIView::commitAnimations();

    ASSERT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(view->subviews()[0], newAd);
    // The picture of the old content lies over the new one.
    ASSERT_EQ(view->layer()->sublayers().size(), 2u);
    auto picture = view->layer()->sublayers()[1];
    EXPECT_EQ(UIView::viewForLayer(*picture), nullptr);

    auto turn = [&] { return shown(view).transform.m11; }; // cos of the angle about y
    time.advance(0.175);
    EXPECT_GT(turn(), 0.05);
    EXPECT_LT(turn(), 0.95);
    EXPECT_NEAR(picture->presentationPropertiesAtTime(time.now()).opacity, 1, 1e-6);
    time.advance(0.35);
    EXPECT_GT(turn(), 0.05);
    EXPECT_LT(turn(), 0.95);
    EXPECT_NEAR(picture->presentationPropertiesAtTime(time.now()).opacity, 0, 1e-6);
    EXPECT_TRUE(stops.empty());

    time.advance(0.2);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].animationID, "newRaVezAd");
    EXPECT_TRUE(stops[0].finished);
    EXPECT_EQ(stops[0].context, oldAd);
    EXPECT_EQ(view->layer()->sublayers().size(), 1u);
    EXPECT_TRUE(CATransform3DIsIdentity(shown(view).transform));
}

TEST_F(UIViewAnimationTest, CurlLiftsThePictureOff) {
    UIView::beginAnimations("curl");
    UIView::setAnimationDuration(1);
    UIView::setAnimationCurve(UIViewAnimationCurveLinear);
    UIView::setAnimationTransition(UIViewAnimationTransitionCurlUp, view, false);
    UIView::setAnimationDidStopSelector(recordStop());
    view->setBackgroundColor(UIColor::redColor());
    UIView::commitAnimations();
    auto picture = view->layer()->sublayers().back();
    time.advance(0.5);
    EXPECT_NEAR(picture->presentationPropertiesAtTime(time.now()).position.y, 0, 1e-9);
    time.advance(0.5);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(view->layer()->sublayers().empty());
}

} // namespace
