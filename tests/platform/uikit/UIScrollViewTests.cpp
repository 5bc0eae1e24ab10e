/*
 * Tests UIScrollView's scrolling and its handling of touches meant for its content, driven by
 * simulated touches and the test clock. The fixture places a HookedScrollView holding a
 * ContentRecorder three pages wide in a key window. ContentRecorder logs the touch calls it
 * receives, DelegateRecorder logs delegate callbacks, and HookedScrollView lets each test answer
 * the two content-touch hooks. The drag helper spaces its moves over time so the scroll view can
 * measure finger speed at lift-off. Animations, deceleration, the content-touch delay and paging
 * are all checked by advancing the clock after the touches.
 */
#include "UIKitTestSupport.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIScrollViewDelegate.h"
#include "platform/uikit/UITouch.h"
#include "platform/uikit/UIWindow.h"

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Logs the touch calls it gets.
class ContentRecorder : public UIView {
public:
    ContentRecorder(std::vector<std::string>& log, CGRect frame) : UIView(frame), log_(log) {}
    void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {
        log_.push_back("began");
    }
    void touchesMoved(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {
        log_.push_back("moved");
    }
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {
        log_.push_back("ended");
    }
    void touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {
        log_.push_back("cancelled");
    }

private:
    // Refers to a log owned elsewhere. In the fixture `touches` is declared before `content`, so
    // the log is destroyed after the recorder.
    std::vector<std::string>& log_;
};

// Logs the delegate calls, runs of didScroll counted as one entry.
class DelegateRecorder : public UIScrollViewDelegate {
public:
    void scrollViewDidScroll(UIScrollView& s) override {
        ++scrolls;
        // Latches true if any didScroll arrives while the view reports that it is decelerating.
        decelerationSeen = decelerationSeen || s.isDecelerating();
        // Consecutive didScroll calls collapse into one entry, so the logged order stays fixed
        // however many frames run.
        if (log.empty() || log.back() != "didScroll")
            log.push_back("didScroll");
    }
    void scrollViewWillBeginDragging(UIScrollView&) override { log.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(UIScrollView&, bool decelerate) override {
        log.push_back(decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(UIScrollView&) override { log.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(UIScrollView&) override { log.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override {
        log.push_back("didEndScrollingAnimation");
    }

    std::vector<std::string> log;
    int scrolls = 0;
    bool decelerationSeen = false;
};

// Answers the two content-touch hooks as told.
class HookedScrollView : public UIScrollView {
public:
    using UIScrollView::UIScrollView;
    bool touchesShouldBegin(const UITouchSet&, const std::shared_ptr<UIEvent>&,
                            const std::shared_ptr<UIView>& view) override {
        // Records which view the scroll view asked about, so tests can check that it is the view
        // under the finger.
        askedToBegin = view;
        return allowBegin;
    }
    bool touchesShouldCancelInContentView(const std::shared_ptr<UIView>&) override { return allowCancel; }

    bool allowBegin = true;
    bool allowCancel = true;
    std::shared_ptr<UIView> askedToBegin;
};

// A 300 x 200 scroll area at (10, 100) in a 320 x 480 window, over three pages of content.
class UIScrollViewTest : public UIKitTest {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        scrollView = std::make_shared<HookedScrollView>(CGRectMake(10, 100, 300, 200));
        // 900 points of width over a 300-wide view gives three pages and a largest offset of 600.
        // The height matches the view's, so there is nothing to scroll vertically.
        scrollView->setContentSize({900, 200});
        content = std::make_shared<ContentRecorder>(touches, CGRectMake(0, 0, 900, 200));
        scrollView->addSubview(content);
        window->addSubview(scrollView);
        window->makeKeyAndVisible();
        scrollView->setDelegate(delegate);
    }

    void send(UITouchPhase phase, CGPoint p) { UIApplication::sharedApplication()->sendTouch(phase, p); }
    // A finger from `from` to `to` in `steps` even moves spread over `duration` seconds, lifted
    // `hold` seconds after the last move (a held finger has no speed left).
    void drag(CGPoint from, CGPoint to, int steps, double duration, double hold = 0) {
        send(UITouchPhaseBegan, from);
        for (int i = 1; i <= steps; ++i) {
            // The clock advances before each move, so every move carries a time step from which
            // speed can be measured.
            time.advance(duration / steps);
            double f = double(i) / steps;
            send(UITouchPhaseMoved, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
        // With hold 0 the finger lifts at the time of the last move, so the release keeps the
        // drag's speed.
        time.advance(hold);
        send(UITouchPhaseEnded, to);
    }

    std::vector<std::string> touches;
    std::shared_ptr<DelegateRecorder> delegate = std::make_shared<DelegateRecorder>();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HookedScrollView> scrollView;
    std::shared_ptr<ContentRecorder> content;
};

using Log = std::vector<std::string>;

// ---- Offsets and sizes

TEST_F(UIScrollViewTest, ContentOffsetIsTheBoundsOriginAndIsNotHeldToTheContent) {
    scrollView->setContentOffset({250, 0});
    // Content x 300 maps to 300 − 250 = 50 in the scroll view and to 50 + 10 = 60 in the window; y
    // 0 lands at the frame's 100.
    EXPECT_EQ(scrollView->bounds().origin, CGPointMake(250, 0));
    // Content at x 300 now shows 50 points into the scroll area.
    expectPointNear(content->convertPointToView({300, 0}, scrollView->superview()), {60, 100});
    EXPECT_EQ(delegate->scrolls, 1);

    scrollView->setContentOffset({250, 0}); // no change, no call
    EXPECT_EQ(delegate->scrolls, 1);

    scrollView->setContentOffset({-40, 5000}); // code may put it anywhere
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(-40, 5000));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN offset is dropped, and so is an infinite one even when animated, so both the offset
    // and the scroll count stay as they were.
    scrollView->setContentOffset({nan, 0});
    scrollView->setContentOffset({0, std::numeric_limits<double>::infinity()}, true);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(-40, 5000));
    EXPECT_EQ(delegate->scrolls, 2);
}

TEST_F(UIScrollViewTest, ContentSizeIgnoresNonFiniteAndCountsNegativeAsZero) {
    // A negative width is stored as 0.
    scrollView->setContentSize({-10, 300});
    EXPECT_EQ(scrollView->contentSize(), CGSizeMake(0, 300));
    // A NaN width rejects the whole call, so the height of 10 is not taken either.
    scrollView->setContentSize({std::numeric_limits<double>::quiet_NaN(), 10});
    EXPECT_EQ(scrollView->contentSize(), CGSizeMake(0, 300));
}

TEST_F(UIScrollViewTest, AnimatedOffsetMovesOnTheClockAndReportsItsEnd) {
    // The animation starts from the current offset and moves nothing until the clock advances.
    scrollView->setContentOffset({300, 0}, true);
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    time.advance(UIScrollView::animatedOffsetDuration / 2);
    const CGFloat halfway = scrollView->contentOffset().x;
    // More than half the distance at half the time means the curve eases out.
    EXPECT_GT(halfway, 150); // eases out
    EXPECT_LT(halfway, 300);
    // An animated offset change does not count as deceleration.
    EXPECT_FALSE(scrollView->isDecelerating());
    time.advance(1);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(300, 0));
    // All of the animation's frames show up as a single didScroll entry.
    EXPECT_EQ(delegate->log, (Log{"didScroll", "didEndScrollingAnimation"}));

    // To where it already is: nothing at all. Cut short by a plain set: no end reported.
    delegate->log.clear();
    scrollView->setContentOffset({300, 0}, true);
    // This animation is cut short after 0.1 s by the plain set below, so it reports no end; the
    // offset lands on exactly 600.
    scrollView->setContentOffset({0, 0}, true);
    time.advance(0.1);
    scrollView->setContentOffset({600, 0});
    time.advance(1);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(600, 0));
    EXPECT_EQ(delegate->log, (Log{"didScroll"}));
}

// ---- Dragging

TEST_F(UIScrollViewTest, DragMovesTheContentFromWhereTheFingerCrossedTheThreshold) {
    send(UITouchPhaseBegan, {200, 200});
    EXPECT_TRUE(scrollView->isTracking());
    // 5 across and 4 down is still inside the threshold, so only tracking is on.
    send(UITouchPhaseMoved, {195, 204}); // within the threshold
    EXPECT_FALSE(scrollView->isDragging());
    send(UITouchPhaseMoved, {185, 200});
    EXPECT_TRUE(scrollView->isDragging());
    // The offset counts from where the threshold was crossed, x 185, not from the touch-down, so
    // it is still 0.
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    send(UITouchPhaseMoved, {35, 260}); // content only as wide as the view: no vertical scrolling
    // 185 − 35 = 150 across; the 60 points down are ignored.
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(150, 0));
    time.advance(0.5);
    send(UITouchPhaseEnded, {35, 260});
    EXPECT_FALSE(scrollView->isDragging());
    EXPECT_FALSE(scrollView->isTracking());
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(150, 0)); // no paging, no speed: stays
    EXPECT_EQ(delegate->log, (Log{"willBeginDragging", "didScroll", "didEndDragging"}));
}

TEST_F(UIScrollViewTest, ContentThatFitsDoesNotScrollUnlessAlwaysBouncing) {
    // With content exactly the view's size, a 100-point drag neither scrolls nor tells the
    // delegate anything.
    scrollView->setContentSize({300, 200});
    drag({200, 200}, {100, 200}, 5, 0.5);
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    EXPECT_TRUE(delegate->log.empty());

    scrollView->setAlwaysBounceHorizontal(true);
    send(UITouchPhaseBegan, {200, 200});
    send(UITouchPhaseMoved, {185, 200});
    // After the crossing at 185 the finger goes 60 further. With no room to scroll, all of it is
    // past the edge and it is halved to 30.
    send(UITouchPhaseMoved, {125, 200});
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(30, 0)); // past the edge: half as far
    send(UITouchPhaseEnded, {125, 200});
    time.advance(1);
    // Once released, the content springs back to 0 within a second.
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
}

TEST_F(UIScrollViewTest, PastAnEdgeTheContentBouncesBackOrHolds) {
    send(UITouchPhaseBegan, {100, 200});
    send(UITouchPhaseMoved, {115, 200});
    send(UITouchPhaseMoved, {175, 200});
    // The threshold is crossed at 115, then the finger moves 60 right, before the start edge;
    // halved, that gives −30.
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(-30, 0));
    time.advance(0.3);
    send(UITouchPhaseEnded, {175, 200});
    // The finger was held 0.3 s and has no speed left, yet the spring back still counts as
    // decelerating.
    EXPECT_TRUE(scrollView->isDecelerating());
    time.advance(1);
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    EXPECT_FALSE(scrollView->isDecelerating());

    scrollView->setBounces(false);
    send(UITouchPhaseBegan, {100, 200});
    send(UITouchPhaseMoved, {115, 200});
    send(UITouchPhaseMoved, {175, 200});
    // With bouncing off, the offset is held at the edge instead.
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    send(UITouchPhaseEnded, {175, 200});
}

TEST_F(UIScrollViewTest, FlickGlidesOnAndStopsAtTheEnd) {
    drag({250, 200}, {150, 200}, 4, 0.1); // 1000 points a second
    const CGFloat released = scrollView->contentOffset().x;
    EXPECT_TRUE(scrollView->isDecelerating());
    time.advance(0.2);
    EXPECT_GT(scrollView->contentOffset().x, released);
    time.advance(3);
    EXPECT_FALSE(scrollView->isDecelerating());
    const CGFloat rest = scrollView->contentOffset().x;
    // The glide covers speed × decelerationTime, so at 1000 points a second the content travels
    // 1000 × decelerationTime past where it was released.
    EXPECT_NEAR(rest, released + 1000 * UIScrollView::decelerationTime, 1);
    EXPECT_EQ(delegate->log, (Log{"willBeginDragging", "didScroll", "didEndDragging decelerate",
                                  "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
    // At least one didScroll fired during the glide while isDecelerating was true.
    EXPECT_TRUE(delegate->decelerationSeen);

    // 230 points in 0.04 s is 5750 points a second, and the glide stops at the largest offset, 900
    // − 300 = 600.
    drag({250, 200}, {20, 200}, 2, 0.04); // far faster: held at the end
    time.advance(3);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(600, 0));
}

// ---- Paging

struct PagingCase {
    const char* name;
    int startPage;
    CGFloat fingerDistance; // positive to the left (towards later pages)
    int steps;
    double duration;
    double hold;
    int expectedPage;
};

// Adds the gtest parameter to the shared scroll-view fixture.
class UIScrollViewPagingTest : public UIScrollViewTest, public ::testing::WithParamInterface<PagingCase> {};

// In SlowShortDragReturns, 140 points less the 10 spent crossing the threshold leaves 130, under
// half of the 300-point page, so the view returns to page 0. SlowDragPastHalfMovesOn keeps 170 and
// moves on. HeldFlickCountsAsSlow loses its speed during the 0.2 s hold, so its 50 points fall
// back like a short slow drag.
TEST_P(UIScrollViewPagingTest, SettlesOnAPage) {
    const PagingCase& c = GetParam();
    scrollView->setPagingEnabled(true);
    scrollView->setContentOffset({300.0 * c.startPage, 0});
    delegate->log.clear();
    // fingerDistance is subtracted from x, so a positive distance moves the finger left and the
    // content toward later pages.
    drag({160, 200}, {160 - c.fingerDistance, 200}, c.steps, c.duration, c.hold);
    time.advance(1);
    // Whatever the gesture, a second later the offset is a whole page at 300 per page, and the
    // last call is didEndDecelerating.
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(300.0 * c.expectedPage, 0));
    EXPECT_FALSE(scrollView->isDecelerating());
    EXPECT_EQ(delegate->log.back(), "didEndDecelerating");
}

// Slow drags move 10 points every 0.1 s (100 points a second, under the flick speed); flicks
// move at 1200 points a second. The first 10 points of a drag only cross the threshold.
INSTANTIATE_TEST_SUITE_P(
    Pages, UIScrollViewPagingTest,
    ::testing::Values(PagingCase{"SlowShortDragReturns", 0, 140, 14, 1.4, 0, 0},
                      PagingCase{"SlowDragPastHalfMovesOn", 0, 180, 18, 1.8, 0, 1},
                      PagingCase{"SlowDragBackPastHalf", 2, -180, 18, 1.8, 0, 1},
                      PagingCase{"FlickMovesOnAPage", 0, 60, 3, 0.05, 0, 1},
                      PagingCase{"FlickBack", 1, -60, 3, 0.05, 0, 0},
                      PagingCase{"HeldFlickCountsAsSlow", 0, 60, 3, 0.05, 0.2, 0},
                      PagingCase{"FlickPastTheLastPageStaysOnIt", 2, 60, 3, 0.05, 0, 2},
                      PagingCase{"FlickBeforeTheFirstPageStaysOnIt", 0, -60, 3, 0.05, 0, 0},
                      PagingCase{"LongFlickGoesOneEdgeOn", 0, 400, 8, 0.2, 0, 2}),
    [](const ::testing::TestParamInfo<PagingCase>& info) { return std::string(info.param.name); });

TEST_F(UIScrollViewTest, TouchStopsAGlideAndLettingGoSettlesOnAPage) {
    scrollView->setPagingEnabled(true);
    // The same 1000-points-a-second flick as above starts a glide, this time with paging on.
    drag({250, 200}, {150, 200}, 4, 0.1);
    time.advance(0.1);
    ASSERT_TRUE(scrollView->isDecelerating());
    const CGFloat caught = scrollView->contentOffset().x;
    delegate->log.clear();
    // Touching down stops the glide at once and freezes the offset where it was caught.
    send(UITouchPhaseBegan, {150, 200});
    EXPECT_FALSE(scrollView->isDecelerating());
    time.advance(0.5); // past the content delay: a caught glide gives the content nothing
    EXPECT_EQ(scrollView->contentOffset().x, caught);
    // Lifting the finger without a drag starts a settle onto page 1 at 300. The log holds only
    // that settle, with no dragging calls.
    send(UITouchPhaseEnded, {150, 200});
    time.advance(1);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(300, 0));
    EXPECT_TRUE(touches.empty());
    EXPECT_EQ(delegate->log, (Log{"willBeginDecelerating", "didScroll", "didEndDecelerating"}));
}

// ---- Content touches

TEST_F(UIScrollViewTest, ContentTouchArrivesAfterTheDelay) {
    send(UITouchPhaseBegan, {100, 200});
    // Just short of contentTouchDelay the content has heard nothing; 0.02 s later its began
    // arrives.
    time.advance(UIScrollView::contentTouchDelay - 0.01);
    EXPECT_TRUE(touches.empty());
    time.advance(0.02);
    EXPECT_EQ(touches, (Log{"began"}));
    // touchesShouldBegin was asked about the view under the finger.
    EXPECT_EQ(scrollView->askedToBegin, content);
    // A move inside the drag threshold, made after delivery, goes to the content.
    send(UITouchPhaseMoved, {104, 203});
    send(UITouchPhaseEnded, {104, 203});
    EXPECT_EQ(touches, (Log{"began", "moved", "ended"}));
}

TEST_F(UIScrollViewTest, QuickTapReachesTheContentWhenLifted) {
    send(UITouchPhaseBegan, {100, 200});
    time.advance(0.05);
    EXPECT_TRUE(touches.empty());
    // Lifting before the delay delivers began and ended together, and the pending delayed began is
    // not sent again afterwards.
    send(UITouchPhaseEnded, {100, 200});
    EXPECT_EQ(touches, (Log{"began", "ended"}));
    time.advance(1);
    EXPECT_EQ(touches.size(), 2u);
}

TEST_F(UIScrollViewTest, WithoutDelayTheContentHasTheTouchAtOnce) {
    // Without the delay, began reaches the content with the touch-down itself.
    scrollView->setDelaysContentTouches(false);
    send(UITouchPhaseBegan, {100, 200});
    EXPECT_EQ(touches, (Log{"began"}));
    send(UITouchPhaseEnded, {100, 200});
    EXPECT_EQ(touches, (Log{"began", "ended"}));
}

TEST_F(UIScrollViewTest, DragCancelsAContentTouchThatHasBegun) {
    send(UITouchPhaseBegan, {200, 200});
    time.advance(0.2);
    // 4 points stays inside the threshold and reaches the content as moved.
    send(UITouchPhaseMoved, {196, 200});
    // 46 points crosses the threshold, so the content is cancelled and the scroll view drags from
    // x 150. The later move to 100 then gives an offset of 50.
    send(UITouchPhaseMoved, {150, 200});
    EXPECT_EQ(touches, (Log{"began", "moved", "cancelled"}));
    EXPECT_TRUE(scrollView->isDragging());
    send(UITouchPhaseMoved, {100, 200});
    send(UITouchPhaseEnded, {100, 200});
    EXPECT_EQ(touches.size(), 3u);
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(50, 0));
}

TEST_F(UIScrollViewTest, DragBeforeTheDelayKeepsTheTouchFromTheContent) {
    // The whole drag ends within 0.1 s, before the delay, so the content never hears of it, even
    // after the 0.5 s hold and another second.
    drag({200, 200}, {100, 200}, 5, 0.1, 0.5);
    time.advance(1);
    EXPECT_TRUE(touches.empty());
}

struct KeepCase {
    const char* name;
    bool canCancel;
    bool hookAllowsCancel;
};

class UIScrollViewKeepTest : public UIScrollViewTest, public ::testing::WithParamInterface<KeepCase> {};

// When cancelling is off, or the hook refuses, the content keeps the touch through a 50-point
// move. The scroll view then neither scrolls nor tells the delegate.
TEST_P(UIScrollViewKeepTest, ContentKeepsItsTouchWhenItMayNotBeCancelled) {
    scrollView->setCanCancelContentTouches(GetParam().canCancel);
    scrollView->allowCancel = GetParam().hookAllowsCancel;
    send(UITouchPhaseBegan, {200, 200});
    time.advance(0.2);
    send(UITouchPhaseMoved, {150, 200});
    send(UITouchPhaseEnded, {150, 200});
    EXPECT_EQ(touches, (Log{"began", "moved", "ended"}));
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
    EXPECT_TRUE(delegate->log.empty());
}

INSTANTIATE_TEST_SUITE_P(Keep, UIScrollViewKeepTest,
                         ::testing::Values(KeepCase{"NotCancellable", false, true},
                                           KeepCase{"HookRefuses", true, false}),
                         [](const ::testing::TestParamInfo<KeepCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UIScrollViewTest, RefusedContentGetsNothingButTheDragStillScrolls) {
    // With touchesShouldBegin refusing, neither the delayed tap nor the later drag reaches the
    // content.
    scrollView->allowBegin = false;
    send(UITouchPhaseBegan, {200, 200});
    time.advance(0.2);
    send(UITouchPhaseEnded, {200, 200});
    drag({200, 200}, {100, 200}, 5, 0.5, 0.5);
    EXPECT_TRUE(touches.empty());
    // The moves are 20 points each, and the first one, to 180, crosses the threshold, so the
    // offset is 180 − 100 = 80.
    EXPECT_EQ(scrollView->contentOffset(), CGPointMake(80, 0));
}

TEST_F(UIScrollViewTest, TouchesTheContentPassesOnGoPastTheScrollView) {
    Log outerTouches;
    // outer wraps the scroll view, which leaves the window for it. The content is replaced by a
    // plain UIView that adds no touch handling of its own.
    auto outer = std::make_shared<ContentRecorder>(outerTouches, CGRectMake(0, 0, 320, 480));
    window->addSubview(outer);
    outer->addSubview(scrollView);
    content->removeFromSuperview();
    auto plain = std::make_shared<UIView>(CGRectMake(0, 0, 900, 200));
    scrollView->addSubview(plain);

    send(UITouchPhaseBegan, {100, 200});
    time.advance(0.2);
    send(UITouchPhaseEnded, {100, 200});
    // The delayed began and the end pass through the plain view and the scroll view to reach
    // outer.
    EXPECT_EQ(outerTouches, (Log{"began", "ended"}));
}

TEST_F(UIScrollViewTest, DisabledScrollingLeavesTouchesToTheContent) {
    // With scrolling off, the content gets every phase at once, a 100-point move included, and the
    // offset stays 0.
    scrollView->setScrollEnabled(false);
    send(UITouchPhaseBegan, {200, 200});
    EXPECT_EQ(touches, (Log{"began"}));
    send(UITouchPhaseMoved, {100, 200});
    send(UITouchPhaseEnded, {100, 200});
    EXPECT_EQ(touches, (Log{"began", "moved", "ended"}));
    EXPECT_EQ(scrollView->contentOffset(), CGPointZero);
}

TEST_F(UIScrollViewTest, ScrollViewGoneMidGlideStopsQuietly) {
    drag({250, 200}, {150, 200}, 4, 0.1);
    ASSERT_TRUE(scrollView->isDecelerating());
    // The weak pointer lets the test see that a running glide does not keep the scroll view alive.
    std::weak_ptr<UIScrollView> weak = scrollView;
    scrollView->removeFromSuperview();
    scrollView.reset();
    content.reset();
    time.advance(3);
    EXPECT_TRUE(weak.expired());
    // The glide ends quietly: the last logged call is still willBeginDecelerating, with no
    // didEndDecelerating.
    EXPECT_EQ(delegate->log.back(), "willBeginDecelerating");
}

} // namespace
