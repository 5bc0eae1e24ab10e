/*
 * Drives a canvas landing page through a call request and its own close while the host's call
 * confirmation holds the key window, then checks that the soundboard's window is key again. The
 * fixture's virtual clock is moved with time.advance, and drawScreen follows each move. waitFor
 * polls for network records, while advanceUntil moves the clock until a condition holds. A second
 * ad, brought by the refresh timer, checks that a normal browser landing still opens and closes
 * with the soundboard as the window it returns to.
 */
#include "DesktopHostedTest.h"

#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezCanvasWebView.h"
#include "platform/host/CallConfirmationAlert.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/web/ScriptedWebPage.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using LandingKeyWindowTest = DesktopHostedTest;

// A canvas page asks for a call, and the host's confirmation takes the key window; the page then
// closes itself under the confirmation. Once the confirmation is answered the soundboard has the
// key window again: its keys play, and the next ad's landing page comes and goes as usual.
TEST_F(LandingKeyWindowTest, ACanvasThatAsksForACallAndClosesGivesTheKeyWindowBack) {
    queueAd("drum-studio");
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_EQ(logCount(kReceived), 1);
    drawScreen();
    time.advance(1.5);
    // Kept so the refresh wait below can tell the next ad from this one.
    const auto firstAd = adController()->currentlyDisplayedAd();
    tapAd();
    ASSERT_TRUE(waitFor([&] { return records("click").size() == 1; }));

    std::shared_ptr<RaVezCanvasController> canvas;
    // A canvas whose initial load is over has been handed the ad's data, so script navigations
    // below reach a live page.
    ASSERT_TRUE(advanceUntil([&] {
        canvas = landingPage<RaVezCanvasController>();
        return canvas && !canvas->canvas()->initialLoad();
    })) << "the canvas page was handed its data";
    ASSERT_EQ(keyWindow(), canvas->modalWindow());
    auto page = ScriptedWebPage::of(*canvas->canvas());
    ASSERT_TRUE(page);

    // The url query is percent-encoded; the decoded number appears in the confirmation's title and
    // in the opened URL.
    page->navigateFromScript("ravez://launch?url=tel%3A5551234");
    ASSERT_TRUE(advanceUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    auto confirmation =
        std::dynamic_pointer_cast<CallConfirmationAlert>(UIAlertView::visibleAlerts().front());
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title(), "Call 5551234?");
    ASSERT_EQ(keyWindow(), confirmation->window()) << "the confirmation takes the key window";

    // The canvas closes while the confirmation is still up, so its window goes away without being
    // key.
    page->navigateFromScript("ravez://closecanvas");
    ASSERT_TRUE(advanceUntil([&] { return !RaVezModalViewController::onScreenLandingPage(); }));
    // The clock moves on so the close finishes before the canvas's window is checked.
    time.advance(2);
    drawScreen();
    EXPECT_FALSE(canvas->modalWindow()) << "the canvas has cleaned up";
    EXPECT_EQ(keyWindow(), confirmation->window()) << "the confirmation keeps the key while it is up";

    // Answering Call hands tel:5551234 to the host and ends the confirmation.
    tapButton(*confirmation, CallConfirmationAlert::callButtonIndex);
    ASSERT_TRUE(advanceUntil([] { return UIAlertView::visibleAlerts().empty(); }));
    time.advance(1);
    drawScreen();
    EXPECT_EQ(host->openedURLs(), std::vector<std::string>{"tel:5551234"});
    EXPECT_EQ(keyWindow(), appWindow()) << "the soundboard's window is key again";
    // Only the app window is shown, so neither the canvas's nor the confirmation's window lingers.
    EXPECT_EQ(shownWindows(), std::vector<std::shared_ptr<UIWindow>>{appWindow()});

    EXPECT_TRUE(soundKeyPlays("2")) << "the soundboard's keys reach it";

    // The next ad, a web click, brought by the host's refresh timer.
    queueAd("horn-pro");
    // Moving one refresh interval fires the refresh timer, which fetches the queued horn-pro ad.
    time.advance(AdViewController::kRefreshInterval);
    ASSERT_TRUE(waitFor([&] {
        auto shown = adController()->currentlyDisplayedAd();
        return shown && shown != firstAd && !adController()->loadingAd();
    }));
    time.advance(1.5);
    drawScreen();
    tapAd();
    ASSERT_TRUE(waitFor([&] { return records("click").size() == 2; }));
    auto browser = waitForBrowser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browserPage(*browser), adnet.url("/landing/horn-pro.html"));
    EXPECT_EQ(browser->transitionAnimation(), RaVezModalViewController::TransitionBackgroundExpand);
    // The browser recorded the soundboard's window, not the confirmation's, as the one key before
    // it.
    EXPECT_EQ(browser->previousKeyWindow(), appWindow());
    EXPECT_EQ(keyWindow(), browser->modalWindow());

    // Done, at the left end of the navigation bar.
    CGRect bar = browser->topToolbar()->convertRectToView(browser->topToolbar()->bounds(), nullptr);
    // Done is tapped 30 points from the bar's left edge at half its height, in screen coordinates;
    // a bar at (0, 20, 320, 44) gives (30, 42) before conversion.
    tapAt(browser->topToolbar()->window()->convertPointToScreen(
        CGPointMake(bar.origin.x + 30, bar.origin.y + bar.size.height / 2)));
    ASSERT_TRUE(advanceUntil([] { return !RaVezModalViewController::onScreenLandingPage(); }));
    // Waits until the browser's window is gone and one window is left.
    ASSERT_TRUE(advanceUntil([&] { return shownWindows().size() == 1; }));
    EXPECT_EQ(keyWindow(), appWindow());
    EXPECT_EQ(shownWindows(), std::vector<std::shared_ptr<UIWindow>>{appWindow()});
    EXPECT_TRUE(soundKeyPlays("3")) << "and after the browser too";
}

} // namespace
