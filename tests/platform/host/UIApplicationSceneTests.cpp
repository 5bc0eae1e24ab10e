#include "HostTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTime.h"

#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDisplay.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Draws a dark circle; turns its background orange on a tap; takes typed text while first
// responder.
class PadView : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect rect) override {
        CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 0.1, 0.1, 0.1, 1);
        CGContextFillEllipseInRect(UIGraphicsGetCurrentContext(), rect);
    }
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override {
        ++taps;
        setBackgroundColor(UIColor::colorWithRed(0.9, 0.5, 0.1, 1));
        UIApplication::sharedApplication()->openURL(NSURL::URLWithString("http://example.com/pad"));
    }
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& text) override { typed += text; }
    void deleteBackward() override { typed += "<"; }

    int taps = 0;
    std::string typed;
};

class UIApplicationSceneTest : public ::testing::Test {
protected:
    UIApplicationSceneTest() { UIApplication::resetSharedApplication(); }
    ~UIApplicationSceneTest() override {
        UIDisplay::shared().setFrameHandler(nullptr);
        UIDisplay::shared().detach();
        UIApplication::resetSharedApplication();
    }

    VirtualTime time;
};

HeadlessHost::Configuration virtualRun(const std::string& output, std::string_view steps) {
    HeadlessHost::Configuration configuration;
    configuration.scale = 1;
    configuration.outputDirectory = output;
    configuration.script = std::get<InputScript>(InputScript::parse(steps));
    configuration.virtualClock = true;
    configuration.realPollPerStep = 0;
    return configuration;
}

} // namespace

TEST_F(UIApplicationSceneTest, ShowsTheWindowsAndTakesTheirInput) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->setBackgroundColor(UIColor::whiteColor());
    auto pad = std::make_shared<PadView>(CGRectMake(60, 140, 200, 200));
    pad->setBackgroundColor(UIColor::colorWithRed(0.2, 0.4, 0.9, 1));
    window->addSubview(pad);
    window->makeKeyAndVisible();
    auto hidden = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    hidden->setBackgroundColor(UIColor::blackColor());

    auto scene = std::make_shared<UIApplicationScene>();
    std::vector<std::string> keys;
    scene->setKeyHandler([&](const std::string& key) { keys.push_back(key); });
    TemporaryDirectory output;
    HeadlessHost host(scene, virtualRun(output.path(), R"(
        at 1 tap 65 145
        at 1.5 key a
        at 2 screenshot pad.png
        at 3 quit
    )"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.run(), 0);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(pad->taps, 1);
    EXPECT_EQ(keys, std::vector<std::string>{"a"}) << "no first responder: keys go to the app";
    EXPECT_EQ(host.openedURLs(), std::vector<std::string>{"http://example.com/pad"});
    ASSERT_EQ(host.writtenFiles().size(), 1u);
    auto image = UIImage::imageWithContentsOfFile(host.writtenFiles()[0]);
    ASSERT_TRUE(image);
    EXPECT_TRUE(near(pixelAt(image->CGImage(), 62, 142), opaque(230, 128, 26)))
        << "tapped, outside the circle";
    EXPECT_TRUE(near(pixelAt(image->CGImage(), 160, 240), opaque(26, 26, 26))) << "drawRect's circle";
    EXPECT_TRUE(near(pixelAt(image->CGImage(), 10, 10), opaque(255, 255, 255)))
        << "the hidden window is not shown";
}

TEST_F(UIApplicationSceneTest, KeysGoToTheFirstResponderWhileThereIsOne) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto pad = std::make_shared<PadView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(pad);
    window->makeKeyAndVisible();
    UIApplicationScene scene;
    std::vector<std::string> keys;
    scene.setKeyHandler([&](const std::string& key) { keys.push_back(key); });

    scene.insertText("ignored");
    ASSERT_TRUE(pad->becomeFirstResponder());
    scene.keyDown("h");
    scene.insertText("hé");
    scene.keyDown("backspace");
    scene.keyDown("return");
    EXPECT_EQ(pad->typed, "hé<\n");
    EXPECT_TRUE(keys.empty());
    pad->resignFirstResponder();
    scene.keyDown("h");
    EXPECT_EQ(keys, std::vector<std::string>{"h"});
}
