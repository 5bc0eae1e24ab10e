#include "DesktopHostedTest.h"

#include "ads/landing/RaVezBrowserController.h"
#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezCanvasWebView.h"
#include "ads/landing/RaVezSearchViewController.h"
#include "platform/host/CallConfirmationAlert.h"
#include "platform/web/ScriptedWebPage.h"
#include "platform/web/UserActivation.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Whatever a landing page does, the desktop's Escape key gives the soundboard back: through the
// page's own way out, after any alert over it has been answered with its Cancel button.
class EscapeKeyLandingTest : public DesktopHostedTest {
protected:
    // The ad's landing page, once it is on screen.
    template <typename Page> std::shared_ptr<Page> openLandingPageOf(const std::string& adId) {
        queueAd(adId);
        if (!launchAndWaitForFirstAd())
            return nullptr;
        drawScreen();
        time.advance(1.5);
        tapAd();
        std::shared_ptr<Page> page;
        advanceUntil([&] { return (page = landingPage<Page>()) != nullptr; });
        return page;
    }
    void pressEscape() { hostScene->keyDown("escape"); }
    // The landing page has gone, and the soundboard has the screen and answers its keys.
    void expectSoundboardBack() {
        ASSERT_TRUE(advanceUntil([&] {
            return !RaVezModalViewController::onScreenLandingPage() && shownWindows().size() == 1;
        })) << "the page gives the screen back";
        EXPECT_EQ(keyWindow(), appWindow());
        EXPECT_EQ(shownWindows(), std::vector<std::shared_ptr<UIWindow>>{appWindow()});
        EXPECT_FALSE(shownAdView()->isHidden());
        EXPECT_TRUE(soundKeyPlays("2"));
    }
    // The canvas page, loaded and handed its data, and the scripted page behind it.
    std::shared_ptr<RaVezCanvasController> openCanvasWithData() {
        auto canvas = openLandingPageOf<RaVezCanvasController>("drum-studio");
        if (!canvas || !advanceUntil([&] { return !canvas->canvas()->initialLoad(); }))
            return nullptr;
        return canvas;
    }
    void tapCanvas(const RaVezCanvasController& canvas) {
        const auto& view = canvas.canvas();
        CGRect frame = view->convertRectToView(view->bounds(), nullptr);
        tapAt(view->window()->convertPointToScreen(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame))));
    }
};

TEST_F(EscapeKeyLandingTest, TheBrowserLeavesAsDoneMakesIt) {
    auto browser = openLandingPageOf<RaVezBrowserController>("horn-pro");
    ASSERT_TRUE(browser);
    ASSERT_TRUE(advanceUntil([&] { return browser->webView() && !browser->webView()->isLoading(); }));
    std::weak_ptr<UIWebView> webView = browser->webView();

    pressEscape();
    EXPECT_EQ(browser->webView(), nullptr) << "cut off from its page at once";
    expectSoundboardBack();
    EXPECT_FALSE(webView.expired()) << "the web view is kept a while, as after Done";
    time.advance(RaVezBrowserController::webViewReleaseDelay);
    EXPECT_TRUE(webView.expired()) << "and let go after the delay";
}

// The canvas page navigates elsewhere; that page's close command is rightly refused, and the
// backdrop around it takes no taps.
TEST_F(EscapeKeyLandingTest, ACanvasThatWanderedOffLeavesOnEscape) {
    engine->addPage(canvasPage(), {.title = "Canvas",
                                   .scriptResults = {{"typeof(ravez)", "object"}},
                                   .links = {{"away", "http://elsewhere.test/"}}});
    engine->addPage("http://elsewhere.test/",
                    {.title = "Elsewhere", .navigateOnLoad = {"ravez://closecanvas"}});
    auto canvas = openCanvasWithData();
    ASSERT_TRUE(canvas);
    auto page = ScriptedWebPage::of(*canvas->canvas());
    ASSERT_TRUE(page);
    page->clickLink("away");
    ASSERT_TRUE(advanceUntil([&] { return page->historyURLs().back() == "http://elsewhere.test/"; }));
    time.advance(2);
    tapAt(CGPointMake(160, 40));
    time.advance(2);
    drawScreen();
    ASSERT_EQ(landingPage<RaVezCanvasController>(), canvas) << "nothing but Escape closes it now";

    pressEscape();
    expectSoundboardBack();
    EXPECT_EQ(canvas->phase(), RaVezModalViewController::Phase::CleanedUp);
    EXPECT_TRUE(opened().empty());
}

TEST_F(EscapeKeyLandingTest, ACanvasThatNeverLoadsLeavesOnEscape) {
    engine->addPage(canvasPage(), {.neverAnswers = true});
    auto canvas = openLandingPageOf<RaVezCanvasController>("drum-studio");
    ASSERT_TRUE(canvas);
    time.advance(5);
    drawScreen();
    ASSERT_TRUE(canvas->canvas()->initialLoad()) << "still loading";

    pressEscape();
    expectSoundboardBack();
}

// The search bar is being edited (the keyboard is up), yet Escape is the page's Cancel.
TEST_F(EscapeKeyLandingTest, TheSearchPageLeavesOnEscapeWhileTyping) {
    auto search = openLandingPageOf<RaVezSearchViewController>("sound-search");
    ASSERT_TRUE(search);
    hostScene->insertText("dr");
    ASSERT_TRUE(UIApplication::sharedApplication()->firstResponder());

    pressEscape();
    expectSoundboardBack();
    EXPECT_TRUE(records("click").empty()) << "leaving is no search";
}

// A canvas asks for a call as the user taps it; the desktop's question comes up over it. The
// first Escape is the question's Cancel, the second the canvas's way out.
TEST_F(EscapeKeyLandingTest, AnAlertTakesEscapeBeforeThePageUnderIt) {
    auto canvas = openCanvasWithData();
    ASSERT_TRUE(canvas);
    tapCanvas(*canvas);
    ScriptedWebPage::of(*canvas->canvas())->navigateFromScript("ravez://launch?url=tel%3A5551234");
    ASSERT_TRUE(advanceUntil([] { return CallConfirmationAlert::visibleConfirmation() != nullptr; }));

    testing::internal::CaptureStdout();
    pressEscape();
    const bool answered = advanceUntil([] { return UIAlertView::visibleAlerts().empty(); });
    time.advance(1);
    drawScreen();
    const std::string handedOver = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(answered) << "Escape answers the question";
    EXPECT_EQ(handedOver.find("tel:"), std::string::npos) << "with Cancel: no call";
    EXPECT_EQ(landingPage<RaVezCanvasController>(), canvas);
    EXPECT_EQ(keyWindow(), canvas->modalWindow());

    pressEscape();
    expectSoundboardBack();
}

// A canvas that asks for calls by itself, over and over as from a timer, puts up no question; a
// tap on it lets one question up, and Escape answers it.
TEST_F(EscapeKeyLandingTest, ACanvasThatCallsByItselfPutsUpNoQuestion) {
    auto canvas = openCanvasWithData();
    ASSERT_TRUE(canvas);
    auto page = ScriptedWebPage::of(*canvas->canvas());
    auto askForCalls = [&] {
        for (int i = 0; i < 60; ++i) {
            page->navigateFromScript("ravez://launch?url=tel%3A5551234");
            time.advance(0.1);
        }
        drawScreen();
    };
    time.advance(UserActivation::lifetime);
    askForCalls();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    tapCanvas(*canvas);
    askForCalls();
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    pressEscape();
    ASSERT_TRUE(advanceUntil([] { return UIAlertView::visibleAlerts().empty(); }));
    askForCalls();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    pressEscape();
    expectSoundboardBack();
}

} // namespace
