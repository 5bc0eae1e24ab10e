#include "HostTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTime.h"

#include "platform/animation/CABasicAnimation.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/CairoCompositor.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/LayerScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

InputScript script(std::string_view text) {
    auto result = InputScript::parse(text);
    if (auto* error = std::get_if<InputScript::Error>(&result)) {
        ADD_FAILURE() << error->description();
        return {};
    }
    return std::get<InputScript>(result);
}

HeadlessHost::Configuration virtualRun(std::string outputDirectory, std::optional<InputScript> steps) {
    HeadlessHost::Configuration configuration;
    configuration.scale = 1;
    configuration.outputDirectory = std::move(outputDirectory);
    configuration.script = std::move(steps);
    configuration.virtualClock = true;
    configuration.realPollPerStep = 0;
    return configuration;
}

struct TouchEvent {
    TouchPhase phase;
    CGPoint point;
    double at;
};

// A screen with one button that turns orange when a touch ends on it.
class ButtonScene {
public:
    ButtonScene() : start_(Clock::shared().now()) {
        screen->addSublayer(button);
        scene->setRootLayers({screen});
        scene->setTouchHandler([this](TouchPhase phase, CGPoint point) {
            touches.push_back({phase, point, Clock::shared().now() - start_});
            CGRect f = button->frame();
            bool inside = point.x >= f.origin.x && point.x < f.origin.x + f.size.width &&
                          point.y >= f.origin.y && point.y < f.origin.y + f.size.height;
            if (phase == TouchPhase::Ended && inside) {
                button->setBackgroundColor(rgba(0.9, 0.5, 0.1));
                scene->openURL("tel:555-0100");
            }
        });
        scene->setKeyHandler([this](const std::string& key) { keys.push_back(key); });
        scene->setTextHandler([this](const std::string& text) { texts.push_back(text); });
    }

    std::shared_ptr<LayerScene> scene = std::make_shared<LayerScene>();
    std::shared_ptr<CALayer> screen = screenLayer();
    std::shared_ptr<CALayer> button = solidLayer(CGRectMake(100, 200, 120, 80), rgba(0.2, 0.2, 0.8));
    std::vector<TouchEvent> touches;
    std::vector<std::string> keys;
    std::vector<std::string> texts;

private:
    double start_;
};

} // namespace

TEST(HeadlessHost, PlaysAScriptOnTheVirtualClock) {
    VirtualTime time;
    TemporaryDirectory output;
    ButtonScene app;
    double start = time.now();
    HeadlessHost host(app.scene, virtualRun(output.path() + "/shots", script(R"(
        # two taps back to back, then a drag
        at 0.5 tap 160 240
        at 0.55 tap 10 10
        at 1 drag 10 10 100 20 0.05
        at 2 key a
        at 2 type "hi"
        at 3 screenshot after.png
        at 4 screenshot again.png
        at 60 quit
    )")));

    testing::internal::CaptureStdout();
    EXPECT_EQ(host.run(), 0);
    std::string printed = testing::internal::GetCapturedStdout();

    EXPECT_NEAR(time.now() - start, 60, 1.0 / 60);
    const double tap = InputScript::kTapDuration;
    std::vector<TouchEvent> expected = {
        {TouchPhase::Began, {160, 240}, 0.5},
        {TouchPhase::Ended, {160, 240}, 0.5 + tap},
        {TouchPhase::Began, {10, 10}, 0.55},
        {TouchPhase::Ended, {10, 10}, 0.55 + tap},
        {TouchPhase::Began, {10, 10}, 1},
        {TouchPhase::Moved, {40, 40.0 / 3}, 1 + 0.05 / 3},
        {TouchPhase::Moved, {70, 50.0 / 3}, 1 + 0.1 / 3},
        {TouchPhase::Moved, {100, 20}, 1.05},
        {TouchPhase::Ended, {100, 20}, 1.05},
    };
    ASSERT_EQ(app.touches.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(app.touches[i].phase, expected[i].phase) << i;
        EXPECT_NEAR(app.touches[i].point.x, expected[i].point.x, 1e-9) << i;
        EXPECT_NEAR(app.touches[i].point.y, expected[i].point.y, 1e-9) << i;
        EXPECT_NEAR(app.touches[i].at, expected[i].at, 1e-9) << i;
    }
    EXPECT_EQ(app.keys, std::vector<std::string>{"a"});
    EXPECT_EQ(app.texts, std::vector<std::string>{"hi"});

    std::string path = std::filesystem::absolute(output.path() + "/shots/after.png").string();
    std::string again = std::filesystem::absolute(output.path() + "/shots/again.png").string();
    EXPECT_EQ(host.writtenFiles(), (std::vector<std::string>{path, again}));
    EXPECT_NE(printed.find("clatterbox: wrote " + path + "\n"), std::string::npos) << printed;
    auto image = UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (CGSize{320, 480}));
    EXPECT_TRUE(near(pixelAt(image->CGImage(), 160, 240), opaque(230, 128, 26)))
        << "the button after the tap";

    EXPECT_EQ(host.openedURLs(), std::vector<std::string>{"tel:555-0100"});
    EXPECT_NE(printed.find("asked to open tel:555-0100"), std::string::npos);
    EXPECT_EQ(host.framesDrawn(), 1u)
        << "drawn for the first screenshot only: nothing changed before the second";
}

TEST(HeadlessHost, KeepsToItsOwnVirtualClock) {
    auto systemClock = Clock::sharedPointer();
    ASSERT_FALSE(std::dynamic_pointer_cast<ManualClock>(systemClock));
    TemporaryDirectory output;
    ButtonScene app;
    double before = Clock::shared().wallTime();
    {
        HeadlessHost host(app.scene,
                          virtualRun(output.path(), script("at 30 screenshot half.png\nat 45 quit")));
        testing::internal::CaptureStdout();
        EXPECT_EQ(host.run(), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(std::dynamic_pointer_cast<ManualClock>(Clock::sharedPointer()));
        EXPECT_NEAR(Clock::shared().wallTime() - before, 45, 1);
    }
    EXPECT_EQ(Clock::sharedPointer(), systemClock);
}

TEST(HeadlessHost, WithoutAScriptShowsTheAppAndWritesOneScreen) {
    VirtualTime time;
    TemporaryDirectory output;
    ButtonScene app;
    double start = time.now();
    HeadlessHost host(app.scene, virtualRun(output.path(), std::nullopt));
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.run(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(time.now() - start, HostOptions::kDefaultHeadlessSeconds, 1.0 / 60);
    EXPECT_EQ(host.writtenFiles(),
              std::vector<std::string>{std::filesystem::absolute(output.path() + "/screen.png")});
}

TEST(HeadlessHost, AScriptWithoutQuitEndsAfterItsLastStep) {
    VirtualTime time;
    TemporaryDirectory output;
    ButtonScene app;
    double start = time.now();
    HeadlessHost host(app.scene, virtualRun(output.path(), script("at 2 drag 0 0 5 5 1")));
    EXPECT_EQ(host.run(), 0);
    EXPECT_NEAR(time.now() - start, 3, 1.0 / 60);
    EXPECT_EQ(app.touches.back().phase, TouchPhase::Ended);
}

TEST(HeadlessHost, SaysWhenItCannotWriteAScreenshot) {
    VirtualTime time;
    TemporaryDirectory output;
    std::string blocked = output.path() + "/not-a-directory";
    std::ofstream(blocked) << "x";
    ButtonScene app;
    HeadlessHost host(app.scene, virtualRun(blocked, script("at 1 screenshot a.png\nat 2 screenshot b.png")));
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(), 1);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("clatterbox: could not write "), std::string::npos) << errors;
    EXPECT_TRUE(host.writtenFiles().empty());
}

TEST(HeadlessHost, WritesScreenshotsOnlyIntoItsOutputDirectory) {
    VirtualTime time;
    TemporaryDirectory output;
    ButtonScene app;
    HeadlessHost host(app.scene, virtualRun(output.path() + "/shots", std::nullopt));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (const char* name : {"../escape.png", "/tmp/x.png", "..", ""})
        EXPECT_FALSE(host.writeScreenshot(name)) << name;
    EXPECT_TRUE(host.writeScreenshot("fine.png"));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a plain file name"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(output.path() + "/escape.png"));
    EXPECT_EQ(host.writtenFiles().size(), 1u);
}

TEST(LayerScene, DrawsFramesOnlyWhileSomethingChanges) {
    VirtualTime time;
    CairoCompositor compositor(1);
    LayerScene scene;
    auto screen = screenLayer();
    auto box = solidLayer(CGRectMake(10, 10, 50, 50), rgba(1, 0, 0));
    screen->addSublayer(box);
    scene.setRootLayers({screen});
    scene.startDisplay([&] { compositor.renderIfChanged(scene.rootLayers(), time.now()); }, 1.0 / 60);

    time.advance(0.01);
    EXPECT_EQ(compositor.framesDrawn(), 1u);
    time.advance(10);
    EXPECT_EQ(compositor.framesDrawn(), 1u) << "idle";

    box->setBackgroundColor(rgba(0, 1, 0));
    time.advance(1.0 / 60);
    EXPECT_EQ(compositor.framesDrawn(), 2u) << "a change is drawn within a frame interval";

    auto move = CABasicAnimation::animationWithKeyPath("position");
    move->setToValue(Value::geometry(CGPoint{200, 300}));
    move->setDuration(1);
    box->addAnimation(move, "move");
    time.advance(2);
    std::uint64_t animated = compositor.framesDrawn() - 2;
    EXPECT_GE(animated, 58u) << "a frame every 60th of a second";
    EXPECT_LE(animated, 62u);

    std::uint64_t frames = compositor.framesDrawn();
    time.advance(30);
    EXPECT_EQ(compositor.framesDrawn(), frames) << "idle again";
    scene.stopDisplay();
    box->setBackgroundColor(rgba(0, 0, 1));
    time.advance(1);
    EXPECT_EQ(compositor.framesDrawn(), frames) << "stopped";
}
