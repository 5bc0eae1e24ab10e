#pragma once

#include "tests/adnet/RunningAdnet.h"
#include "tests/app/AppTestSupport.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezController.h"
#include "ads/core/RaVezViewInternal.h"
#include "ads/landing/RaVezBrowserController.h"
#include "ads/render/RaVezOldSchoolSingleAdView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/host/CairoCompositor.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/net/NSURLRequest.h"
#include "platform/web/UIWebView.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The app launched from its real interface files against adnet, both in this process: adnet on a
// free port of 127.0.0.1 serving its own content, the app's two hosts pointed at it, all 22 sounds
// in the bundle, the virtual clock frozen except where a test moves it. Waiting for sockets is done
// on the main run loop with a real-time bound, never by sleeping.
class EndToEndTest : public AppTest {
protected:
    static constexpr const char* kReceived = "RaVez: Did receive ad";
    static constexpr const char* kFailed = "RaVez: Did fail to receive ad";

    EndToEndTest() {
        for (const auto& name : soundResources())
            writeWAV(bundle.path() + "/" + name + ".wav");
        useArguments({});
    }
    void TearDown() override {
        // A landing page keeps itself on screen, for the whole process, until it has given the
        // screen back: the next test starts without one.
        if (auto page = RaVezModalViewController::onScreenLandingPage()) {
            page->relinquishScreen();
            for (int i = 0; i < 50 && RaVezModalViewController::onScreenLandingPage(); ++i) {
                time.advance(0.1);
                drawScreen();
            }
        }
        // The hosts and their ad views go before adnet does.
        AdViewController::releaseKeptHostsForTesting();
        AppTest::TearDown();
    }

    std::string adnetHost() { return "127.0.0.1:" + std::to_string(adnet.server().port()); }

    // The user defaults of the run: adnet as both hosts, then `extra` ("-Key", "value", ...).
    void useArguments(const std::vector<std::string>& extra,
                      std::optional<std::string> adServerHost = std::nullopt) {
        std::vector<std::string> arguments = {"-RaVezAdServerHost", adServerHost.value_or(adnetHost()),
                                              "-RaVezContentHost", adnetHost()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        sandbox.setArguments(std::move(arguments));
        ServiceSandbox::restart();
    }

    // --- adnet ---

    // The next ad reply is that inventory ad ...
    void queueAd(const std::string& id) {
        auto result = adnet.post("/_next?ad=" + id, "");
        ASSERT_TRUE(result && result->status == 200) << id;
    }
    // ... or that status with that body.
    void queueReply(int status, const std::string& body) {
        auto result = adnet.post("/_next?status=" + std::to_string(status), body, "application/json");
        ASSERT_TRUE(result && result->status == 200) << body;
    }
    std::vector<AdRecorder::Record> records(std::string_view kind) {
        return adnet.server().recorder().records(0, kind);
    }
    std::size_t adRequestCount() { return records("ad_request").size(); }
    // The pixels received, as their paths, in order.
    std::vector<std::string> pixelPaths() {
        std::vector<std::string> paths;
        for (const auto& record : records("pixel"))
            paths.push_back(record.path);
        return paths;
    }

    // --- Waiting ---

    static bool waitFor(const std::function<bool()>& predicate) {
        return RunLoop::main().runUntil(predicate, 30.0);
    }
    // Lets the app run with the virtual clock following real time (in steps of at most 0.1 s),
    // drawing as a host would, until the predicate holds (at most 30 s). For what the browser or
    // a server does in real time: virtual time must not run ahead of it, or a time-out would end
    // an exchange that is merely slow on a busy machine.
    bool liveUntil(const std::function<bool()>& predicate) {
        using namespace std::chrono;
        auto last = steady_clock::now();
        return waitFor([&] {
            auto now = steady_clock::now();
            time.advance(std::min(0.1, duration<double>(now - last).count()));
            last = now;
            drawScreen();
            return predicate();
        });
    }
    // Runs the loop a little, so that what should not come would have come.
    static void drain() {
        RunLoop::main().runUntil([] { return false; }, 0.3);
    }
    // Launches the app and waits for the outcome of its first ad.
    ::testing::AssertionResult launchAndWaitForFirstAd() {
        if (auto launched = launch(); !launched)
            return launched;
        if (!waitFor([&] { return logCount(kReceived) + logCount(kFailed) > 0; }))
            return ::testing::AssertionFailure() << "no outcome of the first ad";
        return ::testing::AssertionSuccess();
    }

    // --- The banner ---

    std::shared_ptr<RaVezViewInternal> adView() const {
        auto host = adHost();
        return host ? std::dynamic_pointer_cast<RaVezViewInternal>(host->raVezAd()) : nullptr;
    }
    std::shared_ptr<RaVezController> adController() const {
        auto view = adView();
        return view ? view->controller() : nullptr;
    }
    // The view showing the current ad (tag 1 inside the ad view).
    std::shared_ptr<UIView> shownAdView() const {
        auto view = adView();
        return view ? view->viewWithTag(1) : nullptr;
    }
    // The point of the screen at (x, y) in the ad view.
    CGPoint onAd(CGFloat x, CGFloat y) const {
        auto view = adView();
        CGRect frame = view->convertRectToView(CGRectMake(x, y, 0, 0), nullptr);
        return view->window()->convertPointToScreen(frame.origin);
    }
    static void touch(UITouchPhase phase, CGPoint pointOnScreen) {
        UIApplication::sharedApplication()->sendTouch(phase, pointOnScreen);
    }

    // Draws the whole screen now, as a host would (lays out and displays what needs it first).
    void drawScreen() {
        UIDisplay::shared().tick();
        compositor.render(scene.rootLayers(), time.now());
    }

    // A tap on the sound button starts a voice in the shared mixer: the app still answers.
    ::testing::AssertionResult soundButtonPlays(int number) {
        std::size_t before = Mixer::shared()->voiceCount();
        tap(number);
        std::size_t after = Mixer::shared()->voiceCount();
        if (after != before + 1)
            return ::testing::AssertionFailure()
                   << "button " << number << ": " << before << " voices, then " << after;
        return ::testing::AssertionSuccess();
    }

    // --- Landing pages ---

    // Moves the clock on, drawing as a host would, until the embedded browser is on screen (its
    // entry transition over) and its page has loaded; none if it does not come.
    std::shared_ptr<RaVezBrowserController> waitForBrowser() {
        std::shared_ptr<RaVezBrowserController> browser;
        waitFor([&] {
            time.advance(0.1);
            drawScreen();
            browser = std::dynamic_pointer_cast<RaVezBrowserController>(
                RaVezModalViewController::onScreenLandingPage());
            return browser && browser->webView() && !browser->webView()->isLoading();
        });
        return browser;
    }
    // The address of the page the browser shows.
    static std::string browserPage(const RaVezBrowserController& browser) {
        auto request = browser.webView() ? browser.webView()->request() : nullptr;
        return request && request->URL() ? request->URL()->absoluteString() : "";
    }

    RunningAdnet adnet;
    UIApplicationScene scene;
    CairoCompositor compositor{1};
};
