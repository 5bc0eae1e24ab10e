#include "HostTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/graphics/ImageComparison.h"

#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/CallConfirmationAlert.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIDisplay.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The app's white screen with a toolbar, run by the headless host on the virtual clock.
class CallConfirmationTest : public ::testing::Test {
protected:
    CallConfirmationTest() {
        UIApplication::resetSharedApplication();
        window->setBackgroundColor(UIColor::whiteColor());
        toolbar->setItems(
            {std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemRefresh, nullptr, nullptr),
             std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr),
             std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction, nullptr, nullptr)});
        window->addSubview(toolbar);
        window->makeKeyAndVisible();
        HeadlessHost::Configuration configuration;
        configuration.scale = 1;
        configuration.outputDirectory = output.path();
        configuration.virtualClock = true;
        host = std::make_unique<HeadlessHost>(scene, std::move(configuration));
    }
    ~CallConfirmationTest() override {
        host.reset();
        UIDisplay::shared().setFrameHandler(nullptr);
        UIDisplay::shared().detach();
        UIApplication::resetSharedApplication();
    }
    void tapButton(int index) {
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        CGRect frame = *alerts[0]->screenFrameOfButtonAtIndex(index);
        CGPoint p = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);
        time.advance(1);
    }
    // What the host said it handed over (the headless host only says so).
    std::string handedOver(const std::function<void()>& step) {
        testing::internal::CaptureStdout();
        step();
        return testing::internal::GetCapturedStdout();
    }

    VirtualTime time;
    TemporaryDirectory output;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UIToolbar> toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 436, 320, 44));
    std::shared_ptr<UIApplicationScene> scene = std::make_shared<UIApplicationScene>();
    std::unique_ptr<HeadlessHost> host;
};

TEST_F(CallConfirmationTest, ATelephoneURLIsDialledOnlyAfterTheUserSaysCall) {
    auto application = UIApplication::sharedApplication();
    std::string said =
        handedOver([&] { EXPECT_TRUE(application->openURL(NSURL::URLWithString("tel:555-0100"))); });
    EXPECT_EQ(said.find("tel:"), std::string::npos) << "not before the answer";
    EXPECT_EQ(host->openedURLs(), std::vector<std::string>{"tel:555-0100"}) << "recorded when asked";
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Call 555-0100?");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(alerts[0]->cancelButtonIndex()), "Cancel");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(CallConfirmationAlert::callButtonIndex), "Call");

    said = handedOver([&] { tapButton(CallConfirmationAlert::callButtonIndex); });
    EXPECT_NE(said.find("tel:555-0100"), std::string::npos);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_TRUE(window->isKeyWindow());

    handedOver([&] { application->openURL(NSURL::URLWithString("TEL://555%200199")); });
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->title(), "Call 555 0199?");
    said = handedOver([&] { tapButton(0); });
    EXPECT_EQ(said.find("555"), std::string::npos) << "cancelled";

    said = handedOver([&] { application->openURL(NSURL::URLWithString("http://example.com/")); });
    EXPECT_NE(said.find("http://example.com/"), std::string::npos) << "other URLs go at once";
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_F(CallConfirmationTest, AConfirmationLeftOpenOutlivesTheHostHarmlessly) {
    handedOver([&] { UIApplication::sharedApplication()->openURL(NSURL::URLWithString("tel:1")); });
    host.reset();
    std::string said = handedOver([&] { tapButton(CallConfirmationAlert::callButtonIndex); });
    EXPECT_EQ(said.find("tel:"), std::string::npos);
}

TEST_F(CallConfirmationTest, TheAlertIsDrawnOverADimmedScreenAboveTheToolbar) {
    time.advance(1);
    std::optional<std::string> before;
    handedOver([&] { before = host->writeScreenshot("toolbar.png"); });
    ASSERT_TRUE(before);
    auto plain = UIImage::imageWithContentsOfFile(*before)->CGImage();
    std::uint32_t bar = pixelAt(plain, 160, 440);
    EXPECT_GT(bar & 0xFF, (bar >> 16) & 0xFF) << "the default bar is blue-grey";
    EXPECT_LT(bar & 0xFF, 0xF0u);
    int glyph = 0;
    for (int y = 446; y < 470; ++y)
        for (int x = 6; x < 50; ++x)
            glyph += pixelAt(plain, x, y) == opaque(255, 255, 255);
    EXPECT_GT(glyph, 10) << "the Refresh glyph is white";

    handedOver([&] { UIApplication::sharedApplication()->openURL(NSURL::URLWithString("tel:555-0100")); });
    time.advance(1);
    std::optional<std::string> after;
    handedOver([&] { after = host->writeScreenshot("alert.png"); });
    ASSERT_TRUE(after);
    auto image = UIImage::imageWithContentsOfFile(*after)->CGImage();
    EXPECT_TRUE(near(pixelAt(image, 5, 5), opaque(153, 153, 153), 3)) << "white dimmed by 40% black";
    CGRect panel = UIAlertView::visibleAlerts()[0]->frame();
    std::uint32_t inside = pixelAt(image, 40, panel.origin.y + 8);
    EXPECT_GT(inside & 0xFF, ((inside >> 16) & 0xFF) + 40) << "the panel is blue";
    EXPECT_TRUE(near(pixelAt(image, 160, panel.origin.y + 1), opaque(255, 255, 255), 40)) << "white rim";
    EXPECT_TRUE(matchesReferenceImage(*image, "tests/platform/host/reference/call-confirmation.png",
                                      {.channel = 8, .differingPixels = 0.01}));
}

// Calls asked for over and over, as a page's timer would: one question is up at a time, and the
// calls asked for meanwhile are dropped, not queued behind it.
TEST_F(CallConfirmationTest, CallsAskedForWhileOneIsConfirmedAreDropped) {
    auto open = [](const std::string& url) {
        return UIApplication::sharedApplication()->openURL(NSURL::URLWithString(url));
    };
    auto titles = [] {
        std::vector<std::string> shown;
        for (const auto& alert : UIAlertView::visibleAlerts())
            shown.push_back(alert->title().value_or(""));
        return shown;
    };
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
    said += handedOver([&] { tapButton(first->cancelButtonIndex()); });
    EXPECT_TRUE(titles().empty()) << "nothing was waiting behind it";

    // Once it has been answered, the next call is asked about again.
    said += handedOver([&] {
        EXPECT_TRUE(open("tel:555-0200"));
        time.advance(1);
    });
    EXPECT_EQ(titles(), std::vector<std::string>{"Call 555-0200?"});
    ASSERT_TRUE(CallConfirmationAlert::visibleConfirmation());
    said += handedOver([&] { tapButton(CallConfirmationAlert::callButtonIndex); });
    EXPECT_NE(said.find("tel:555-0200"), std::string::npos);
    EXPECT_EQ(said.find("tel:555-01"), std::string::npos) << "neither the cancelled call nor a dropped one";
}

} // namespace
