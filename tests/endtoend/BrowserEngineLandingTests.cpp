#include "EndToEndSupport.h"

#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezCanvasWebView.h"
#include "ads/landing/RaVezSearchViewController.h"
#include "platform/animation/CALayer.h"
#include "platform/graphics/CGImage.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/web/BrowserProcess.h"
#include "platform/web/ChromiumWebEngine.h"
#include "platform/web/WebEngine.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The landing pages as they run on the real browser: adnet's own pages load in it, the app reads
// them through scripts, the user's touches reach them, and the canvas page's bridge drives the
// app. The browser answers in real time, so here the virtual clock follows the real one while
// the app waits for it, as a host on the real clock would run it.
class BrowserEngineLandingTest : public EndToEndTest {
protected:
    void SetUp() override {
        if (access(BrowserProcess::defaultExecutable().c_str(), X_OK) != 0)
            GTEST_SKIP() << "no browser at " << BrowserProcess::defaultExecutable();
        auto engine = ChromiumWebEngine::create();
        // The test reads the pages' state through scripts: it waits for their answers as long as
        // a busy machine may need, where the app waits only briefly.
        engine->setScriptWaitBound(10);
        WebEngine::setShared(engine);
    }
    void TearDown() override {
        EndToEndTest::TearDown();
        WebEngine::setShared(nullptr);
    }

    // Moves the virtual clock on, drawing, until the predicate holds: for what needs no browser.
    bool advanceUntil(const std::function<bool()>& predicate) {
        return waitFor([&] {
            time.advance(0.1);
            drawScreen();
            return predicate();
        });
    }

    ::testing::AssertionResult launchAndTap(const std::string& id) {
        queueAd(id);
        if (auto launched = launchAndWaitForFirstAd(); !launched)
            return launched;
        if (logCount(kReceived) != 1)
            return ::testing::AssertionFailure() << "the ad " << id << " was not received";
        drawScreen();
        time.advance(1.5);
        touch(UITouchPhaseBegan, onAd(160, 24));
        time.advance(0.1);
        touch(UITouchPhaseEnded, onAd(160, 24));
        return ::testing::AssertionSuccess();
    }

    template <typename Page> static std::shared_ptr<Page> landingPage() {
        return std::dynamic_pointer_cast<Page>(RaVezModalViewController::onScreenLandingPage());
    }
    static std::string pageAddress(const UIWebView& view) {
        auto request = view.request();
        return request && request->URL() ? request->URL()->absoluteString() : "";
    }
    // The embedded browser on screen with `address` loaded and its title in the navigation bar.
    std::shared_ptr<RaVezBrowserController> waitForBrowserAt(const std::string& address) {
        std::shared_ptr<RaVezBrowserController> browser;
        liveUntil([&] {
            browser = landingPage<RaVezBrowserController>();
            return browser && browser->webView() && !browser->webView()->isLoading() &&
                   pageAddress(*browser->webView()) == address && !browser->topNavItem()->title().empty();
        });
        return browser;
    }

    // A touch at the centre of the page element with that id, through the application as the
    // hosts send touches; the canvas page is laid out at one CSS pixel per point.
    ::testing::AssertionResult touchElement(UIWebView& view, const std::string& id) {
        std::string box = view.stringByEvaluatingJavaScriptFromString(
            "(function () { var r = document.getElementById('" + id +
            "').getBoundingClientRect(); return (r.left + r.width / 2) + ' ' + (r.top + r.height / 2); })()");
        double x = 0, y = 0;
        auto space = box.find(' ');
        if (space == std::string::npos ||
            std::from_chars(box.data(), box.data() + space, x).ec != std::errc() ||
            std::from_chars(box.data() + space + 1, box.data() + box.size(), y).ec != std::errc())
            return ::testing::AssertionFailure() << "no element " << id << ": '" << box << "'";
        CGRect inWindow = view.convertRectToView(CGRectMake(x, y, 0, 0), nullptr);
        CGPoint onScreen = view.window()->convertPointToScreen(inWindow.origin);
        touch(UITouchPhaseBegan, onScreen);
        touch(UITouchPhaseEnded, onScreen);
        return ::testing::AssertionSuccess();
    }

    static std::vector<std::string> opened() { return UIApplication::sharedApplication()->openedURLs(); }
};

// A text ad's web click: adnet's landing page loads in the embedded browser, which shows its
// title and its picture, and Done gives the screen back.
TEST_F(BrowserEngineLandingTest, WebClickShowsTheLandingPageUntilDone) {
    ASSERT_TRUE(launchAndTap("horn-pro"));
    auto browser = waitForBrowserAt(adnet.url("/landing/horn-pro.html"));
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "Clatterbox Pro");
    EXPECT_EQ(browser->topNavItem()->title(), "Clatterbox Pro");
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    // The page's picture fills the web view: white paper with dark text on it. The browser may
    // send a picture of the page before its text is painted (a busy machine makes that likely),
    // so the wait is for a picture that has both.
    std::shared_ptr<CGImage> picture;
    std::size_t white = 0, dark = 0;
    const bool painted = liveUntil([&] {
        picture = std::dynamic_pointer_cast<CGImage>(browser->webView()->layer()->contents());
        if (!picture)
            return false;
        white = dark = 0;
        for (std::size_t y = 0; y < picture->height(); y += 2)
            for (std::size_t x = 0; x < picture->width(); x += 2) {
                std::uint32_t pixel = picture->argbAt(x, y);
                white += pixel == 0xFFFFFFFFu;
                dark += (pixel >> 16 & 0xFF) < 0x60 && (pixel >> 8 & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60;
            }
        return white > picture->width() * picture->height() / 8 && dark > 20;
    });
    ASSERT_TRUE(picture) << "no picture of the page";
    EXPECT_TRUE(painted) << white << " white (the page's background), " << dark << " dark (its text)";
    CGSize size = browser->webView()->bounds().size;
    EXPECT_EQ(picture->width(), static_cast<std::size_t>(size.width));
    EXPECT_EQ(picture->height(), static_cast<std::size_t>(size.height));

    // Done, at the left end of the navigation bar.
    CGRect bar = browser->topToolbar()->convertRectToView(browser->topToolbar()->bounds(), nullptr);
    CGPoint done = browser->topToolbar()->window()->convertPointToScreen(
        CGPointMake(bar.origin.x + 30, bar.origin.y + bar.size.height / 2));
    touch(UITouchPhaseBegan, done);
    touch(UITouchPhaseEnded, done);
    ASSERT_TRUE(advanceUntil([] { return !RaVezModalViewController::onScreenLandingPage(); }));
    EXPECT_TRUE(soundButtonPlays(3)) << "the soundboard answers again";
}

// A canvas ad: adnet's canvas page shows the ad's title and address that it was handed, its
// "Take me there" sends the user on through the bridge, and its close button ends the canvas.
TEST_F(BrowserEngineLandingTest, CanvasPageShowsTheAdsDataAndWorksTheBridge) {
    ASSERT_TRUE(launchAndTap("drum-studio"));
    std::shared_ptr<RaVezCanvasController> canvas;
    ASSERT_TRUE(liveUntil([&] {
        canvas = landingPage<RaVezCanvasController>();
        return canvas && !canvas->canvas()->initialLoad();
    })) << "the canvas page was handed its data";
    auto& view = *canvas->canvas();
    const std::string landing = adnet.url("/landing/drum-studio.html");
    EXPECT_EQ(view.stringByEvaluatingJavaScriptFromString("document.getElementById('title').textContent"),
              "Drum Studio");
    EXPECT_EQ(view.stringByEvaluatingJavaScriptFromString("document.getElementById('address').textContent"),
              landing);
    EXPECT_EQ(view.stringByEvaluatingJavaScriptFromString("document.getElementById('launch').disabled"),
              "false");
    // The entry transition and the darkening are over before the user touches the page.
    ASSERT_TRUE(liveUntil([&] { return view.layer()->contents() != nullptr; }));
    time.advance(1);
    drawScreen();

    ASSERT_TRUE(touchElement(view, "launch"));
    ASSERT_TRUE(liveUntil([&] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{landing});
    EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), canvas) << "the canvas stays";

    ASSERT_TRUE(touchElement(view, "close"));
    ASSERT_TRUE(liveUntil([&] { return !RaVezModalViewController::onScreenLandingPage(); }));
    EXPECT_EQ(opened().size(), 1u);
    EXPECT_TRUE(soundButtonPlays(2)) << "the soundboard answers again";
}

// A search ad: the search page shows the ad's help page under its bar, and a submitted query
// leads, through the click's response, to adnet's results page for that query.
TEST_F(BrowserEngineLandingTest, SearchPageShowsHelpAndLeadsToTheResults) {
    ASSERT_TRUE(launchAndTap("sound-search"));
    std::shared_ptr<RaVezSearchViewController> search;
    ASSERT_TRUE(liveUntil([&] {
        search = landingPage<RaVezSearchViewController>();
        return search && search->webView() && !search->webView()->isLoading() &&
               pageAddress(*search->webView()) == adnet.url("/landing/sound-search-help.html");
    }));
    EXPECT_EQ(search->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "Sound search");

    scene.insertText("drum roll");
    scene.keyDown("return");
    ASSERT_TRUE(waitFor([&] { return !records("click").empty(); }));
    auto browser = waitForBrowserAt(adnet.url("/landing/search?ad=sound-search&query=drum%20roll"));
    ASSERT_TRUE(browser);
    auto& results = *browser->webView();
    EXPECT_EQ(results.stringByEvaluatingJavaScriptFromString("document.querySelector('.query').textContent"),
              "drum roll");
    EXPECT_NE(
        results.stringByEvaluatingJavaScriptFromString("document.querySelectorAll('.results li').length"),
        "0");
    EXPECT_FALSE(landingPage<RaVezSearchViewController>()) << "the results replaced the search page";
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

} // namespace
