#pragma once

#include "EndToEndSupport.h"

#include "ads/core/RaVezAdNetwork.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/HostKeyResponder.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/web/ScriptedWebEngine.h"
#include "platform/web/WebEngine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The app against adnet as the desktop runs it: a host answers its openURL (and so confirms a
// tel: URL with its own "Call ...?" alert before it dials) and sends the keyboard to the key
// window. Landing pages are played by the scripted engine: adnet's canvas page and the web click
// page of the inventory's "horn-pro".
class DesktopHostedTest : public EndToEndTest {
protected:
    DesktopHostedTest() {
        WebEngine::setShared(engine);
        engine->addPage(canvasPage(), {.title = "Canvas", .scriptResults = {{"typeof(ravez)", "object"}}});
        engine->addPage(adnet.url("/landing/horn-pro.html"), {.title = "Clatterbox Pro"});
        hostScene->setKeyHandler([](const std::string& key) { HostKeyResponder::deliverToKeyWindow(key); });
        HeadlessHost::Configuration configuration;
        configuration.scale = 1;
        configuration.outputDirectory = output.path();
        host = std::make_unique<HeadlessHost>(hostScene, std::move(configuration));
    }
    ~DesktopHostedTest() override {
        host.reset();
        WebEngine::setShared(nullptr);
    }

    std::string canvasPage() { return "http://" + adnetHost() + RaVezAdNetwork::canvasPagePath; }

    // Moves the clock on, drawing, until the predicate holds (at most 10 s of real time). For
    // animations and scripted pages; what waits on the network waits with waitFor.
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
    void tapButton(const UIAlertView& alert, int index) {
        auto frame = alert.screenFrameOfButtonAtIndex(index);
        ASSERT_TRUE(frame) << "button " << index;
        tapAt(CGPointMake(CGRectGetMidX(*frame), CGRectGetMidY(*frame)));
    }
    // A key pressed on the desktop's keyboard starts a voice in the shared mixer.
    ::testing::AssertionResult soundKeyPlays(const std::string& key) {
        const std::size_t before = Mixer::shared()->voiceCount();
        hostScene->keyDown(key);
        const std::size_t after = Mixer::shared()->voiceCount();
        if (after != before + 1)
            return ::testing::AssertionFailure()
                   << "key " << key << ": " << before << " voices, then " << after;
        return ::testing::AssertionSuccess();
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
    static std::vector<std::string> opened() { return UIApplication::sharedApplication()->openedURLs(); }

    std::shared_ptr<ScriptedWebEngine> engine = ScriptedWebEngine::create();
    std::shared_ptr<UIApplicationScene> hostScene = std::make_shared<UIApplicationScene>();
    TemporaryDirectory output;
    std::unique_ptr<HeadlessHost> host;
};
