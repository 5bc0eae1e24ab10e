#pragma once

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezController.h"
#include "ads/core/RaVezView.h"
#include "ads/core/RaVezViewInternal.h"
#include "ads/render/RaVezSingleAdView.h"
#include "platform/animation/AnimationEngine.h"
#include "platform/foundation/Debug.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDisplay.h"
#include "platform/uikit/UIWindow.h"
#include "tests/ads/support/AdNetworkFixture.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// An ad view made against the fake ad network and shown in a window, on the manual clock with the
// display tick moving the animations, with the debug channel captured and a fresh application
// (URLs handed to the platform).
class AdViewTest : public ::testing::Test {
protected:
    AdViewTest() {
        UIApplication::resetSharedApplication();
        UIDisplay::shared().attach();
        AnimationEngine::shared().tick(time.now());
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
        wasDebugging_ = Debug::enabled();
        Debug::setEnabled(true);
        previousSink_ = Debug::setSink([this](const std::string& line) { debugLines.push_back(line); });
        network.cacheBrowserIcons();
    }
    // Whatever a test leaves running is run to its end.
    void TearDown() override { time.advance(60); }
    ~AdViewTest() override {
        adView.reset();
        window.reset();
        AdNetworkFixture::drain(0.05);
        UIDisplay::shared().detach();
        Debug::setSink(previousSink_);
        Debug::setEnabled(wasDebugging_);
        UIApplication::resetSharedApplication();
    }

    // The ad view, in the window as its host would put it.
    void requestAd() {
        adView = RaVezView::requestAdWithDelegate(publisher);
        window->addSubview(adView);
    }

    // Requests the first ad and waits until the publisher has heard of it.
    void showFirstAd() {
        requestAd();
        ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return publisher->didReceiveAdCount > 0; }));
    }

    RaVezController& controller() const { return *static_cast<RaVezViewInternal&>(*adView).controller(); }

    // The single-ad view on show: the subview with tag 1.
    std::shared_ptr<RaVezSingleAdView> shownAdView() const {
        for (const auto& subview : adView->subviews()) {
            if (subview->tag() == RaVezController::currentAdViewTag)
                return std::dynamic_pointer_cast<RaVezSingleAdView>(subview);
        }
        return nullptr;
    }

    const std::vector<std::string>& openedURLs() const {
        return UIApplication::sharedApplication()->openedURLs();
    }

    VirtualTime time;
    AdNetworkFixture network;
    std::shared_ptr<TestPublisher> publisher = network.publisher();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<RaVezView> adView;
    std::vector<std::string> debugLines;

private:
    bool wasDebugging_ = false;
    Debug::Sink previousSink_;
};
