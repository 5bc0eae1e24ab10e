#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/graphics/ImageComparison.h"

#include "platform/animation/CALayer.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/LayerBackingStore.h"
#include "platform/host/LayerRenderer.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDisplay.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UISearchBar.h"
#include "platform/uikit/UISearchBarDelegate.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TypingRecorder : public UISearchBarDelegate {
public:
    void searchBarTextDidChange(UISearchBar&, const std::string& text) override {
        log.push_back("change " + text);
    }
    void searchBarSearchButtonClicked(UISearchBar& bar) override { log.push_back("search " + bar.text()); }
    std::vector<std::string> log;
};

// A layer drawn into an image of its size, as a view is rendered into a picture.
std::shared_ptr<UIImage> renderedImage(const CALayer& layer) {
    UIGraphicsBeginImageContext(layer.bounds().size);
    const_cast<CALayer&>(layer).renderInContext(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

class SearchBarHostTest : public ::testing::Test {
protected:
    SearchBarHostTest() {
        UIApplication::resetSharedApplication();
        LayerBackingStore::shared().install();
        // The store keeps the scale the last compositor drew at; these pictures are drawn at 1,
        // whatever test ran before.
        LayerBackingStore::shared().setScale(1);
        LayerRenderer::installRenderHandler();
        window->setBackgroundColor(UIColor::whiteColor());
        window->addSubview(bar);
        window->makeKeyAndVisible();
        bar->setDelegate(recorder);
        bar->setPlaceholder("Search the web");
    }
    ~SearchBarHostTest() override {
        UIDisplay::shared().setFrameHandler(nullptr);
        UIDisplay::shared().detach();
        UIApplication::resetSharedApplication();
    }

    VirtualTime time;
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UISearchBar> bar = std::make_shared<UISearchBar>(CGRectMake(0, 20, 320, 44));
    std::shared_ptr<TypingRecorder> recorder = std::make_shared<TypingRecorder>();
};

TEST_F(SearchBarHostTest, ABarRendersIntoAPictureWithItsTintAndPlaceholder) {
    auto tinted = std::make_shared<UISearchBar>(CGRectMake(0, 0, 240, 48));
    tinted->setTintColor(UIColor::colorWithRed(0.1, 0.5, 0.2, 1));
    tinted->setPlaceholder("Find a sound");
    tinted->setShowsCancelButton(true);
    auto image = renderedImage(*tinted->layer()); // never shown on the screen
    ASSERT_TRUE(image);
    auto pixels = image->CGImage();
    std::uint32_t left = pixels->argbAt(0, 24);
    EXPECT_GT((left >> 8) & 0xFF, (left >> 16) & 0xFF) << "the tint's green at the left edge";
    EXPECT_EQ(pixels->argbAt(100, 24), 0xFFFFFFFFu) << "white field";
    EXPECT_TRUE(matchesReferenceImage(*pixels, "tests/platform/host/reference/search-bar.png",
                                      {.channel = 2, .differingPixels = 0.002}));
}

TEST_F(SearchBarHostTest, TheKeyboardIsDrawnAsAKeyArea) {
    auto keyboard = UIKeyboard::sharedKeyboard();
    auto image = renderedImage(*keyboard->layer());
    ASSERT_TRUE(image);
    CGRect q = *keyboard->frameForKey("q");
    auto pixels = image->CGImage();
    EXPECT_EQ(
        pixels->argbAt(static_cast<std::size_t>(q.origin.x + 3), static_cast<std::size_t>(q.origin.y + 3)),
        0xFFFAFAFAu)
        << "a light key face";
    EXPECT_TRUE(matchesReferenceImage(*pixels, "tests/platform/host/reference/keyboard.png",
                                      {.channel = 2, .differingPixels = 0.002}));
}

TEST_F(SearchBarHostTest, TheHostsKeysTypeIntoTheBarInsteadOfPlayingSounds) {
    auto scene = std::make_shared<UIApplicationScene>();
    std::vector<std::string> soundKeys;
    scene->setKeyHandler([&](const std::string& key) { soundKeys.push_back(key); });
    TemporaryDirectory output;
    auto parsed = InputScript::parse("at 0.5 key a\n"
                                     "at 1 tap 100 42\n"
                                     "at 1.5 key q\n" // the desktop sends its text separately
                                     "at 1.6 type \"caté\"\n"
                                     "at 2 key backspace\n"
                                     "at 2.5 screenshot typing.png\n"
                                     "at 3 key return\n"
                                     "at 4 quit\n");
    ASSERT_TRUE(std::holds_alternative<InputScript>(parsed));
    HeadlessHost::Configuration configuration;
    configuration.scale = 1;
    configuration.outputDirectory = output.path();
    configuration.script = std::get<InputScript>(parsed);
    configuration.virtualClock = true;
    configuration.realPollPerStep = 0;
    {
        HeadlessHost host(scene, std::move(configuration));
        testing::internal::CaptureStdout();
        host.run();
        testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(soundKeys, std::vector<std::string>{"a"}) << "only before the bar took the keys";
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"change caté", "change cat", "search cat"}));
    auto shot = UIImage::imageWithContentsOfFile(output.path() + "/typing.png");
    ASSERT_TRUE(shot);
    EXPECT_TRUE(matchesReferenceImage(*shot->CGImage(), "tests/platform/host/reference/search-typing.png",
                                      {.channel = 2, .differingPixels = 0.002}));
}

} // namespace
