#include "CanvasTestSupport.h"

#include "ads/landing/RaVezBrowserController.h"
#include "ads/landing/RaVezITunesURLCleaner.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/web/UserActivation.h"
#include "tests/ads/support/AdNetworkFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Landing pages that ask, by themselves and over and over (as from a timer), to leave for the
// system: a call, a message, mail, the store. What they ask for reaches the system only on the
// user's say-so, once for each touch or key in the page.

namespace {

constexpr int timesAsked = 60;

void tapScreenAt(CGRect screenFrame) {
    CGPoint p = CGPointMake(CGRectGetMidX(screenFrame), CGRectGetMidY(screenFrame));
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
    UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);
}

// A finger on the web view, as before the user follows a link in its page.
void tapWebView(const UIWebView& webView) {
    tapScreenAt(webView.convertRectToView(webView.bounds(), nullptr));
}

std::vector<std::string> opened() {
    return UIApplication::sharedApplication()->openedURLs();
}

// The browser over the soundboard's window, on the scripted engine.
class PageInitiatedBrowserTest : public UIKitTest {
protected:
    static constexpr const char* pushyPage = "http://ads.test/pushy";
    static constexpr const char* storeLink = "http://apps.store.localhost:8470/app/id42?mt=8";

    void SetUp() override {
        WebEngine::setShared(engine);
        appWindow->addSubview(adView);
        appWindow->makeKeyAndVisible();
        engine->addPage(pushyPage, {.title = "Pushy"});
        engine->addPage(storeLink, {.title = "Store"});
    }
    void TearDown() override {
        if (browser)
            browser->dismissModal();
        browser.reset();
        UIKitTest::TearDown();
        WebEngine::setShared(nullptr);
    }

    void presentLoaded(const std::string& url = pushyPage) {
        browser = RaVezBrowserController::create();
        browser->presentBrowserFromView(adView, NSURL::URLWithString(url), publisher);
        time.advance(1.5);
        ASSERT_EQ(RaVezModalViewController::onScreenLandingPage(), browser);
    }
    // The page's own script navigates to `url` again and again.
    void pageAsksRepeatedly(const std::string& url) {
        for (int i = 0; i < timesAsked; ++i) {
            ScriptedWebPage::of(*browser->webView())->navigateFromScript(url);
            time.advance(0.1);
        }
    }

    AdNetworkFixture network;
    std::shared_ptr<ScriptedWebEngine> engine = ScriptedWebEngine::create();
    std::shared_ptr<TestPublisher> publisher = std::make_shared<TestPublisher>();
    std::shared_ptr<UIWindow> appWindow = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UIView> adView = std::make_shared<UIView>(CGRectMake(0, 432, 320, 48));
    std::shared_ptr<RaVezBrowserController> browser;
};

TEST_F(PageInitiatedBrowserTest, WhatThePageAsksForByItselfStaysInsideAndATouchLetsOneGo) {
    struct Case {
        std::string asked;
        std::string handedOver; // what the system gets once the user has touched the page
    };
    const Case cases[] = {
        {"tel:5551234", "tel:5551234"},
        {"sms:555-0147", "sms:555-0147"},
        {"mailto:someone@ads.test", "mailto:someone@ads.test"},
        {"itms://store.test/app/1", "itms://store.test/app/1"},
        {storeLink,
         RaVezITunesURLCleaner::cleanITunesURLWithURL(NSURL::URLWithString(storeLink))->absoluteString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        UIApplication::resetSharedApplication();
        appWindow->makeKeyAndVisible();
        presentLoaded();
        // Long after the click that opened the page, and nobody has touched it.
        time.advance(UserActivation::lifetime);

        pageAsksRepeatedly(c.asked);
        EXPECT_TRUE(opened().empty());
        EXPECT_EQ(browser->cleaner(), nullptr) << "no store link is followed either";
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), browser);

        browser->webView()->loadRequest(NSURLRequest(NSURL::URLWithString(pushyPage)));
        time.advance(UserActivation::lifetime + 1);
        tapWebView(*browser->webView());
        pageAsksRepeatedly(c.asked);
        EXPECT_EQ(opened(), std::vector<std::string>{c.handedOver}) << "the touch lets one go, only one";

        browser->dismissModal();
        time.advance(2);
    }
}

// The click that opened the browser is the user's: its load may still end in the system.
TEST_F(PageInitiatedBrowserTest, TheClickedLoadMayStillRedirectToTheSystem) {
    engine->addPage("http://ads.test/hop", {.redirectTo = "tel:5550000"});
    presentLoaded("http://ads.test/hop");
    EXPECT_EQ(opened(), std::vector<std::string>{"tel:5550000"});
}

using PageInitiatedCanvasTest = CanvasTest;

TEST_F(PageInitiatedCanvasTest, TheBridgeLaunchesOnlyAfterTheUsersTouchOrKeyOnceForEach) {
    presentOnScreen();
    auto canvas = controller->canvas();
    auto askRepeatedly = [&] {
        for (int i = 0; i < timesAsked; ++i) {
            page()->navigateFromScript("ravez://launch?url=tel%3A5551234");
            time.advance(0.1);
        }
    };
    time.advance(UserActivation::lifetime);
    askRepeatedly();
    EXPECT_TRUE(openedURLs().empty());

    tapWebView(*canvas);
    askRepeatedly();
    EXPECT_EQ(openedURLs(), std::vector<std::string>{"tel:5551234"});

    // A key typed into the page is the user's too.
    time.advance(UserActivation::lifetime);
    canvas->insertText("x");
    askRepeatedly();
    EXPECT_EQ(openedURLs(), (std::vector<std::string>{"tel:5551234", "tel:5551234"}));
    EXPECT_FALSE(closing());
}

} // namespace
