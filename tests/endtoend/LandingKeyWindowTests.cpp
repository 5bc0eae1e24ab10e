#include "EndToEndSupport.h"

#include "ads/core/RaVezAdNetwork.h"
#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezCanvasWebView.h"
#include "platform/host/CallConfirmationAlert.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/HostKeyResponder.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/web/ScriptedWebEngine.h"
#include "platform/web/ScriptedWebPage.h"
#include "platform/web/WebEngine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The app against adnet as the desktop runs it: a host answers its openURL (and so confirms a
// tel: URL with its own alert before it dials) and sends the keyboard to the key window. Landing
// pages are played by the scripted engine.
class LandingKeyWindowTest : public EndToEndTest {
protected:
    LandingKeyWindowTest() {
        WebEngine::setShared(engine);
        engine->addPage(canvasPage(), {.title = "Canvas", .scriptResults = {{"typeof(ravez)", "object"}}});
        engine->addPage(adnet.url("/landing/horn-pro.html"), {.title = "Clatterbox Pro"});
        hostScene->setKeyHandler([](const std::string& key) { HostKeyResponder::deliverToKeyWindow(key); });
        HeadlessHost::Configuration configuration;
        configuration.scale = 1;
        configuration.outputDirectory = output.path();
        host = std::make_unique<HeadlessHost>(hostScene, std::move(configuration));
    }
    ~LandingKeyWindowTest() override {
        host.reset();
        WebEngine::setShared(nullptr);
    }

    std::string canvasPage() { return "http://" + adnetHost() + RaVezAdNetwork::canvasPagePath; }

    // Moves the clock on, drawing, until the predicate holds (at most 10 s of real time).
    bool advanceUntil(const std::function<bool()>& predicate) {
        return waitFor([&] {
            time.advance(0.1);
            drawScreen();
            return predicate();
        });
    }
    void tapAt(CGPoint point) {
        touch(UITouchPhaseBegan, point);
        time.advance(0.1);
        touch(UITouchPhaseEnded, point);
    }
    void tapAd() { tapAt(onAd(160, 24)); }
    // A key press on the desktop's keyboard, as the host sends it.
    std::size_t voicesAfterKey(const std::string& key) {
        hostScene->keyDown(key);
        return Mixer::shared()->voiceCount();
    }

    std::shared_ptr<UIWindow> appWindow() const { return soundboard()->view()->window(); }
    static std::shared_ptr<UIWindow> keyWindow() { return UIApplication::sharedApplication()->keyWindow(); }
    // The application's windows that are shown.
    static std::vector<std::shared_ptr<UIWindow>> shownWindows() {
        auto windows = UIApplication::sharedApplication()->windows();
        std::erase_if(windows, [](const auto& window) { return window->isHidden(); });
        return windows;
    }
    template <typename Page> static std::shared_ptr<Page> landingPage() {
        return std::dynamic_pointer_cast<Page>(RaVezModalViewController::onScreenLandingPage());
    }

    std::shared_ptr<ScriptedWebEngine> engine = ScriptedWebEngine::create();
    std::shared_ptr<UIApplicationScene> hostScene = std::make_shared<UIApplicationScene>();
    TemporaryDirectory output;
    std::unique_ptr<HeadlessHost> host;
};

// A canvas page asks for a call, and the host's confirmation takes the key window; the page then
// closes itself under the confirmation. Once the confirmation is answered the soundboard has the
// key window again: its keys play, and the next ad's landing page comes and goes as usual.
TEST_F(LandingKeyWindowTest, ACanvasThatAsksForACallAndClosesGivesTheKeyWindowBack) {
    queueAd("drum-studio");
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_EQ(logCount(kReceived), 1);
    drawScreen();
    time.advance(1.5);
    const auto firstAd = adController()->currentlyDisplayedAd();
    tapAd();
    ASSERT_TRUE(waitFor([&] { return records("click").size() == 1; }));

    std::shared_ptr<RaVezCanvasController> canvas;
    ASSERT_TRUE(advanceUntil([&] {
        canvas = landingPage<RaVezCanvasController>();
        return canvas && !canvas->canvas()->initialLoad();
    })) << "the canvas page was handed its data";
    ASSERT_EQ(keyWindow(), canvas->modalWindow());
    auto page = ScriptedWebPage::of(*canvas->canvas());
    ASSERT_TRUE(page);

    page->navigateFromScript("ravez://launch?url=tel%3A5551234");
    ASSERT_TRUE(advanceUntil([] { return !UIAlertView::visibleAlerts().empty(); }));
    auto confirmation =
        std::dynamic_pointer_cast<CallConfirmationAlert>(UIAlertView::visibleAlerts().front());
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title(), "Call 5551234?");
    ASSERT_EQ(keyWindow(), confirmation->window()) << "the confirmation takes the key window";

    page->navigateFromScript("ravez://closecanvas");
    ASSERT_TRUE(advanceUntil([&] { return !RaVezModalViewController::onScreenLandingPage(); }));
    time.advance(2);
    drawScreen();
    EXPECT_FALSE(canvas->modalWindow()) << "the canvas has cleaned up";
    EXPECT_EQ(keyWindow(), confirmation->window()) << "the confirmation keeps the key while it is up";

    auto call = confirmation->screenFrameOfButtonAtIndex(CallConfirmationAlert::callButtonIndex);
    ASSERT_TRUE(call);
    tapAt(CGPointMake(CGRectGetMidX(*call), CGRectGetMidY(*call)));
    ASSERT_TRUE(advanceUntil([] { return UIAlertView::visibleAlerts().empty(); }));
    time.advance(1);
    drawScreen();
    EXPECT_EQ(host->openedURLs(), std::vector<std::string>{"tel:5551234"});
    EXPECT_EQ(keyWindow(), appWindow()) << "the soundboard's window is key again";
    EXPECT_EQ(shownWindows(), std::vector<std::shared_ptr<UIWindow>>{appWindow()});

    // The soundboard's keys reach it: "2" plays the second sound.
    const std::size_t before = Mixer::shared()->voiceCount();
    EXPECT_EQ(voicesAfterKey("2"), before + 1) << "a sound key plays";

    // The next ad, a web click, brought by the host's refresh timer.
    queueAd("horn-pro");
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
    EXPECT_EQ(browser->previousKeyWindow(), appWindow());
    EXPECT_EQ(keyWindow(), browser->modalWindow());

    // Done, at the left end of the navigation bar.
    CGRect bar = browser->topToolbar()->convertRectToView(browser->topToolbar()->bounds(), nullptr);
    tapAt(browser->topToolbar()->window()->convertPointToScreen(
        CGPointMake(bar.origin.x + 30, bar.origin.y + bar.size.height / 2)));
    ASSERT_TRUE(advanceUntil([] { return !RaVezModalViewController::onScreenLandingPage(); }));
    ASSERT_TRUE(advanceUntil([&] { return shownWindows().size() == 1; }));
    EXPECT_EQ(keyWindow(), appWindow());
    EXPECT_EQ(shownWindows(), std::vector<std::shared_ptr<UIWindow>>{appWindow()});
    const std::size_t afterBrowser = Mixer::shared()->voiceCount();
    EXPECT_EQ(voicesAfterKey("3"), afterBrowser + 1) << "the soundboard's keys work after the browser too";
}

} // namespace
