/*
 * Drives RaVezCanvasController through the shared CanvasTest fixture on virtual time. present()
 * puts the canvas up, time.advance() runs its entry, page loads and exit, and the scripted engine
 * and page record what was requested and which scripts ran. The tests check where the canvas and
 * its loading spinner sit, and that the content host's canvas page is loaded rather than the ad's
 * address. They check that the ad's address and title reach the page only through the callback
 * script, after a typeof(ravez) probe. Later tests cover how the first load decides between
 * staying and closing, and that the controller outlives its creator until the page closes it.
 */
#include "CanvasTestSupport.h"

#include "platform/animation/CALayer.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/UIColor.h"
#include "platform/net/NSURLConnection.h"
#include "platform/uikit/UIActivityIndicatorView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using RaVezCanvasControllerTest = CanvasTest;

TEST_F(RaVezCanvasControllerTest, PresentsTheCanvasPageAndHandsItTheAdsData) {
    describeCanvasPage({.loadDelay = 2});
    present("http://ads.test/click/drum-studio?id=7", "Drum Studio");
    auto canvas = controller->canvas();
    ASSERT_TRUE(canvas);

    // Centred in the application frame (0, 20, 320, 460), inside the page's own window.
    EXPECT_EQ(canvas->frame(), CGRectMake(0, 82.5, 320, 295));
    EXPECT_EQ(canvas->superview(), controller->view());
    EXPECT_EQ(controller->transitionAnimation(), RaVezModalViewController::TransitionBackgroundExpand);
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
    // The given address gains the #sdk fragment before it is stored, which is why it differs from
    // the one passed to present.
    EXPECT_EQ(canvas->canvasUrl()->absoluteString(), "http://ads.test/click/drum-studio?id=7#sdk");
    EXPECT_EQ(canvas->canvasTitle(), "Drum Studio");
    EXPECT_TRUE(canvas->initialLoad());

    // The content host's canvas page is loaded, never the ad's own address.
    time.advance(0);
    EXPECT_EQ(engine->requestedURLs(), std::vector<std::string>{canvasPageURL()});
    auto request = canvas->request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->URL()->absoluteString(), canvasPageURL());
    EXPECT_EQ(request->cachePolicy(), NSURLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    // The 600-second timeout is what FirstLoadFailureAfterEntry waits out before the canvas gives
    // up on a page that never answers.
    EXPECT_EQ(request->timeoutInterval(), 600);

    auto spinner = std::dynamic_pointer_cast<UIActivityIndicatorView>(canvas->viewWithTag(1));
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->superview(), canvas);
    // Centred in the canvas bounds: (320 - 20) / 2 = 150 across and (295 - 20) / 2 = 137.5 down.
    EXPECT_EQ(spinner->frame(), CGRectMake(150, 137.5, 20, 20));
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), UIActivityIndicatorViewStyleGray);
    EXPECT_TRUE(spinner->isAnimating());

    time.advance(entryDuration);
    EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), controller);
    // Nothing is evaluated while the 2-second load delay is still running, even though the canvas
    // is already on screen.
    EXPECT_TRUE(page()->evaluatedScripts().empty());

    // Finishing the first load removes the spinner and ends initialLoad. It then runs the probe
    // first and the callback carrying the ad's address and title second.
    time.advance(2);
    EXPECT_FALSE(spinner->superview());
    EXPECT_FALSE(canvas->initialLoad());
    ASSERT_EQ(page()->evaluatedScripts().size(), 2u);
    EXPECT_EQ(page()->evaluatedScripts()[0], "typeof(ravez)");
    auto arguments = ScriptCallReader::cbArguments(page()->evaluatedScripts()[1]);
    ASSERT_TRUE(arguments) << page()->evaluatedScripts()[1];
    EXPECT_EQ(arguments->first, "http://ads.test/click/drum-studio?id=7#sdk");
    EXPECT_EQ(arguments->second, "Drum Studio");

    // Presenting again changes nothing.
    controller->presentCanvasFromView(adView, NSURL::URLWithString("http://ads.test/other"), "Other",
                                      publisher);
    EXPECT_EQ(controller->canvas(), canvas);
    EXPECT_EQ(publisher->willPresentFullScreenModalCount, 1);
}

TEST_F(RaVezCanvasControllerTest, HostileAdTextsReachThePageAsValues) {
    // Quotes, backslashes, a closing script tag and line breaks in the texts must arrive unchanged
    // as the two arguments, never as code.
    const std::string url = "http://ads.test/o'clock?q=');alert(1);//";
    const std::string title = "Tony's \\\"Pizza\"</script>\xE2\x80\xA8\n'); ravez.x('";
    present(url, title);
    time.advance(entryDuration);
    ASSERT_EQ(page()->evaluatedScripts().size(), 2u);
    auto arguments = ScriptCallReader::cbArguments(page()->evaluatedScripts()[1]);
    ASSERT_TRUE(arguments) << page()->evaluatedScripts()[1];
    EXPECT_EQ(arguments->first, url + "#sdk");
    EXPECT_EQ(arguments->second, title);
}

TEST_F(RaVezCanvasControllerTest, AbsentTitleReachesThePageEmpty) {
    // A missing title is passed to the page as an empty string rather than leaving the argument
    // out.
    present(adURL, std::nullopt);
    time.advance(entryDuration);
    ASSERT_EQ(page()->evaluatedScripts().size(), 2u);
    auto arguments = ScriptCallReader::cbArguments(page()->evaluatedScripts()[1]);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->second, "");
}

TEST_F(RaVezCanvasControllerTest, BackdropDarkensOnceOnScreen) {
    present();
    auto background = controller->background();
    ASSERT_TRUE(background);
    // Half a second into the entry, the backdrop colour is set with alpha 0.9.
    time.advance(0.5);
    EXPECT_NEAR(background->backgroundColor()->alpha(), 0.9, 1e-6);

    time.advance(entryDuration - 0.5);
    ASSERT_EQ(controller->phase(), RaVezModalViewController::Phase::OnScreen);
    // Once on screen the model alpha is already 1.0, while the layer's presentation still animates
    // from 0.9 towards it.
    EXPECT_NEAR(background->backgroundColor()->alpha(), 1.0, 1e-6);
    auto shownAlpha = [&] {
        return background->layer()->presentationPropertiesAtTime(time.now()).backgroundColor->alpha();
    };
    time.advance(0.25);
    EXPECT_GT(shownAlpha(), 0.9 + 1e-3);
    EXPECT_LT(shownAlpha(), 1.0 - 1e-3);
    // One frame past half a second after arriving on screen, the animation has ended at full
    // alpha.
    time.advance(0.25 + 1.0 / 60);
    EXPECT_NEAR(shownAlpha(), 1.0, 1e-6);
}

// Built directly, without the fixture's presentation, since the rotation answer depends on nothing
// presented.
TEST_F(RaVezCanvasControllerTest, TurnsOnlyToPortrait) {
    RaVezCanvasController canvas;
    EXPECT_TRUE(canvas.shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
    for (auto other : {UIInterfaceOrientationPortraitUpsideDown, UIInterfaceOrientationLandscapeLeft,
                       UIInterfaceOrientationLandscapeRight})
        EXPECT_FALSE(canvas.shouldAutorotateToInterfaceOrientation(other)) << other;
}

// ---- Initial-load rules

TEST_F(RaVezCanvasControllerTest, FirstPageThatIsNotTheCanvasCloses) {
    // The probe answers undefined, so the first finished page is taken to be something other than
    // the canvas.
    describeCanvasPage({.loadDelay = 2, .scriptResults = {{"typeof(ravez)", "undefined"}}});
    present();
    time.advance(entryDuration);
    EXPECT_EQ(controller->phase(), RaVezModalViewController::Phase::OnScreen);
    time.advance(2);
    EXPECT_TRUE(closing());
    // Only the probe runs, and the callback is never sent to a page that failed it. The spinner is
    // removed all the same.
    EXPECT_EQ(page()->evaluatedScripts(), std::vector<std::string>{"typeof(ravez)"});
    EXPECT_FALSE(controller->canvas()->viewWithTag(1));
    time.advance(2);
    expectScreenGivenBack();
}

// A first load that fails while the canvas is still coming on screen: the entry completes, then
// the canvas leaves by the normal exit.
TEST_F(RaVezCanvasControllerTest, FirstLoadFailureDuringEntry) {
    struct Case {
        const char* name;
        ScriptedPage page;
    };
    const Case cases[] = {
        {"cannot connect", {.failWithCode = NSURLErrorCannotConnectToHost}},
        {"not the canvas", {.scriptResults = {{"typeof(ravez)", "undefined"}}}},
        {"late in the fade-in", {.loadDelay = 0.7, .failWithCode = NSURLErrorCannotFindHost}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh application, key window and publisher, so the dismissal
        // count begins at zero.
        UIApplication::resetSharedApplication();
        appWindow->makeKeyAndVisible();
        publisher = std::make_shared<TestPublisher>();
        describeCanvasPage(c.page);
        present();
        // By 0.75 seconds even the failure at 0.7 seconds has arrived, yet the canvas stays until
        // its entry is over.
        time.advance(0.75);
        EXPECT_FALSE(closing());
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 0);

        time.advance(entryDuration - 0.75);
        EXPECT_TRUE(closing());
        EXPECT_EQ(publisher->didDismissFullScreenModalCount, 1);
        // Two more seconds complete the exit and leave the controller CleanedUp.
        time.advance(2);
        EXPECT_EQ(controller->phase(), RaVezModalViewController::Phase::CleanedUp);
        expectScreenGivenBack();
    }
}

TEST_F(RaVezCanvasControllerTest, FirstLoadFailureAfterEntry) {
    describeCanvasPage({.neverAnswers = true});
    present();
    // The page never answers, so the request's 600-second timeout is the failure. At 599 seconds
    // the first load is still pending; at 600 the canvas closes.
    time.advance(599);
    EXPECT_EQ(controller->phase(), RaVezModalViewController::Phase::OnScreen);
    EXPECT_TRUE(controller->canvas()->initialLoad());
    time.advance(1);
    EXPECT_TRUE(closing());
    time.advance(2);
    expectScreenGivenBack();
}

TEST_F(RaVezCanvasControllerTest, LaterLoadsAndFailuresChangeNothing) {
    engine->addPage("http://shop.test/plain", {.title = "Plain"});
    engine->addPage("http://shop.test/down", {.failWithCode = NSURLErrorCannotConnectToHost});
    describeCanvasPage({.links = {{"plain", "http://shop.test/plain"}, {"down", "http://shop.test/down"}}});
    presentOnScreen();
    // Only the first load may close the canvas or run scripts. Later pages, failing ones included,
    // are left alone.
    const auto scripts = page()->evaluatedScripts();

    page()->clickLink("plain");
    time.advance(1);
    EXPECT_EQ(shownURL(), "http://shop.test/plain");
    page()->clickLink("down");
    time.advance(1);
    EXPECT_EQ(controller->phase(), RaVezModalViewController::Phase::OnScreen);
    EXPECT_EQ(page()->evaluatedScripts(), scripts);
}

// Whoever made the canvas may let go of it: it stays until the page closes it, then goes.
TEST_F(RaVezCanvasControllerTest, ClosedByThePageAfterItsOwnerLetGo) {
    presentOnScreen();
    // Weak pointers watch both objects once the test drops its own reference.
    std::weak_ptr<RaVezCanvasController> weakController = controller;
    std::weak_ptr<RaVezCanvasWebView> weakCanvas = controller->canvas();
    auto scripted = page();
    controller.reset();
    time.advance(1);
    // Something other than the test keeps the controller alive while it is on screen.
    ASSERT_FALSE(weakController.expired());

    // A close command from the page still works after the owner let go, and the exit then frees
    // both controller and canvas.
    scripted->navigateFromScript("ravez://closecanvas");
    time.advance(2);
    expectScreenGivenBack();
    EXPECT_TRUE(weakController.expired());
    EXPECT_TRUE(weakCanvas.expired());
}
