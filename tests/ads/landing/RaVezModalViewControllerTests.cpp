/*
 * Tests the landing page that takes over the screen from an ad view, driving it with a simulated
 * clock instead of real time. Each test builds a 320×480 window holding a soundboard with the ad
 * view at its foot, then opens a RecordingPage through commandeerScreenFromAdView. It advances
 * `time` and checks two things: where layers are shown, read from their presentation properties,
 * and which steps the page recorded. RecordingPage logs each animation-stop callback and lifecycle
 * hook with the clock's time before passing it on to the base class. expectStep measures those
 * times from the fixture's `start` or from an earlier step, so a test resets `start` before each
 * new phase.
 */
#include "ads/landing/RaVezModalViewController.h"
#include "platform/animation/CALayer.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/ads/support/TestPublisher.h"
#include "tests/platform/uikit/UIKitTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Frames of the display tick: a step lands on the first tick at or after its due time.
constexpr double tick = 1.0 / 60 + 1e-6;

// One recorded event. animationID and context are whatever the base passed to a stop callback;
// lifecycle hooks leave them empty. `at` is the clock time when the event was noted.
struct Step {
    std::string name;
    std::optional<std::string> animationID;
    std::shared_ptr<NSObject> context;
    double at = 0;
};

// A landing page that notes every step it goes through, with the time it happened.
class RecordingPage : public RaVezModalViewController {
public:
    std::vector<Step> steps;
    // Stays CGRectZero until loadViewWithBounds runs.
    CGRect loadedBounds = CGRectZero;
    // True only if onScreenLandingPage() already pointed at this page when landingPageDidAppear
    // ran.
    bool wasOnScreenWhenAppearing = false;
    // Starts true, so a later false reading shows that the hook ran and that the view had already
    // left every window by then.
    bool viewInWindowWhenDisappearing = true;

    // Names of the steps since `from`.
    std::vector<std::string> names(std::size_t from = 0) const {
        // A `from` past the end yields an empty list. Tests use it to skip the steps a page took
        // while coming on screen.
        std::vector<std::string> result;
        for (std::size_t i = from; i < steps.size(); ++i)
            result.push_back(steps[i].name);
        return result;
    }
    // Returns the first step with that name, or null. The pointer aims into `steps` and is not
    // valid after any later push_back, so callers use it at once.
    const Step* find(const std::string& name) const {
        for (const auto& step : steps)
            if (step.name == name)
                return &step;
        return nullptr;
    }

    // Each override notes first and then calls the base, so a step's time is when the callback
    // arrived. Any step the base triggers from inside the call is listed after it.
    void adStartAnimationDidStop(const std::optional<std::string>& id, bool finished,
                                 const std::shared_ptr<NSObject>& context) override {
        note("adStart", id, context);
        RaVezModalViewController::adStartAnimationDidStop(id, finished, context);
    }
    void fadeInDidStop(const std::optional<std::string>& id, bool finished,
                       const std::shared_ptr<NSObject>& context) override {
        note("fadeIn", id, context);
        RaVezModalViewController::fadeInDidStop(id, finished, context);
    }
    void fadeOutDidStop(const std::optional<std::string>& id, bool finished,
                        const std::shared_ptr<NSObject>& context) override {
        note("fadeOut", id, context);
        RaVezModalViewController::fadeOutDidStop(id, finished, context);
    }
    void adFinishAnimationDidStop(const std::optional<std::string>& id, bool finished,
                                  const std::shared_ptr<NSObject>& context) override {
        note("adFinish", id, context);
        RaVezModalViewController::adFinishAnimationDidStop(id, finished, context);
    }

protected:
    // Records the bounds the base hands over and builds no view of its own. The tests expect the
    // full window less the status bar, (0, 0, 320, 460).
    void loadViewWithBounds(CGRect bounds) override {
        loadedBounds = bounds;
        note("load");
    }
    void landingPageDidAppear() override {
        // Compares raw pointers, so this is true only when the static on-screen page is this very
        // object.
        wasOnScreenWhenAppearing = onScreenLandingPage().get() == this;
        note("appear");
    }
    void landingPageDidDisappear() override {
        // Read at the moment of the hook: null here means the view had already been removed from
        // its window.
        viewInWindowWhenDisappearing = view()->window() != nullptr;
        note("disappear");
    }

private:
    void note(std::string name, std::optional<std::string> id = std::nullopt,
              std::shared_ptr<NSObject> context = nullptr) {
        // The time comes from the same shared clock that the fixture's `time` advances, so step
        // times and `start` can be compared.
        steps.push_back({std::move(name), std::move(id), std::move(context), Clock::shared().now()});
    }
};

// Answers only the one required question.
class MinimalPublisher : public RaVezDelegate {
public:
    // Implements publisherId and nothing else. DelegateMayLackTheNotificationsOrBeGone uses it to
    // show the page copes without the present and dismiss notifications.
    std::string publisherId() override { return "minimal"; }
};

// The soundboard's window: a full-screen window holding the soundboard below the status bar, with
// the ad view at its foot.
class RaVezModalViewControllerTest : public UIKitTest {
protected:
    // The soundboard sits at y = 20 and the ad at y = 412 inside it. That puts the ad at y = 432
    // in window coordinates, which is where the expanding background starts.
    void SetUp() override {
        appWindow = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        soundboard = std::make_shared<UIView>(CGRectMake(0, 20, 320, 460));
        adView = std::make_shared<UIView>(CGRectMake(0, 412, 320, 48));
        adView->setBackgroundColor(UIColor::redColor());
        appWindow->addSubview(soundboard);
        soundboard->addSubview(adView);
        appWindow->makeKeyAndVisible();
        publisher = std::make_shared<TestPublisher>();
    }
    void TearDown() override {
        // No test leaves a page on screen behind it.
        time.advance(5);
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), nullptr);
        UIKitTest::TearDown();
    }

    // Sets `start` just before the call, so a step with no earlier step is timed from the call
    // itself. The delegate is held weakly; the fixture's shared publisher keeps the default one
    // alive.
    std::shared_ptr<RecordingPage> present(int transition, std::weak_ptr<RaVezDelegate> delegate) {
        auto page = std::make_shared<RecordingPage>();
        start = time.now();
        page->commandeerScreenFromAdView(adView, transition, std::move(delegate));
        return page;
    }
    // Converts the fixture's shared_ptr<TestPublisher> to the weak delegate pointer.
    std::shared_ptr<RecordingPage> present(int transition) { return present(transition, publisher); }

    // Where the view is on screen now, in its superview's coordinates.
    CGRect shownFrame(const std::shared_ptr<UIView>& view) const {
        // Position minus size times anchor point gives the origin. For example, with anchor (0.5,
        // 0.5), position (160, 456) and size 320×48, the origin is (0, 432).
        LayerProperties shown = view->layer()->presentationPropertiesAtTime(time.now());
        return CGRectMake(shown.position.x - shown.bounds.size.width * shown.anchorPoint.x,
                          shown.position.y - shown.bounds.size.height * shown.anchorPoint.y,
                          shown.bounds.size.width, shown.bounds.size.height);
    }
    float shownAlpha(const std::shared_ptr<UIView>& view) const {
        // Opacity as rendered now, which can differ from the model value while a fade is running.
        return view->layer()->presentationPropertiesAtTime(time.now()).opacity;
    }
    // The step came `duration` seconds after the earlier step `after` (none: after the call that
    // began the phase under test), give or take a frame of the display tick.
    void expectStep(const RecordingPage& page, const std::string& name, const std::optional<std::string>& id,
                    const std::optional<std::string>& after, double duration) {
        const Step* step = page.find(name);
        // ASSERT stops only this helper, so a missing step still lets the test go on to its other
        // checks.
        ASSERT_NE(step, nullptr) << name;
        EXPECT_EQ(step->animationID, id) << name;
        // With no earlier step given, the time is measured from the start of the current phase.
        double from = start;
        if (after) {
            const Step* earlier = page.find(*after);
            ASSERT_NE(earlier, nullptr) << *after;
            from = earlier->at;
        }
        EXPECT_NEAR(step->at - from, duration, tick) << name;
    }
    // Moves the clock to `offset` seconds after the page's step.
    void advanceAfterStep(const RecordingPage& page, const std::string& name, double offset) {
        const Step* step = page.find(name);
        ASSERT_NE(step, nullptr) << name;
        // Clamped at zero so the clock never runs backwards. If the target time has already
        // passed, nothing happens.
        time.advance(std::max(0.0, step->at + offset - time.now()));
    }
    // The screen is the application's again, with nothing of any page left.
    void expectScreenGivenBack() {
        // Checks four things: the key window, the list of windows, both subview lists, and that
        // the ad view is visible again.
        auto application = UIApplication::sharedApplication();
        EXPECT_EQ(application->keyWindow(), appWindow);
        EXPECT_EQ(application->windows(), std::vector<std::shared_ptr<UIWindow>>{appWindow});
        EXPECT_EQ(appWindow->subviews(), std::vector<std::shared_ptr<UIView>>{soundboard});
        EXPECT_EQ(soundboard->subviews(), std::vector<std::shared_ptr<UIView>>{adView});
        EXPECT_FALSE(adView->isHidden());
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), nullptr);
    }

    std::shared_ptr<UIWindow> appWindow;
    std::shared_ptr<UIView> soundboard;
    std::shared_ptr<UIView> adView;
    std::shared_ptr<TestPublisher> publisher;
    // Start of the phase under test. present() sets it, and tests reset it before calling
    // relinquishScreen.
    double start = 0;
};

// Entry: a panel grows from the ad's spot to fill the area below the status bar over 0.4 s. Then
// the page's window fades in over 0.4 s, and only then does the page count as on screen. Exit runs
// the same two steps in reverse.
TEST_F(RaVezModalViewControllerTest, BackgroundExpandGrowsFadesInThenShrinksBack) {
    auto page = present(RaVezModalViewController::TransitionBackgroundExpand);
    // The publisher is told about the presentation inside the call, before any animation.
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    EXPECT_EQ(page->transitionAnimation(), RaVezModalViewController::TransitionBackgroundExpand);
    EXPECT_EQ(page->previousKeyWindow(), appWindow);
    // The page's content is built in a full-screen window that is not shown yet.
    ASSERT_TRUE(page->modalWindow());
    EXPECT_EQ(page->modalWindow()->frame(), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(page->view()->superview(), page->modalWindow());
    EXPECT_EQ(page->loadedBounds, CGRectMake(0, 0, 320, 460));
    EXPECT_FALSE(page->isKeyWindow());

    auto background = page->background();
    ASSERT_TRUE(background);
    // The panel is added on top of the application's window, not the page's window.
    EXPECT_EQ(appWindow->subviews().back(), background);
    ASSERT_TRUE(background->backgroundColor());
    EXPECT_NEAR(background->backgroundColor()->red(), 0.2, 1e-9);
    EXPECT_NEAR(background->backgroundColor()->alpha(), 0.9, 1e-9);
    // The ad's frame converted into window coordinates: 412 + 20 = 432.
    expectRectNear(shownFrame(background), CGRectMake(0, 432, 320, 48));
    time.advance(0.2);
    // Halfway through, the panel is halfway between start and end. y goes 432 → 20, so 226 at the
    // midpoint; height goes 48 → 460, so 254. This is linear to within half a point.
    expectRectNear(shownFrame(background), CGRectMake(0, 226, 320, 254), 0.5);

    // Adds up to 0.4 s plus one frame from the call, past the end of the expand.
    time.advance(0.2 + tick);
    expectStep(*page, "adStart", "RaVezModalBackgroundExpand", std::nullopt, 0.4);
    expectRectNear(shownFrame(background), CGRectMake(0, 20, 320, 460));
    // The page's window becomes key and visible only once the expand has finished, starting its
    // fade from near zero opacity.
    EXPECT_TRUE(page->isKeyWindow());
    EXPECT_FALSE(page->modalWindow()->isHidden());
    EXPECT_LT(shownAlpha(page->modalWindow()), 0.1);
    advanceAfterStep(*page, "adStart", 0.2);
    EXPECT_NEAR(shownAlpha(page->modalWindow()), 0.5, 0.01);
    // Still not the on-screen page midway through the fade-in.
    EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), nullptr);

    advanceAfterStep(*page, "adStart", 0.4 + tick);
    // The fade-in lasts 0.4 s, and the appear hook follows in the same callback.
    expectStep(*page, "fadeIn", "LandingPageFadeIn", "adStart", 0.4);
    EXPECT_EQ(page->names(), (std::vector<std::string>{"load", "adStart", "fadeIn", "appear"}));
    EXPECT_TRUE(page->wasOnScreenWhenAppearing);
    EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), page);

    time.advance(1);
    start = time.now();
    page->relinquishScreen();
    // The dismiss notification is sent inside relinquishScreen, before any fade-out.
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
    // The panel stands behind the whole page while it fades.
    expectRectNear(shownFrame(background), CGRectMake(0, 20, 320, 460));
    time.advance(0.2);
    EXPECT_NEAR(shownAlpha(page->modalWindow()), 0.5, 0.1);
    // A second request while already leaving sends no second notification.
    page->relinquishScreen(); // already leaving
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);

    time.advance(0.2 + tick);
    // The fade-out takes 0.4 s from the request. The application's window is key again by the time
    // it ends, and the page's view has already left its window in the disappear hook.
    expectStep(*page, "fadeOut", "LandingPageFadeOut", std::nullopt, 0.4);
    EXPECT_FALSE(page->viewInWindowWhenDisappearing);
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), appWindow);
    advanceAfterStep(*page, "fadeOut", 0.2);
    // The shrink retraces the expand: its midpoint is the same (0, 226, 320, 254).
    expectRectNear(shownFrame(background), CGRectMake(0, 226, 320, 254), 0.5);

    advanceAfterStep(*page, "fadeOut", 0.4 + tick);
    // The shrink takes 0.4 s after the fade-out. Its end clears the panel, the window, the
    // previous key window and the ad view reference.
    expectStep(*page, "adFinish", "RaVezModalBackgroundShrink", "fadeOut", 0.4);
    // Index 4 skips the four entry steps: load, adStart, fadeIn and appear.
    EXPECT_EQ(page->names(4), (std::vector<std::string>{"fadeOut", "disappear", "adFinish"}));
    EXPECT_FALSE(page->background());
    EXPECT_FALSE(page->modalWindow());
    EXPECT_FALSE(page->previousKeyWindow());
    EXPECT_FALSE(page->adView());
    expectScreenGivenBack();
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
}

// The ad's picture slides to the top of the screen: into the soundboard when it fills the
// window, else into the window below the status bar however the bar lies.
TEST_F(RaVezModalViewControllerTest, AdMovesToTopBelowTheStatusBar) {
    // adInWindow moves the ad straight into the window, in place of the soundboard. pictureStart
    // is where the screenshot is first shown; pictureTarget is its model frame.
    struct Case {
        const char* name;
        bool statusBarHidden;
        CGRect statusBarFrame;
        bool adInWindow; // the ad is the window's only view
        CGRect adFrame;
        CGRect pictureStart;
        CGRect pictureTarget;
    };
    // In the sideways case the bar is 20×480 and the ad 200 wide. Still, the target is 20 points
    // down and the full 320 wide.
    const Case cases[] = {
        {"soundboard holds the picture", false, CGRectMake(0, 0, 320, 20), false, CGRectMake(0, 412, 320, 48),
         CGRectMake(0, 412, 320, 48), CGRectMake(0, 0, 320, 48)},
        {"status bar hidden", true, CGRectMake(0, 0, 320, 20), true, CGRectMake(0, 400, 320, 48),
         CGRectMake(0, 400, 320, 48), CGRectMake(0, 0, 320, 48)},
        {"status bar visible", false, CGRectMake(0, 0, 320, 20), true, CGRectMake(0, 400, 320, 48),
         CGRectMake(0, 400, 320, 48), CGRectMake(0, 20, 320, 48)},
        {"status bar sideways", false, CGRectMake(0, 0, 20, 480), true, CGRectMake(60, 300, 200, 48),
         CGRectMake(60, 300, 200, 48), CGRectMake(0, 20, 320, 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto application = UIApplication::sharedApplication();
        application->setStatusBarFrame(c.statusBarFrame);
        application->setStatusBarHidden(c.statusBarHidden);
        adView->setFrame(c.adFrame);
        if (c.adInWindow) {
            soundboard->removeFromSuperview();
            appWindow->addSubview(adView);
        }
        // The cast gives both branches of the conditional the same UIView pointer type.
        auto container = c.adInWindow ? std::static_pointer_cast<UIView>(appWindow) : soundboard;

        auto page = present(RaVezModalViewController::TransitionAdMoveToTop);
        EXPECT_EQ(page->transitionAnimation(), RaVezModalViewController::TransitionAdMoveToTop);
        auto picture = page->screenshotOfAd();
        ASSERT_TRUE(picture);
        // The screenshot goes into the ad's own superview while the real ad is hidden. Its image
        // is the ad's size.
        EXPECT_EQ(picture->superview(), container);
        EXPECT_TRUE(adView->isHidden());
        ASSERT_TRUE(picture->image());
        EXPECT_EQ(picture->image()->size(), c.adFrame.size);
        expectRectNear(shownFrame(picture), c.pictureStart);
        // The model frame is already at the target; only the presentation layer is still at the
        // start.
        EXPECT_EQ(picture->frame(), c.pictureTarget);

        // The move time grows with the distance: 0.8 s for the full 480 points. For example,
        // 412/480 × 0.8 ≈ 0.687 s, 400/480 × 0.8 ≈ 0.667 s, and 300/480 × 0.8 = 0.5 s.
        const double move = static_cast<float>(c.pictureStart.origin.y / 480.0 * 0.8);
        time.advance(move / 2);
        const CGRect halfway = shownFrame(picture);
        // Easing in: less than half the way in half the time.
        EXPECT_GT(halfway.origin.y, (c.pictureStart.origin.y + c.pictureTarget.origin.y) / 2);
        time.advance(move / 2 + tick);
        expectStep(*page, "adStart", "RaVezModalAdMoveToTop", std::nullopt, move);
        // The ad view is passed as the context of the move's stop callback. The return move passes
        // none.
        EXPECT_EQ(page->find("adStart")->context, adView);
        advanceAfterStep(*page, "adStart", 0.4 + tick);
        expectStep(*page, "fadeIn", "LandingPageFadeIn", "adStart", 0.4);

        start = time.now();
        page->relinquishScreen();
        // By now the 0.4 s fade-out is over and the picture's return has begun. The next checks
        // are timed from the fadeOut step.
        time.advance(0.4 + tick);
        const CGRect home = c.pictureStart;
        const double back = static_cast<float>(home.origin.y / 480.0 * 0.8);
        advanceAfterStep(*page, "fadeOut", back / 2);
        // Easing out: more than half the way back in half the time.
        EXPECT_GT(shownFrame(picture).origin.y, (home.origin.y + c.pictureTarget.origin.y) / 2);
        advanceAfterStep(*page, "fadeOut", back + tick);
        expectStep(*page, "fadeOut", "LandingPageFadeOut", std::nullopt, 0.4);
        // The return takes as long as the entry move and reuses the move's animation ID.
        expectStep(*page, "adFinish", "RaVezModalAdMoveToTop", "fadeOut", back);
        EXPECT_EQ(page->find("adFinish")->context, nullptr);
        EXPECT_FALSE(page->screenshotOfAd());
        EXPECT_EQ(picture->superview(), nullptr);
        EXPECT_FALSE(adView->isHidden());
        EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), appWindow);
        EXPECT_EQ(UIApplication::sharedApplication()->windows().size(), 1u);

        // Back to the soundboard's own layout for the next case.
        application->setStatusBarHidden(false);
        application->setStatusBarFrame(CGRectMake(0, 0, 320, 20));
        appWindow->addSubview(soundboard);
        soundboard->addSubview(adView);
        adView->setFrame(CGRectMake(0, 412, 320, 48));
    }
}

// With the ad already at y = 0 under a hidden status bar, the move has zero length. The base goes
// straight to the fade-in inside the call, and the adStart step carries the fade-in's ID.
TEST_F(RaVezModalViewControllerTest, AdAlreadyAtTheTopFadesInAtOnce) {
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    soundboard->removeFromSuperview();
    appWindow->addSubview(adView);
    adView->setFrame(CGRectMake(0, 0, 320, 48));

    auto page = present(RaVezModalViewController::TransitionAdMoveToTop);
    EXPECT_EQ(page->transitionAnimation(), RaVezModalViewController::TransitionAdMoveToTop);
    EXPECT_TRUE(page->screenshotOfAd());
    // The fade-in started inside the call.
    expectStep(*page, "adStart", "LandingPageFadeIn", std::nullopt, 0);
    EXPECT_TRUE(page->isKeyWindow());
    time.advance(0.4 + tick);
    expectStep(*page, "fadeIn", "LandingPageFadeIn", "adStart", 0.4);

    page->relinquishScreen();
    time.advance(1);
    // The picture had no way to go back either.
    EXPECT_EQ(page->find("adFinish")->animationID, "RaVezModalAdMoveToTop");
    EXPECT_FALSE(adView->isHidden());
    // The soundboard was removed above, so the window holds only the ad, and expectScreenGivenBack
    // does not apply here.
    EXPECT_EQ(appWindow->subviews(), std::vector<std::shared_ptr<UIView>>{adView});
    // Restored because the status bar state belongs to the shared application.
    UIApplication::sharedApplication()->setStatusBarHidden(false);
}

// Without a transition, or with one that cannot be used, the page's window simply fades in over
// the unchanged screen and out again.
TEST_F(RaVezModalViewControllerTest, OtherTransitionsOnlyFade) {
    // `chosen` is what transitionAnimation() reports. Unknown and negative values are kept as
    // given, while a move to the top over a key window with a second view falls back to
    // TransitionNone.
    struct Case {
        const char* name;
        int requested;
        bool secondViewInKeyWindow;
        int chosen;
    };
    const Case cases[] = {
        {"none", RaVezModalViewController::TransitionNone, false, RaVezModalViewController::TransitionNone},
        {"unknown value", 7, false, 7},
        {"negative value", -1, false, -1},
        {"move to top over a key window of two views", RaVezModalViewController::TransitionAdMoveToTop, true,
         RaVezModalViewController::TransitionNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto extra = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
        if (c.secondViewInKeyWindow)
            appWindow->addSubview(extra);

        auto page = present(c.requested);
        EXPECT_EQ(page->transitionAnimation(), c.chosen);
        EXPECT_FALSE(page->background());
        EXPECT_FALSE(page->screenshotOfAd());
        EXPECT_FALSE(adView->isHidden());
        // With no entry animation, the fade-in starts inside the call, and its start is reported
        // as adStart at time zero.
        expectStep(*page, "adStart", "LandingPageFadeIn", std::nullopt, 0);
        time.advance(0.4 + tick);
        expectStep(*page, "fadeIn", "LandingPageFadeIn", "adStart", 0.4);

        start = time.now();
        page->relinquishScreen();
        time.advance(0.4 + tick);
        expectStep(*page, "fadeOut", "LandingPageFadeOut", std::nullopt, 0.4);
        // With no exit animation, adFinish comes at once after the fade-out, carrying the
        // fade-out's ID.
        expectStep(*page, "adFinish", "LandingPageFadeOut", "fadeOut", 0);
        // Taken out before the check, since expectScreenGivenBack expects the soundboard to be the
        // window's only subview.
        extra->removeFromSuperview();
        expectScreenGivenBack();
    }
    // One shared publisher across all four cases, so each opening and closing is counted once.
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 4);
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 4);
}

// A page opened while another is on screen is a takeover. It sends no new presentation notice and
// skips its transition. It also inherits the first page's previous key window rather than the
// first page's own window.
TEST_F(RaVezModalViewControllerTest, SecondPageTakesOverFromTheFirst) {
    auto first = present(RaVezModalViewController::TransitionBackgroundExpand);
    time.advance(1);
    ASSERT_EQ(RaVezModalViewController::onScreenLandingPage(), first);
    std::weak_ptr<UIWindow> firstWindow = first->modalWindow();

    auto second = present(RaVezModalViewController::TransitionBackgroundExpand);
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    EXPECT_EQ(second->transitionAnimation(), RaVezModalViewController::TransitionNone);
    EXPECT_FALSE(second->background());
    EXPECT_EQ(second->previousKeyWindow(), appWindow);
    EXPECT_TRUE(second->isKeyWindow());
    EXPECT_FALSE(first->isKeyWindow());
    // The first page stays until the second has faded in over it.
    time.advance(0.2);
    // Midway through the second page's fade-in, the first page has taken no further step.
    EXPECT_EQ(first->names().back(), "appear");
    time.advance(0.2 + tick);

    EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), second);
    EXPECT_EQ(first->names(),
              (std::vector<std::string>{"load", "adStart", "fadeIn", "appear", "adFinish", "disappear"}));
    // No animation ID, since it was ended without an exit transition.
    EXPECT_EQ(first->find("adFinish")->animationID, std::nullopt);
    EXPECT_FALSE(first->viewInWindowWhenDisappearing);
    EXPECT_FALSE(first->modalWindow());
    EXPECT_FALSE(first->background());
    // The takeover sends no dismiss notice for the first page; the second page's exit sends the
    // only one.
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 0);
    EXPECT_EQ(appWindow->subviews(), std::vector<std::shared_ptr<UIView>>{soundboard});
    // The first page's window has been released entirely, not just hidden.
    EXPECT_TRUE(firstWindow.expired());
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), second->modalWindow());
    // The first page is gone for good: asking it again does nothing.
    first->relinquishScreen();

    second->relinquishScreen();
    time.advance(1);
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
    expectScreenGivenBack();
}

// A page asked to leave while it is still coming on screen finishes coming on, then leaves by the
// normal way out: the notifications pair up and the application's window is key again.
TEST_F(RaVezModalViewControllerTest, RelinquishedWhileComingOnScreen) {
    // askAfter is seconds after opening, and a negative value means relinquishScreen is called
    // right after present. onScreenAt is when the page would appear. It is 0.4 + 0.4 for the
    // expand, about 0.687 + 0.4 for the move from y = 412, and 0.4 when there is no entry
    // transition.
    struct Case {
        const char* name;
        int transition;
        bool replacesAnotherPage;
        double askAfter;
        double onScreenAt;
    };
    const Case cases[] = {
        {"during the background expand", RaVezModalViewController::TransitionBackgroundExpand, false, 0.1,
         0.8},
        {"during the fade-in", RaVezModalViewController::TransitionBackgroundExpand, false, 0.5, 0.8},
        {"while the ad's picture moves", RaVezModalViewController::TransitionAdMoveToTop, false, 0.1,
         static_cast<float>(412 / 480.0 * 0.8) + 0.4},
        {"while taking over from another page", RaVezModalViewController::TransitionBackgroundExpand, true,
         0.1, 0.4},
        {"inside the call", RaVezModalViewController::TransitionNone, false, -1, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh publisher per case, so the counts below belong to this case only.
        publisher = std::make_shared<TestPublisher>();
        std::shared_ptr<RecordingPage> earlier;
        if (c.replacesAnotherPage) {
            // Opened with no transition so it is fully on screen after a second and the next page
            // takes it over.
            earlier = present(RaVezModalViewController::TransitionNone);
            time.advance(1);
        }
        auto page = present(c.transition);
        if (c.askAfter < 0) {
            page->relinquishScreen();
        } else {
            time.advance(c.askAfter);
            page->relinquishScreen();
        }
        // A request made while still entering is held: no dismiss notice, and the page has not
        // appeared.
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 0);
        EXPECT_EQ(page->find("appear"), nullptr);

        // Once on screen it starts leaving at once.
        time.advance(c.onScreenAt - std::max(c.askAfter, 0.0) + 3 * tick);
        // Appear comes in the same callback as the fade-in, and the dismiss notice follows right
        // after.
        expectStep(*page, "appear", std::nullopt, "fadeIn", 0);
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
        time.advance(2);
        EXPECT_EQ(page->names(), (std::vector<std::string>{"load", "adStart", "fadeIn", "appear", "fadeOut",
                                                           "disappear", "adFinish"}));
        // In the takeover case this single notice covers both pages, since the later page sent
        // none of its own.
        EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
        if (earlier) {
            EXPECT_EQ(earlier->names().back(), "disappear");
        }
        expectScreenGivenBack();
    }
}

// An alert that comes up over a page takes the key window, but it is no newer landing page: the
// page asked to leave under it leaves the normal way, and once both have gone the application's
// window is key again, whichever went first. The next page then opens and closes as usual.
TEST_F(RaVezModalViewControllerTest, AnAlertOverThePageIsNoNewerPage) {
    struct Case {
        const char* name;
        // A negative value means the alert is answered that many seconds before the request.
        // Otherwise it is answered that long after.
        double alertAnsweredAfter; // seconds after the page was asked to leave
    };
    const Case cases[] = {
        {"answered before the page is asked to leave", -0.5},
        {"answered while the page fades out", 0.1},
        {"answered while the panel shrinks back", 0.6},
        {"answered once the page has gone", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publisher = std::make_shared<TestPublisher>();
        auto application = UIApplication::sharedApplication();
        auto page = present(RaVezModalViewController::TransitionBackgroundExpand);
        time.advance(1);
        ASSERT_EQ(RaVezModalViewController::onScreenLandingPage(), page);
        auto alert = std::make_shared<UIAlertView>("Call 555?", std::nullopt,
                                                   std::weak_ptr<UIAlertViewDelegate>(), "Cancel");
        alert->show();
        time.advance(0.5);
        // After half a second the alert's window is key instead of the page's window.
        ASSERT_EQ(application->keyWindow(), alert->window());

        double elapsed = 0;
        // Advances from the request to `at` before answering. `elapsed` starts at zero, the moment
        // of the request.
        auto answerAt = [&](double at) {
            time.advance(at - elapsed);
            elapsed = at;
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), true);
        };
        if (c.alertAnsweredAfter < 0) {
            // For -0.5, the alert is answered and then 0.5 s pass before relinquishScreen is
            // called.
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), true);
            time.advance(-c.alertAnsweredAfter);
        }
        page->relinquishScreen();
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1) << "the page leaves the normal way";
        if (c.alertAnsweredAfter >= 0)
            answerAt(c.alertAnsweredAfter);
        time.advance(2);
        EXPECT_EQ(page->names(3), (std::vector<std::string>{"appear", "fadeOut", "disappear", "adFinish"}));
        // The alert does not count as a takeover, so the page still leaves with its own shrink.
        EXPECT_EQ(page->find("adFinish")->animationID, "RaVezModalBackgroundShrink");
        expectScreenGivenBack();

        auto next = present(RaVezModalViewController::TransitionAdMoveToTop);
        EXPECT_EQ(next->transitionAnimation(), RaVezModalViewController::TransitionAdMoveToTop);
        // The previous key window is the application's window, not the alert's or the last page's.
        EXPECT_EQ(next->previousKeyWindow(), appWindow);
        time.advance(2);
        ASSERT_EQ(RaVezModalViewController::onScreenLandingPage(), next);
        next->relinquishScreen();
        time.advance(2);
        expectScreenGivenBack();
        EXPECT_EQ(publisher->willPresentFullScreenModalCount, 2);
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 2);
    }
}

// A page may be taken over while it is still coming on screen: the newer page keeps the key from
// the moment it takes over, the earlier one never comes forward and leaves without a word once
// the newer one has faded in, and the notifications pair up.
TEST_F(RaVezModalViewControllerTest, ANewPageWhileAnotherIsStillEntering) {
    struct Case {
        const char* name;
        int firstTransition;
        // Seconds after the first page opened. firstAppears says whether that is late enough for
        // the first page to have appeared before the takeover.
        double secondAfter;
        bool firstAppears;
    };
    const Case cases[] = {
        {"during the background expand", RaVezModalViewController::TransitionBackgroundExpand, 0.1, false},
        {"while the ad's picture moves", RaVezModalViewController::TransitionAdMoveToTop, 0.1, false},
        {"during the fade-in", RaVezModalViewController::TransitionBackgroundExpand, 0.6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publisher = std::make_shared<TestPublisher>();
        auto application = UIApplication::sharedApplication();
        auto first = present(c.firstTransition);
        time.advance(c.secondAfter);
        // Checks that the first page has not yet become the on-screen page when the second opens.
        ASSERT_NE(RaVezModalViewController::onScreenLandingPage(), first);

        auto second = present(RaVezModalViewController::TransitionBackgroundExpand);
        EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
        EXPECT_EQ(second->transitionAnimation(), RaVezModalViewController::TransitionNone);
        EXPECT_EQ(second->previousKeyWindow(), appWindow);
        // 120 frames, about two seconds, checked frame by frame so that any moment the first page
        // takes the key back would fail.
        for (int frame = 0; frame < 120; ++frame) {
            EXPECT_EQ(application->keyWindow(), second->modalWindow()) << "frame " << frame;
            time.advance(tick);
        }
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), second);
        // Only the 0.6 s case is past the 0.4 s expand, so only there had the first page begun its
        // fade-in.
        EXPECT_EQ(first->find("appear") != nullptr, c.firstAppears);
        EXPECT_EQ(first->phase(), RaVezModalViewController::Phase::CleanedUp);
        ASSERT_NE(first->find("disappear"), nullptr);
        EXPECT_EQ(first->find("adFinish")->animationID, std::nullopt) << "no exit transition";
        EXPECT_EQ(first->find("fadeOut"), nullptr);
        EXPECT_FALSE(first->modalWindow());
        EXPECT_FALSE(first->background());
        EXPECT_FALSE(first->screenshotOfAd());
        EXPECT_FALSE(adView->isHidden());
        // Only the application's window and the second page's window remain.
        EXPECT_EQ(application->windows(),
                  (std::vector<std::shared_ptr<UIWindow>>{appWindow, second->modalWindow()}));
        // No dismiss notice for the first page; the second page's exit later sends the only one.
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 0);

        second->relinquishScreen();
        time.advance(2);
        expectScreenGivenBack();
        EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
    }
}

// A page may open while another is still giving the screen back: that one has told the publisher
// already, so the new page is a presentation of its own; it keeps the key once it has it, and
// the application's window comes back when it closes.
TEST_F(RaVezModalViewControllerTest, ANewPageWhileAnotherIsLeaving) {
    struct Case {
        const char* name;
        int firstTransition;
        // The first page was asked to leave this many seconds before the second opens. 0.1 s is in
        // the fade-out, 0.6 s is in the shrink, and for the move 0.6 s is in the return, which
        // lasts until about 1.087 s.
        double secondAfter;
    };
    const Case cases[] = {
        {"during the fade-out", RaVezModalViewController::TransitionBackgroundExpand, 0.1},
        {"while the panel shrinks back", RaVezModalViewController::TransitionBackgroundExpand, 0.6},
        {"while the ad's picture moves back", RaVezModalViewController::TransitionAdMoveToTop, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publisher = std::make_shared<TestPublisher>();
        auto application = UIApplication::sharedApplication();
        auto first = present(c.firstTransition);
        time.advance(2);
        ASSERT_EQ(RaVezModalViewController::onScreenLandingPage(), first);
        first->relinquishScreen();
        time.advance(c.secondAfter);
        // Asserts that the first page is still leaving when the second opens.
        ASSERT_EQ(first->find("adFinish"), nullptr) << "still leaving";

        auto second = present(RaVezModalViewController::TransitionBackgroundExpand);
        // The first page has already sent its dismiss notice, so the second counts as a new
        // presentation.
        EXPECT_EQ(publisher->willPresentFullScreenModalCount, 2);
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
        EXPECT_EQ(second->transitionAnimation(), RaVezModalViewController::TransitionNone);
        // The second page records the application's window, not the leaving page's window, as the
        // one to give the key back to.
        EXPECT_EQ(second->previousKeyWindow(), appWindow);
        for (int frame = 0; frame < 120; ++frame) {
            EXPECT_EQ(application->keyWindow(), second->modalWindow()) << "frame " << frame;
            time.advance(tick);
        }
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), second);
        // The leaving page still runs to its final step while the second is on screen.
        EXPECT_EQ(first->names().back(), "adFinish");
        EXPECT_FALSE(first->modalWindow());
        EXPECT_FALSE(adView->isHidden());
        EXPECT_EQ(application->windows(),
                  (std::vector<std::shared_ptr<UIWindow>>{appWindow, second->modalWindow()}));

        second->relinquishScreen();
        time.advance(2);
        expectScreenGivenBack();
        EXPECT_EQ(publisher->willPresentFullScreenModalCount, 2);
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 2);
    }
}

// First with a delegate that answers only publisherId, then with one released right after opening.
// Both pages still enter, leave and give the screen back.
TEST_F(RaVezModalViewControllerTest, DelegateMayLackTheNotificationsOrBeGone) {
    auto minimal = std::make_shared<MinimalPublisher>();
    auto page = present(RaVezModalViewController::TransitionBackgroundExpand, minimal);
    time.advance(1);
    page->relinquishScreen();
    time.advance(1);
    expectScreenGivenBack();

    auto gone = std::make_shared<TestPublisher>();
    page = present(RaVezModalViewController::TransitionAdMoveToTop, gone);
    // Drops the only strong reference, so the page's weak delegate expires mid-entry.
    gone.reset();
    time.advance(2);
    ASSERT_EQ(RaVezModalViewController::onScreenLandingPage(), page);
    page->relinquishScreen();
    time.advance(2);
    expectScreenGivenBack();
}

// Whoever opened the page may let go of it at once: it lives until its final clean-up.
TEST_F(RaVezModalViewControllerTest, PageLivesUntilItsCleanUp) {
    // Only a weak pointer is kept, so the page stays alive through its own references while on
    // screen.
    std::weak_ptr<RecordingPage> weak = present(RaVezModalViewController::TransitionBackgroundExpand);
    time.advance(1);
    auto page = weak.lock();
    ASSERT_TRUE(page);
    EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), page);
    page->relinquishScreen();
    page.reset();
    time.advance(0.5);
    // Half a second after the request the 0.8 s exit is still running, so the page is still held.
    EXPECT_FALSE(weak.expired());
    time.advance(1);
    // Once the shrink has ended and the page has cleaned up, nothing holds it any more.
    EXPECT_TRUE(weak.expired());
    expectScreenGivenBack();

    // A page that never took the screen is freed like any object.
    weak = std::make_shared<RecordingPage>();
    EXPECT_TRUE(weak.expired());
}

TEST_F(RaVezModalViewControllerTest, AcceptsEveryOrientation) {
    // Built but never presented, so the question is answered without any screen being taken.
    auto page = std::make_shared<RecordingPage>();
    for (auto orientation : {UIInterfaceOrientationPortrait, UIInterfaceOrientationPortraitUpsideDown,
                             UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight})
        EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(orientation));
}

} // namespace
