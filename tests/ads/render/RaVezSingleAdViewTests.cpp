/*
 * Tests the click feedback of RaVezSingleAdView on a virtual clock. A click disables interaction
 * and runs a pulse on the click-animation view. Just after 0.79 s a spinner appears at that view's
 * centre. The ad is restored about 0.3 s after the later of the restoration request and the
 * spinner, as the timing tables show. The tests also cover the lazily made highlight sheet and the
 * text format of the touch records. The fixture places a 20x20 icon at (290, 14) as the animation
 * view, so its centre, and hence the spinner's position, is (300, 24).
 */
#include "RenderTestSupport.h"

#include "ads/core/RaVezAd.h"
#include "ads/render/RaVezSingleAdView.h"
#include "platform/animation/CAKeyframeAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CATransform3D.h"
#include "platform/foundation/NSTimer.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UITouch.h"
#include "tests/ads/support/TestPublisher.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

class RaVezSingleAdViewTest : public RenderTest {
protected:
    RaVezSingleAdViewTest() {
        adView = std::make_shared<RaVezSingleAdView>(CGRectMake(0, 0, 320, 48));
        icon = std::make_shared<UIView>(CGRectMake(290, 14, 20, 20));
        adView->addSubview(icon);
        adView->setClickAnimationView(icon);
        window->addSubview(adView);
    }

    // Returns the first activity indicator among the ad view's direct subviews, or nullptr. A null
    // result is how the tests confirm the spinner has been removed.
    std::shared_ptr<UIActivityIndicatorView> shownSpinner() const {
        for (const auto& subview : adView->subviews())
            if (auto spinner = std::dynamic_pointer_cast<UIActivityIndicatorView>(subview))
                return spinner;
        return nullptr;
    }
    // Moves the virtual clock to `seconds` after `start`.
    void advanceTo(double start, double seconds) { time.advance(start + seconds - time.now()); }

    std::shared_ptr<RaVezSingleAdView> adView;
    std::shared_ptr<UIView> icon;
};

// The pulse runs for 0.5 s, and key time 0.4 puts the 1.4 peak at 0.2 s. The icon then shrinks to
// a scale of 0.001 by 0.5 s. With removedOnCompletion false and a forwards fill mode, the icon
// stays at that scale after the animation ends.
TEST_F(RaVezSingleAdViewTest, PulseSwellsThenShrinksAwayAndStaysShrunk) {
    auto delegate = std::make_shared<RaVezSingleAdView>(CGRectMake(0, 0, 10, 10));
    auto pulse = RaVezSingleAdView::pulseAnimationWithDelegate(delegate);
    EXPECT_EQ(pulse->keyPath(), "transform");
    EXPECT_EQ(pulse->keyTimes(), (std::vector<double>{0.0, 0.4, 1.0}));
    EXPECT_EQ(pulse->values(), (Array{Value::geometry(CATransform3DIdentity),
                                      Value::geometry(CATransform3DMakeScale(1.4, 1.4, 1.0)),
                                      Value::geometry(CATransform3DMakeScale(0.001, 0.001, 1.0))}));
    EXPECT_EQ(pulse->duration(), 0.5);
    EXPECT_FALSE(pulse->removedOnCompletion());
    EXPECT_EQ(pulse->fillMode(), kCAFillModeForwards);
    // The delegate is compared by pointer after converting to CAAnimationDelegate, so the view
    // passed in is itself the pulse's delegate.
    EXPECT_EQ(pulse->delegate().lock().get(), static_cast<CAAnimationDelegate*>(delegate.get()));
}

TEST_F(RaVezSingleAdViewTest, SpinnerShowsAfterThePulseAndGoesAfterTheAnswerOrTheSpinnerWhicheverIsLater) {
    struct Case {
        const char* name;
        double answerAt;   // seconds after the click
        double restoredAt; // when the icon is back
    };
    const Case cases[] = {
        // An answer during the pulse does not cut it short.
        {"answer during the pulse", 0.2, 1.1},
        {"answer once the spinner is up", 2.0, 2.3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from the clock's current time, so the second case runs after the first
        // one's restoration without resetting anything.
        const double start = time.now();
        adView->animateForClick();
        EXPECT_FALSE(adView->isUserInteractionEnabled());
        EXPECT_TRUE(adView->animatingForClick());
        EXPECT_TRUE(icon->layer()->animationForKey(RaVezSingleAdView::pulseAnimationKey));

        advanceTo(start, 0.1);
        // Half-way up the swell: the icon is drawn larger than it is.
        EXPECT_NEAR(icon->layer()->presentationLayer()->transform().m11, 1.2, 1e-6);

        bool answered = false;
        const auto answerIfDue = [&] {
            // The 1e-9 margin stops floating-point error in the clock sums from pushing a due
            // answer past its moment.
            if (!answered && time.now() >= start + k.answerAt - 1e-9) {
                adView->restoreAdAfterClickAnimation();
                answered = true;
            }
        };
        advanceTo(start, std::min(k.answerAt, 0.79));
        answerIfDue();
        advanceTo(start, 0.79);
        EXPECT_FALSE(shownSpinner());
        // A restoration request made before the spinner shows is only noted. For that reason the
        // flag is set in the 0.2 s case and not in the 2.0 s case.
        EXPECT_EQ(adView->removeSpinnerRequested(), k.answerAt < 0.5);

        advanceTo(start, 0.85);
        auto spinner = shownSpinner();
        ASSERT_TRUE(spinner);
        EXPECT_EQ(adView->spinner(), spinner);
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_EQ(spinner->center(), CGPointMake(300, 24)); // where the icon was
        EXPECT_EQ(spinner->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleWhite);
        EXPECT_FALSE(adView->animatingForClick());
        // The add-spinner timer is cleared once the spinner is in place.
        EXPECT_FALSE(adView->addSpinnerTimer());
        // The icon stays shrunk while the spinner turns.
        EXPECT_NEAR(icon->layer()->presentationLayer()->transform().m11, 0.001, 1e-9);

        advanceTo(start, std::max(k.answerAt, 0.85));
        answerIfDue();
        // The checks just before and just after restoredAt bracket the moment of restoration
        // within 0.05 s on each side.
        advanceTo(start, k.restoredAt - 0.05);
        EXPECT_TRUE(shownSpinner());
        EXPECT_FALSE(adView->isUserInteractionEnabled());

        advanceTo(start, k.restoredAt + 0.05);
        EXPECT_FALSE(shownSpinner());
        EXPECT_FALSE(adView->spinner());
        EXPECT_FALSE(icon->layer()->animationForKey(RaVezSingleAdView::pulseAnimationKey));
        EXPECT_EQ(icon->layer()->presentationLayer()->transform(), CATransform3DIdentity);
        EXPECT_TRUE(adView->isUserInteractionEnabled());
        EXPECT_FALSE(adView->removeSpinnerRequested());
        EXPECT_FALSE(adView->removeSpinnerTimer());
    }
}

// The spinner style comes from the ad's publisher: useGraySpinner gives Gray, while the fixture
// with no ad gets White.
TEST_F(RaVezSingleAdViewTest, SpinnerTakesTheAdsStyle) {
    auto publisher = std::make_shared<TestPublisher>();
    publisher->answers.useGraySpinner = true;
    auto ad = RaVezAd::create();
    ad->setDelegate(publisher);
    adView->setAd(ad);
    adView->animateForClick();
    time.advance(1.0);
    ASSERT_TRUE(shownSpinner());
    EXPECT_EQ(shownSpinner()->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleGray);
}

// Each restoration request invalidates the pending timer and starts a new one, so the later
// request decides when the ad comes back. A request at 1.2 s restores at about 1.5 s, so the
// spinner is still up at 1.45 and gone at 1.55.
TEST_F(RaVezSingleAdViewTest, SecondRestorationRequestReplacesThePendingTimer) {
    const double start = time.now();
    adView->animateForClick();
    advanceTo(start, 1.0);
    ASSERT_TRUE(shownSpinner());

    adView->restoreAdAfterClickAnimation();
    const auto first = adView->removeSpinnerTimer();
    ASSERT_TRUE(first);
    advanceTo(start, 1.2);
    adView->restoreAdAfterClickAnimation();
    const auto second = adView->removeSpinnerTimer();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(second->isValid());

    // The first request would have restored the ad at 1.3.
    advanceTo(start, 1.45);
    EXPECT_TRUE(shownSpinner());
    advanceTo(start, 1.55);
    EXPECT_FALSE(shownSpinner());
    EXPECT_TRUE(adView->isUserInteractionEnabled());
}

// With no animation view there is no pulse and no spinner. Only interaction is switched off, and
// it returns between 0.29 and 0.31 s after the restoration request.
TEST_F(RaVezSingleAdViewTest, WithoutClickAnimationViewOnlyInteractionIsTurnedOffAndBack) {
    adView->setClickAnimationView({});
    adView->animateForClick();
    EXPECT_FALSE(adView->isUserInteractionEnabled());
    EXPECT_FALSE(adView->animatingForClick());
    EXPECT_FALSE(icon->layer()->hasAnimations());

    time.advance(2.0);
    EXPECT_FALSE(adView->isUserInteractionEnabled()); // off until restoration
    adView->restoreAdAfterClickAnimation();
    time.advance(0.29);
    EXPECT_FALSE(adView->isUserInteractionEnabled());
    time.advance(0.02);
    EXPECT_TRUE(adView->isUserInteractionEnabled());
    EXPECT_FALSE(shownSpinner());
}

// The sheet is made on the first setTouched(true) and added as the topmost subview. Repeating true
// adds nothing, false removes it from the view, and the same sheet object is reused afterwards.
TEST_F(RaVezSingleAdViewTest, HighlightSheetCoversTheAdWhileTouched) {
    adView->setTouched(false);
    EXPECT_FALSE(adView->highlightView()); // nothing to hide: nothing made

    adView->setTouched(true);
    const auto sheet = adView->highlightView();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(adView->subviews().back(), sheet);
    EXPECT_EQ(sheet->frame(), adView->bounds());
    EXPECT_FALSE(sheet->isUserInteractionEnabled());
    ASSERT_TRUE(sheet->backgroundColor());
    EXPECT_TRUE(sheet->backgroundColor()->isEqual(*UIColor::colorWithWhite(0.5, 0.5)));

    const std::size_t subviewCount = adView->subviews().size();
    adView->setTouched(true);
    EXPECT_EQ(adView->subviews().size(), subviewCount);

    adView->setTouched(false);
    EXPECT_FALSE(sheet->superview());
    EXPECT_FALSE(adView->touched());
    adView->setTouched(true);
    EXPECT_EQ(adView->highlightView(), sheet); // made once
}

// Each record reads phase (0 for began, 1 for ended), then x and y rounded in the view's own
// coordinates, then the time to six decimals. Halves round to even, so 0.5 and 2.5 give 0 and 2,
// while 1.5 and 3.5 give 2 and 4. The value -0.4 prints as "-0".
TEST_F(RaVezSingleAdViewTest, TouchRecordsPrintPhasePositionInTheViewAndTime) {
    struct Case {
        const char* name;
        bool isEnd;
        CGPoint inView;
        double time;
        const char* record;
    };
    const Case cases[] = {
        {"began", false, {57.3, 23.6}, 1.5, "0,57,24,1.500000"},
        {"ended", true, {10.4, 3.6}, 0.25, "1,10,4,0.250000"},
        {"halves round to even", false, {0.5, 2.5}, 0, "0,0,2,0.000000"},
        {"odd halves round up", true, {1.5, 3.5}, 1e-7, "1,2,4,0.000000"},
        {"left of the view", false, {-0.4, 47.5}, 12.3456789, "0,-0,48,12.345679"},
    };
    // The ad view lies 100 points down the window: records are in its own coordinates.
    adView->setFrame(CGRectMake(0, 100, 320, 48));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The window point is shifted 100 down to match the view's frame, so converting it back to
        // view coordinates gives inView.
        UITouch touch(window, adView, CGPointMake(k.inView.x, k.inView.y + 100), time.now(), 1);
        std::optional<std::vector<std::string>> history;
        RaVezSingleAdView::recordTouch(touch, k.isEnd, *adView, k.time, history);
        ASSERT_TRUE(history);
        EXPECT_EQ(*history, std::vector<std::string>{k.record});
    }
}

// recordTouch adds to a history list that already holds entries and keeps the earlier ones in
// front.
TEST_F(RaVezSingleAdViewTest, TouchRecordsAppendToTheGivenList) {
    UITouch touch(window, adView, CGPointMake(1, 2), time.now(), 1);
    std::optional<std::vector<std::string>> history = std::vector<std::string>{"0,5,5,0.100000"};
    RaVezSingleAdView::recordTouch(touch, true, *adView, 0.5, history);
    EXPECT_EQ(*history, (std::vector<std::string>{"0,5,5,0.100000", "1,1,2,0.500000"}));
}

// A German locale prints decimals with a comma, so this checks that the record still uses a dot.
// The test is skipped on machines without that locale.
TEST_F(RaVezSingleAdViewTest, TouchRecordsIgnoreTheProcessLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    const std::string record = RaVezSingleAdView::touchRecord(false, CGPointMake(57.3, 23.6), 1.5);
    // The previous locale is restored before the check runs, so the German locale never outlives
    // this test.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(record, "0,57,24,1.500000");
}

} // namespace
