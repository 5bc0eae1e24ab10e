#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezController.h"
#include "ads/flex/RaVezFlexAdContainerView.h"
#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/uikit/UITouch.h"
#include "tests/ads/render/RenderTestSupport.h"
#include "tests/ads/support/AdNetworkFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Records = std::vector<std::string>;

// An element of a flex ad's tree that logs its appearance and reports a fixed history.
class TestElementView : public UIView, public RaVezFlexAdViewProtocol {
public:
    TestElementView(std::string name, std::vector<std::string>* log, std::optional<std::string> tag = {},
                    Value history = Value())
        : UIView(CGRectMake(0, 0, 10, 10)), name_(std::move(name)), log_(log), uiTag_(std::move(tag)),
          history_(std::move(history)) {}

    const std::shared_ptr<CAAnimation>& animation() const override { return animation_; }
    void setAnimation(std::shared_ptr<CAAnimation> animation) override { animation_ = std::move(animation); }
    const std::optional<std::string>& uiTag() const override { return uiTag_; }
    void setUiTag(std::optional<std::string> tag) override { uiTag_ = std::move(tag); }
    Value userInteractionHistory() const override { return history_; }
    void viewDidAppear() override {
        if (log_)
            log_->push_back(name_);
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
    std::shared_ptr<CAAnimation> animation_;
    std::optional<std::string> uiTag_;
    Value history_;
};

std::shared_ptr<TestElementView> element(std::string name, std::vector<std::string>* log,
                                         std::optional<std::string> tag = {}, Value history = Value()) {
    return std::make_shared<TestElementView>(std::move(name), log, std::move(tag), std::move(history));
}

std::shared_ptr<CAAnimation> fadeIn() {
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(Value::number(0));
    fade->setToValue(Value::number(1));
    fade->setDuration(2);
    return fade;
}

Value touchesHistory(std::initializer_list<const char*> records) {
    Array list;
    for (const char* record : records)
        list.push_back(Value::string(record));
    return Value::dictionary(Dictionary{{"touches", Value::array(std::move(list))}});
}

class RaVezFlexAdContainerViewTest : public RenderTest {
protected:
    // A 320 x 48 container 100 points down the window, taking touches in (10, 5, 300, 38).
    std::shared_ptr<RaVezFlexAdContainerView> showContainer() {
        auto container = std::make_shared<RaVezFlexAdContainerView>(CGRectMake(0, 100, 320, 48));
        container->setTouchableArea(CGRectMake(10, 5, 300, 38));
        window->addSubview(container);
        return container;
    }
    static void draw(RaVezFlexAdContainerView& container) { container.drawRect(container.bounds()); }
};

TEST_F(RaVezFlexAdContainerViewTest, StartsTaggedWithNoClockAndNoHistory) {
    RaVezFlexAdContainerView container(CGRectMake(0, 0, 320, 48));
    EXPECT_EQ(container.uiTag(), "container");
    EXPECT_TRUE(container.isOpaque());
    EXPECT_EQ(container.touchableArea(), CGRectZero);
    EXPECT_EQ(container.initialTouchIgnoreDuration(), 0.0f);
    EXPECT_FALSE(container.useCATransaction());
    EXPECT_FALSE(container.firstRenderTime());
    EXPECT_EQ(container.timeIntervalSinceFirstRender(), 0.0);
    EXPECT_TRUE(container.userInteractionHistory().isAbsent());
}

TEST_F(RaVezFlexAdContainerViewTest, FirstDrawingTellsTheTreeParentsFirstAndOnlyOnce) {
    for (const bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "in a transaction" : "no transaction");
        std::vector<std::string> log;
        auto container = std::make_shared<RaVezFlexAdContainerView>(CGRectMake(0, 0, 320, 48));
        container->setUseCATransaction(transaction);
        container->setAnimation(fadeIn());
        auto a = element("a", &log);
        a->addSubview(element("a1", &log));
        a->addSubview(element("a2", &log));
        // A view outside the interface hides nothing below it.
        auto plain = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
        plain->addSubview(element("b1", &log));
        container->addSubview(a);
        container->addSubview(plain);
        container->addSubview(element("c", &log));

        const double drawnAt = time.now();
        draw(*container);
        EXPECT_EQ(log, (Records{"a", "a1", "a2", "b1", "c"}));
        EXPECT_EQ(container->firstRenderTime(), drawnAt);
        EXPECT_TRUE(container->layer()->hasAnimations());

        container->layer()->removeAllAnimations();
        time.advance(0.5);
        draw(*container);
        EXPECT_EQ(log.size(), 5u);
        EXPECT_FALSE(container->layer()->hasAnimations());
        EXPECT_EQ(container->firstRenderTime(), drawnAt);
        EXPECT_EQ(container->timeIntervalSinceFirstRender(), 0.5);
    }
}

TEST_F(RaVezFlexAdContainerViewTest, ContainerWithoutAnimationStartsNone) {
    auto container = std::make_shared<RaVezFlexAdContainerView>(CGRectMake(0, 0, 320, 48));
    draw(*container); // and no ad to ask for pixels
    EXPECT_FALSE(container->layer()->hasAnimations());
}

TEST_F(RaVezFlexAdContainerViewTest, TouchRules) {
    struct Step {
        UITouchPhase phase;
        double at; // seconds after the first drawing
        CGPoint inWindow;
        bool touchedAfter;
    };
    struct Case {
        const char* name;
        std::optional<CGRect> touchableArea; // none: never set
        float ignoreDuration;
        std::vector<Step> steps;
        std::optional<Records> records;
        bool clicked;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"tap after the ignore period",
         {},
         1.0f,
         {{UITouchPhaseBegan, 1.5, {57.3, 123.6}, true}, {UITouchPhaseEnded, 1.75, {58, 124}, false}},
         Records{"0,57,24,1.500000", "1,58,24,1.750000"},
         true},
        {"begins half-way through the ignore period",
         {},
         1.0f,
         {{UITouchPhaseBegan, 0.5, {57, 124}, false}, {UITouchPhaseEnded, 0.75, {57, 124}, false}},
         std::nullopt,
         false},
        {"ends exactly at the end of the ignore period",
         {},
         1.0f,
         {{UITouchPhaseBegan, 0.5, {57, 124}, false},
          {UITouchPhaseMoved, 1.0, {57, 124}, false},
          {UITouchPhaseEnded, 1.0, {57, 124}, false}},
         std::nullopt,
         false},
        {"in the container but outside the touchable area",
         {},
         0.0f,
         {{UITouchPhaseBegan, 1.0, {5, 124}, false}, {UITouchPhaseEnded, 1.25, {5, 124}, false}},
         std::nullopt,
         false},
        {"touchable area never set",
         CGRectZero,
         0.0f,
         {{UITouchPhaseBegan, 1.0, {0, 100}, false}, {UITouchPhaseEnded, 1.25, {0, 100}, false}},
         std::nullopt,
         false},
        {"begins inside, ends outside",
         {},
         0.0f,
         {{UITouchPhaseBegan, 1.0, {100, 110}, true},
          {UITouchPhaseMoved, 1.25, {100, 146}, false},
          {UITouchPhaseMoved, 1.5, {100, 120}, true},
          {UITouchPhaseEnded, 2.0, {100, 102}, false}},
         Records{"0,100,10,1.000000"},
         false},
        {"cancelled",
         {},
         0.0f,
         {{UITouchPhaseBegan, 1.0, {100, 110}, true}, {UITouchPhaseCancelled, 1.25, {100, 110}, false}},
         Records{"0,100,10,1.000000"},
         false},
        {"ignore period not a number",
         {},
         nan,
         {{UITouchPhaseBegan, 5.0, {100, 110}, false}, {UITouchPhaseEnded, 5.25, {100, 110}, false}},
         std::nullopt,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto controller = RaVezController::create();
        auto container = showContainer();
        container->setController(controller);
        if (k.touchableArea)
            container->setTouchableArea(*k.touchableArea);
        container->setInitialTouchIgnoreDuration(k.ignoreDuration);
        const double start = time.now();
        draw(*container);
        for (const Step& step : k.steps) {
            time.clock().set(start + step.at);
            touch(step.phase, step.inWindow);
            EXPECT_EQ(container->touched(), step.touchedAfter) << "at " << step.at;
        }
        EXPECT_EQ(container->storedTouches(), k.records);
        // The controller starts the click animation, which takes the ad's interaction away.
        EXPECT_EQ(container->isUserInteractionEnabled(), !k.clicked);
        container->removeFromSuperview();
        time.advance(1);
    }
}

TEST_F(RaVezFlexAdContainerViewTest, LeavingTheAdViewLetsGoOfTheAd) {
    auto adView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 48));
    window->addSubview(adView);
    auto ad = RaVezAd::create();
    const std::weak_ptr<RaVezAd> weakAd = ad;
    auto container = std::make_shared<RaVezFlexAdContainerView>(adView->bounds());
    const std::weak_ptr<RaVezFlexAdContainerView> weakContainer = container;
    container->setAd(std::move(ad));
    adView->addSubview(container);
    draw(*container);

    // Moved, not removed: it keeps its ad.
    auto otherSuperview = std::make_shared<UIView>(adView->bounds());
    window->addSubview(otherSuperview);
    otherSuperview->addSubview(container);
    EXPECT_FALSE(weakAd.expired());
    adView->addSubview(container);

    // Replaced as the controller replaces a shown ad: the old view goes inside a flip that keeps
    // it until the flip is over. `flexAd` stands for the flex ad, which owns the container and is
    // owned by the ad.
    auto flexAd = std::move(container);
    UIView::beginAnimations("newRaVezAd", flexAd);
    UIView::setAnimationDuration(0.7);
    UIView::setAnimationTransition(UIViewAnimationTransitionFlipFromRight, adView, true);
    adView->addSubview(std::make_shared<UIView>(adView->bounds()));
    flexAd->removeFromSuperview();
    UIView::commitAnimations();
    EXPECT_TRUE(weakAd.expired());

    flexAd.reset(); // freed with the ad
    time.advance(1);
    EXPECT_TRUE(weakContainer.expired());
}

// ---- With a real ad on the fake ad network

class RaVezFlexAdContainerViewNetworkTest : public RaVezFlexAdContainerViewTest {
protected:
    RaVezFlexAdContainerViewNetworkTest() { network.setImage(AdNetworkFixture::iconImagePath, pngImage()); }

    static Bytes pngImage() { return AdNetworkFixture::pngImage(38, 38); }
    std::shared_ptr<RaVezAd> loadAd() {
        auto ad = network.loadAd();
        EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
        return ad;
    }
    std::size_t pixelRequests() const {
        return network.requestsTo(AdNetworkFixture::accountingPixelPath).size() +
               network.requestsTo(AdNetworkFixture::trackingPixelPath).size();
    }
    // The body of the click request number `index` (from 0), once it has come.
    std::string clickBody(std::size_t index) {
        EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return network.clickRequests().size() > index; }));
        const auto clicks = network.clickRequests();
        return clicks.size() > index ? clicks[index].body : std::string();
    }
    void tap(CGPoint inWindow, double hold = 0.25) {
        touch(UITouchPhaseBegan, inWindow);
        time.clock().advance(hold);
        touch(UITouchPhaseEnded, inWindow);
    }

    AdNetworkFixture network;
};

TEST_F(RaVezFlexAdContainerViewNetworkTest, EveryDrawingAsksForThePixelsButStartsNothingAgain) {
    std::vector<std::string> log;
    auto container = std::make_shared<RaVezFlexAdContainerView>(CGRectMake(0, 0, 320, 48));
    container->addSubview(element("e", &log));
    draw(*container); // before the ad is given
    EXPECT_EQ(log, Records{"e"});

    auto ad = loadAd();
    const std::size_t earlier = pixelRequests();
    container->setAd(ad);
    draw(*container);
    EXPECT_EQ(log, Records{"e"});
    EXPECT_TRUE(ad->accountingPixelLoaded());
    EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return pixelRequests() == earlier + 2; }));
}

TEST_F(RaVezFlexAdContainerViewNetworkTest, ClickGathersHistoriesByTagDepthFirst) {
    auto ad = loadAd();
    auto controller = RaVezController::create();
    auto container = showContainer();
    container->setAd(ad);
    container->setController(controller);

    auto headline = element("headline", nullptr, "headline", touchesHistory({"0,1,2,0.500000"}));
    headline->addSubview(element("first", nullptr, "dup", Value::string("first")));
    auto untagged = element("untagged", nullptr, std::nullopt, Value::string("lost"));
    untagged->addSubview(element("silent", nullptr, "silent"));
    auto plain = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    plain->addSubview(element("second", nullptr, "dup", Value::string("second")));
    container->addSubview(headline);
    container->addSubview(untagged);
    container->addSubview(plain);
    container->addSubview(element("scroll", nullptr, "scroll", Value::array(Array{})));
    for (const auto& subview : container->subviews())
        subview->setFrame(CGRectMake(0, 0, 10, 10)); // out of the way of the taps
    draw(*container);

    time.advance(1.5);
    tap({20, 110});
    EXPECT_EQ(clickBody(0),
              R"({"interactions":{"container":{"touches":["0,20,10,1.500000","1,20,10,1.750000"]},)"
              R"("headline":{"touches":["0,1,2,0.500000"]},"dup":"second","scroll":[]}})");
}

TEST_F(RaVezFlexAdContainerViewNetworkTest, SecondClickReportsTheFirstClicksTouchesAgain) {
    auto ad = loadAd();
    auto controller = RaVezController::create();
    auto container = showContainer();
    container->setAd(ad);
    container->setController(controller);
    draw(*container);

    time.advance(1.0);
    tap({20, 110});
    EXPECT_EQ(clickBody(0),
              R"({"interactions":{"container":{"touches":["0,20,10,1.000000","1,20,10,1.250000"]}}})");
    // This controller shows no ad view of its own, so it cannot restore this one itself.
    container->restoreAdAfterClickAnimation();
    time.advance(1.0);
    ASSERT_TRUE(container->isUserInteractionEnabled());

    tap({30, 120});
    const double clickedAt = container->timeIntervalSinceFirstRender();
    EXPECT_EQ(clickBody(1),
              R"({"interactions":{"container":{"touches":["0,20,10,1.000000","1,20,10,1.250000",)"
              R"("0,30,20,2.250000","1,30,20,2.500000"]}}})");
    EXPECT_EQ(clickedAt, 2.5);
}

} // namespace
