#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTime.h"

#include "platform/foundation/NSURL.h"
#include "platform/host/CallConfirmationAlert.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDisplay.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The headless host confirming the app's tel: URLs, on the virtual clock.
class OneCallConfirmationTest : public ::testing::Test {
protected:
    OneCallConfirmationTest() {
        UIApplication::resetSharedApplication();
        window->makeKeyAndVisible();
        HeadlessHost::Configuration configuration;
        configuration.scale = 1;
        configuration.outputDirectory = output.path();
        configuration.virtualClock = true;
        host = std::make_unique<HeadlessHost>(scene, std::move(configuration));
    }
    ~OneCallConfirmationTest() override {
        host.reset();
        UIDisplay::shared().setFrameHandler(nullptr);
        UIDisplay::shared().detach();
        UIApplication::resetSharedApplication();
    }
    bool open(const std::string& url) {
        return UIApplication::sharedApplication()->openURL(NSURL::URLWithString(url));
    }
    void tapButton(const UIAlertView& alert, int index) {
        CGRect frame = *alert.screenFrameOfButtonAtIndex(index);
        CGPoint p = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);
        time.advance(1);
    }
    // What the host said it handed over while `step` ran (the headless host only says so).
    static std::string handedOver(const std::function<void()>& step) {
        testing::internal::CaptureStdout();
        step();
        return testing::internal::GetCapturedStdout();
    }
    static std::vector<std::string> titles() {
        std::vector<std::string> shown;
        for (const auto& alert : UIAlertView::visibleAlerts())
            shown.push_back(alert->title().value_or(""));
        return shown;
    }

    VirtualTime time;
    TemporaryDirectory output;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UIApplicationScene> scene = std::make_shared<UIApplicationScene>();
    std::unique_ptr<HeadlessHost> host;
};

// Calls asked for over and over, as a page's timer would: one question is up at a time, and the
// calls asked for meanwhile are dropped, not queued behind it.
TEST_F(OneCallConfirmationTest, CallsAskedForWhileOneIsConfirmedAreDropped) {
    std::string said = handedOver([&] {
        EXPECT_TRUE(open("tel:555-0100"));
        for (int i = 0; i < 59; ++i)
            EXPECT_FALSE(open("tel:555-0" + std::to_string(101 + i)));
        time.advance(1);
    });
    EXPECT_EQ(titles(), std::vector<std::string>{"Call 555-0100?"});
    EXPECT_EQ(host->openedURLs().size(), 60u) << "each asked for is recorded all the same";

    auto first = CallConfirmationAlert::visibleConfirmation();
    ASSERT_TRUE(first);
    said += handedOver([&] { tapButton(*first, first->cancelButtonIndex()); });
    EXPECT_TRUE(titles().empty()) << "nothing was waiting behind it";

    // Once it has been answered, the next call is asked about again.
    said += handedOver([&] {
        EXPECT_TRUE(open("tel:555-0200"));
        time.advance(1);
    });
    EXPECT_EQ(titles(), std::vector<std::string>{"Call 555-0200?"});
    auto second = CallConfirmationAlert::visibleConfirmation();
    ASSERT_TRUE(second);
    said += handedOver([&] { tapButton(*second, CallConfirmationAlert::callButtonIndex); });
    EXPECT_NE(said.find("tel:555-0200"), std::string::npos);
    EXPECT_EQ(said.find("tel:555-01"), std::string::npos) << "neither the cancelled call nor a dropped one";
}

} // namespace
