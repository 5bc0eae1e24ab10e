#include "HostTestSupport.h"

#include "platform/foundation/Debug.h"
#include "platform/host/DesktopURLLauncher.h"
#include "platform/host/Host.h"
#include "platform/host/LayerScene.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Collects the debug channel's lines for a scope.
class DebugCapture {
public:
    DebugCapture() : wasEnabled_(Debug::enabled()) {
        Debug::setEnabled(true);
        previous_ = Debug::setSink([this](const std::string& line) { lines += line + "\n"; });
    }
    ~DebugCapture() {
        Debug::setSink(previous_);
        Debug::setEnabled(wasEnabled_);
    }
    std::string lines;

private:
    bool wasEnabled_;
    Debug::Sink previous_;
};

HostOptions windowed() {
    HostOptions options;
    options.scale = 1;
    return options;
}

} // namespace

TEST(Host, WithoutADisplaySaysSoAndRunsHeadless) {
    struct Case {
        const char* name;
        std::optional<std::string> driver, display, wayland;
        const char* reason;
    };
    const Case cases[] = {
        {"no session", std::nullopt, std::nullopt, std::nullopt,
         "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"empty session", std::nullopt, "", "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"driver that does not exist", "no-such-driver", std::nullopt, std::nullopt,
         "SDL could not start its video"},
        {"display that is not there", std::nullopt, ":4711", std::nullopt, "SDL could not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment driver("SDL_VIDEODRIVER", c.driver);
        ScopedEnvironment display("DISPLAY", c.display);
        ScopedEnvironment wayland("WAYLAND_DISPLAY", c.wayland);
        DebugCapture debug;
        testing::internal::CaptureStderr();
        auto created = Host::create(windowed(), std::make_shared<LayerScene>());
        std::string errors = testing::internal::GetCapturedStderr();

        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Host>>(created)) << std::get<std::string>(created);
        EXPECT_EQ(std::get<std::unique_ptr<Host>>(created)->name(), "headless");
        std::string expected = std::string("clatterbox: no display (") + c.reason;
        EXPECT_EQ(errors.rfind(expected, 0), 0u) << errors;
        EXPECT_NE(errors.find("), running headless\n"), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "one line";
        EXPECT_NE(debug.lines.find(std::string("no display (") + c.reason), std::string::npos) << debug.lines;
    }
}

TEST(Host, HeadlessWhenAskedWithoutAWord) {
    HostOptions options = windowed();
    options.headless = true;
    testing::internal::CaptureStderr();
    auto created = Host::create(options, std::make_shared<LayerScene>());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Host>>(created));
    EXPECT_EQ(std::get<std::unique_ptr<Host>>(created)->name(), "headless");
}

TEST(Host, AScriptThatDoesNotParseIsAnError) {
    HostOptions options = windowed();
    options.headless = true;
    options.scriptPath = "/nonexistent/demo.txt";
    auto created = Host::create(options, std::make_shared<LayerScene>());
    ASSERT_TRUE(std::holds_alternative<std::string>(created));
    EXPECT_NE(std::get<std::string>(created).find("/nonexistent/demo.txt"), std::string::npos);
}

TEST(DesktopURLLauncher, PassesOnOnlyWebMailAndPhoneURLs) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com/", true},
        {"mailto:someone@example.com", true},
        {"Tel:+15550100", true},
        {"sms:5550100", true},
        {"file:///etc/passwd", false},
        {"FILE:///home", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"itms://store", false},
        {"", false},
        {"http", false},
        {":http://x", false},
        {"-http://x", false},
        {"/usr/bin/xterm", false},
        {"httpx://example.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopURLLauncher::isAllowed(c.url), c.allowed) << c.url;
}

TEST(DesktopURLLauncher, StartsTheHandlerWithoutAShell) {
    EXPECT_TRUE(DesktopURLLauncher("true").open("https://example.com/a b;echo x"));
    EXPECT_FALSE(DesktopURLLauncher("true").open("file:///etc/passwd"));
    EXPECT_FALSE(DesktopURLLauncher("/nonexistent/handler").open("https://example.com/"));
}

namespace {

SDL_Event mouseButton(Uint32 type, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event mouseMotion(int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

SDL_Event keyDown(SDL_Keycode key, int repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.repeat = static_cast<Uint8>(repeat);
    return event;
}

} // namespace

// The offscreen driver gives a real window that nobody sees, so the desktop host's input and
// drawing run without a display.
TEST(DesktopHost, TurnsMouseAndKeysIntoTouchesKeysAndTextAndQuitsWhenClosed) {
    ScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
    // Drawing goes through SDL's software renderer. Without this the offscreen driver loads the
    // GPU's EGL library, whose allocations show as leaks once SDL has unloaded it again.
    ScopedEnvironment noEGL("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so");
    auto scene = std::make_shared<LayerScene>();
    scene->setRootLayers({screenLayer(rgba(0, 0.5, 0))});
    std::vector<std::pair<TouchPhase, CGPoint>> touches;
    std::vector<std::string> keys, texts;
    scene->setTouchHandler([&](TouchPhase phase, CGPoint point) { touches.emplace_back(phase, point); });
    scene->setKeyHandler([&](const std::string& key) { keys.push_back(key); });
    scene->setTextHandler([&](const std::string& text) { texts.push_back(text); });
    HostOptions options = windowed();
    options.scale = 2;
    testing::internal::CaptureStderr();
    auto created = Host::create(options, scene);
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Host>>(created));
    Host& host = *std::get<std::unique_ptr<Host>>(created);
    if (host.name() != "desktop")
        GTEST_SKIP() << "SDL has no offscreen driver here: " << errors;

    SDL_Event events[] = {
        mouseMotion(10, 10), // no button down: nothing
        mouseButton(SDL_MOUSEBUTTONDOWN, 200, 300),
        mouseMotion(220, 320),
        mouseButton(SDL_MOUSEBUTTONUP, 240, 340),
        keyDown(SDLK_a),
        keyDown(SDLK_a, 1), // held down: no second press
        keyDown(SDLK_RETURN),
        keyDown(SDLK_F5), // no name: not passed on
    };
    for (SDL_Event& event : events)
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "ä");
    SDL_PushEvent(&text);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);

    EXPECT_EQ(host.run(), 0);
    using Touch = std::pair<TouchPhase, CGPoint>;
    EXPECT_EQ(touches, (std::vector<Touch>{{TouchPhase::Began, {100, 150}},
                                           {TouchPhase::Moved, {110, 160}},
                                           {TouchPhase::Ended, {120, 170}}}));
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "return"}));
    EXPECT_EQ(texts, std::vector<std::string>{"ä"});
    EXPECT_GE(host.framesDrawn(), 1u);
    FrameBuffer frame = host.compositor().frame();
    EXPECT_EQ(frame.width, 640);
    std::uint32_t pixel;
    std::memcpy(&pixel, frame.pixels + 100 * frame.stride + 4 * 100, 4);
    EXPECT_TRUE(near(pixel, opaque(0, 128, 0)));
}
