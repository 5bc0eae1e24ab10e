#include "tests/platform/host/window/ChildProcess.h"
#include "tests/platform/host/window/WestonServer.h"
#include "tests/platform/host/window/WindowedApp.h"
#include "tests/platform/host/window/XSession.h"
#include "tests/platform/host/window/XvfbServer.h"

#include "platform/graphics/PNGEncoder.h"
#include "platform/host/WindowLayout.h"
#include "tests/support/graphics/ImageComparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/prctl.h>
#include <thread>

namespace {

// Generous: both cores may be busy with other tests.
constexpr double kWaitLimit = 30;
// What the app's mixer plays: 16-bit samples, this many a second over all channels at most.
constexpr std::size_t kSamplesASecond = 44100 * 2;
// The default's largest scale and what it leaves for a title bar on a window not yet decorated.
constexpr double kLargestStartScale = 2;
constexpr int kTitleBarAllowance = 40;

// Checks `condition` until it holds or `limitSeconds` pass; whether it held.
template <class Condition> bool waitUntil(Condition condition, double limitSeconds = kWaitLimit) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool silent(const std::vector<std::int16_t>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

// The fraction of pixels whose channels differ by more than the reference-image tolerance; those
// where `ignored` holds are not looked at.
double differingPixels(const CGImage& actual, const CGImage& expected,
                       const std::function<bool(std::size_t x, std::size_t y)>& ignored = {}) {
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return 1;
    ImageTolerance tolerance;
    std::size_t differing = 0;
    for (std::size_t y = 0; y < actual.height(); ++y)
        for (std::size_t x = 0; x < actual.width(); ++x) {
            if (ignored && ignored(x, y))
                continue;
            std::uint32_t a = actual.argbAt(x, y), e = expected.argbAt(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((e >> shift) & 0xFF)) >
                    tolerance.channel) {
                    ++differing;
                    break;
                }
        }
    return static_cast<double>(differing) / static_cast<double>(actual.width() * actual.height());
}

// Both pictures kept for a person to look at when they differ.
std::string keepForInspection(const CGImage& actual, const CGImage& expected, const std::string& name) {
    std::filesystem::path folder = std::filesystem::path(CLATTERBOX_BINARY_DIR) / "image-differences";
    std::filesystem::create_directories(folder);
    PNGEncoder::writeFile(actual, (folder / (name + "-window.png")).string());
    PNGEncoder::writeFile(expected, (folder / (name + "-headless.png")).string());
    return (folder / name).string() + "-{window,headless}.png";
}

bool allBlack(const CGImageRef& image) {
    if (!image)
        return false;
    for (std::size_t y = 0; y < image->height(); ++y)
        for (std::size_t x = 0; x < image->width(); ++x)
            if ((image->argbAt(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}

// The soundboard's first button (Yehaw) and the key of another (T: Gong), in screen points.
constexpr double kYehawX = 56, kYehawY = 50;

} // namespace

// Each test has an X server of its own, with or without a window manager, and the app in a window
// on it.
class DesktopWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Whatever the app leaves running when it ends comes to this process, where it can be seen.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }

    void TearDown() override {
        app.reset();
        if (windowManager > 0)
            ChildProcess::stop(windowManager);
        windowManager = -1;
        window.reset();
        session.reset();
        server.reset();
    }

    // A screen of that size, with these X resources; fails the test when Xvfb cannot start.
    ::testing::AssertionResult startServer(int width, int height, const std::string& resources = "") {
        server = std::make_unique<XvfbServer>(width, height);
        if (!server->ok())
            return ::testing::AssertionFailure() << "cannot start an X server: " << server->error();
        session = std::make_unique<XSession>(server->display());
        if (!session->ok() || !session->hasXTest())
            return ::testing::AssertionFailure() << "cannot talk to the X server (or it has no XTEST)";
        if (!resources.empty())
            session->setResources(resources);
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult startWindowManager() {
        std::string error;
        // The server has no fonts of its own but the cursor font; evilwm needs one for its labels.
        windowManager = ChildProcess::spawn({"/usr/bin/evilwm", "-fn", "cursor"},
                                            {{"DISPLAY", server->display()}}, {}, "/dev/null", error);
        if (windowManager < 0)
            return ::testing::AssertionFailure() << error << " (scripts/setup installs evilwm)";
        // A window manager that manages the root window says so on it.
        if (!waitUntil(
                [&] { return session->hasProperty(session->rootWindow(), "_NET_SUPPORTING_WM_CHECK"); }))
            return ::testing::AssertionFailure() << "evilwm did not take the screen";
        return ::testing::AssertionSuccess();
    }

    // Starts the app and waits until its window is shown at its size (the screen's 2:3 shape).
    ::testing::AssertionResult launch(const std::vector<std::string>& arguments = {}) {
        app = std::make_unique<WindowedApp>(server->display(), arguments);
        if (!app->started())
            return ::testing::AssertionFailure() << app->error();
        bool shown = waitUntil([&] {
            // Looked up afresh each time: SDL may replace the window it first made (for a renderer
            // that needs another visual).
            window = session->findWindow("Clatterbox");
            auto g = window ? session->geometry(*window) : std::nullopt;
            if (!g || !g->viewable || g->width * 3 != g->height * 2)
                return false;
            // The first frame is drawn after the window has been put in its place.
            CGImageRef middle = session->pixels(*window, g->width / 2, g->height / 2, 1, 1);
            return middle && !allBlack(middle);
        });
        if (!shown) {
            auto g = window ? session->geometry(*window) : std::nullopt;
            auto failure = ::testing::AssertionFailure();
            if (g)
                failure << "the window is " << g->width << "x" << g->height
                        << (g->viewable ? "" : ", not shown") << "; ";
            return failure << "no window shown at the screen's shape; the app said: " << app->log();
        }
        return ::testing::AssertionSuccess();
    }

    XSession::Geometry geometry() { return session->geometry(*window).value_or(XSession::Geometry{}); }

    // Waits until the window shows `expected` at `origin` (black around it), then says whether it does.
    ::testing::AssertionResult showsFrame(const CGImageRef& expected, int originX, int originY,
                                          const std::string& name) {
        XSession::Geometry g = geometry();
        int width = static_cast<int>(expected->width()), height = static_cast<int>(expected->height());
        auto matches = [&] {
            CGImageRef shown = session->pixels(*window, originX, originY, width, height);
            return shown && differingPixels(*shown, *expected) == 0;
        };
        auto barsBlack = [&] {
            bool left = originX == 0 || allBlack(session->pixels(*window, 0, 0, originX, g.height));
            bool top = originY == 0 || allBlack(session->pixels(*window, 0, 0, g.width, originY));
            int right = g.width - originX - width, bottom = g.height - originY - height;
            bool rightBlack =
                right == 0 || allBlack(session->pixels(*window, originX + width, 0, right, g.height));
            bool bottomBlack =
                bottom == 0 || allBlack(session->pixels(*window, 0, originY + height, g.width, bottom));
            return left && top && rightBlack && bottomBlack;
        };
        if (waitUntil([&] { return matches() && barsBlack(); }))
            return ::testing::AssertionSuccess();
        CGImageRef shown = session->pixels(*window, originX, originY, width, height);
        if (!shown)
            return ::testing::AssertionFailure() << "the window's pixels could not be read";
        return ::testing::AssertionFailure()
               << (barsBlack() ? "" : "the bars beside the screen are not black; ")
               << differingPixels(*shown, *expected) * 100
               << "% of the pixels differ from the headless frame: "
               << keepForInspection(*shown, *expected, name);
    }

    // Waits until the app has played something after sample `from`; the first sample after it that
    // is not silent, or none.
    std::optional<std::size_t> soundAfter(std::size_t from, double limitSeconds = kWaitLimit) {
        std::optional<std::size_t> found;
        waitUntil([&] {
            auto samples = app->samples(from);
            auto loud = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
            if (loud != samples.end())
                found = from + static_cast<std::size_t>(loud - samples.begin());
            return found.has_value();
        }, limitSeconds);
        return found;
    }

    // Waits until the app has played a stretch of silence (the sounds so far have ended): where it
    // ends, or none.
    std::optional<std::size_t> quietAfter(std::size_t from, std::size_t length = kSamplesASecond / 4) {
        std::optional<std::size_t> end;
        waitUntil([&] {
            auto samples = app->samples(from);
            std::size_t run = 0;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                run = samples[i] == 0 ? run + 1 : 0;
                if (run >= length) {
                    end = from + i + 1;
                    return true;
                }
            }
            return false;
        });
        return end;
    }

    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<XSession> session;
    std::unique_ptr<WindowedApp> app;
    std::optional<XSession::Window> window;
    pid_t windowManager = -1;
};

TEST_F(DesktopWindow, OpensAtTheLargestScaleThatFitsTheDisplayAtItsPixelDensity) {
    struct Case {
        const char* name;
        int screenWidth, screenHeight;
        const char* resources;
        double pixelsPerUnit;
    };
    const Case cases[] = {
        {"laptop screen", 1366, 768, "", 1},
        {"roomy screen", 2560, 2000, "", 1},
        {"small screen", 640, 480, "", 1},
        {"laptop screen at twice the dpi", 2732, 1536, "Xft.dpi:\t192\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(startServer(c.screenWidth, c.screenHeight, c.resources));
        ASSERT_TRUE(launch());
        XSession::Geometry g = geometry();
        // The window's size in the desktop's own units, whatever its pixel density.
        double width = g.width / c.pixelsPerUnit, height = g.height / c.pixelsPerUnit;
        double usableHeight = c.screenHeight / c.pixelsPerUnit - kTitleBarAllowance;
        double scale = width / 320;
        EXPECT_LE(scale, kLargestStartScale);
        EXPECT_LE(height, usableHeight) << "fits below a title bar";
        EXPECT_LE(width, c.screenWidth / c.pixelsPerUnit);
        if (scale < kLargestStartScale) {
            EXPECT_GT(height, usableHeight - 3) << "no smaller than it has to be";
        }
        // Centred.
        EXPECT_NEAR(g.x + g.width / 2.0, c.screenWidth / 2.0, 1);

        // Drawn at the window's own pixel scale: the headless frame at that scale, pixel for pixel.
        std::string error;
        CGImageRef expected = WindowedApp::headlessFrame(g.width / 320.0, error);
        ASSERT_TRUE(expected) << error;
        EXPECT_TRUE(showsFrame(expected, 0, 0, "start-" + std::to_string(c.screenWidth)));

        EXPECT_EQ(session->property(*window, "_NET_WM_NAME"), "Clatterbox");
        TearDown();
    }
}

TEST_F(DesktopWindow, AfterAResizeShowsTheHeadlessFrameAtTheNewScaleBetweenBlackBars) {
    struct Case {
        int width, height;
        double scale;
        int originX, originY;
    };
    const Case cases[] = {
        {400, 700, 1.25, 0, 50}, // taller than the screen's shape: bars above and below
        {1000, 480, 1, 340, 0},  // wider: bars beside
        {333, 500, 333.0 / 320, 0, 0},
    };
    ASSERT_TRUE(startServer(1366, 768));
    ASSERT_TRUE(launch());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::string error;
        CGImageRef expected = WindowedApp::headlessFrame(c.scale, error);
        ASSERT_TRUE(expected) << error;
        session->resize(*window, c.width, c.height);
        ASSERT_TRUE(waitUntil([&] {
            XSession::Geometry g = geometry();
            return g.width == c.width && g.height == c.height;
        }));
        EXPECT_TRUE(showsFrame(expected, c.originX, c.originY, "resized-" + std::to_string(c.width)));
    }
}

TEST_F(DesktopWindow, ClicksAndKeysPlayTheirSoundsAtEveryScale) {
    ASSERT_TRUE(startServer(1366, 768));
    ASSERT_TRUE(launch());
    ASSERT_TRUE(waitUntil([&] { return app->samples().size() > kSamplesASecond / 10; }))
        << "no sound output; the app said: " << app->log();
    ASSERT_TRUE(silent(app->samples())) << "nothing plays before a button is pressed";

    // A slow start (the sanitizers' build on a busy machine) may still be setting up when its
    // first frame is on screen, and a click then is lost; the first click is repeated until one
    // is heard, within the usual bound. Later clicks are single.
    double scale = geometry().width / 320.0;
    std::size_t from = app->samples().size();
    std::optional<std::size_t> played;
    waitUntil([&] {
        session->click(*window, static_cast<int>(kYehawX * scale), static_cast<int>(kYehawY * scale));
        played = soundAfter(from, 2);
        return played.has_value();
    });
    ASSERT_TRUE(played) << "a click on a button plays its sound; the app said: " << app->log();

    auto quiet = quietAfter(*played);
    ASSERT_TRUE(quiet);
    session->pressKey("t");
    ASSERT_TRUE(soundAfter(*quiet)) << "a key plays its button's sound";

    // Resized into a shape with bars above and below: the button is where it shows now.
    quiet = quietAfter(*quiet);
    ASSERT_TRUE(quiet);
    session->resize(*window, 400, 700);
    ASSERT_TRUE(waitUntil([&] { return geometry().height == 700; }));
    // A click on the bar above the screen touches nothing.
    session->click(*window, 200, 10);
    std::size_t clickedBar = app->samples().size();
    auto afterBar = quietAfter(clickedBar, kSamplesASecond / 2);
    ASSERT_TRUE(afterBar);
    EXPECT_TRUE(silent(app->samples(*quiet))) << "a click beside the screen plays nothing";
    session->click(*window, static_cast<int>(kYehawX * 1.25), 50 + static_cast<int>(kYehawY * 1.25));
    EXPECT_TRUE(soundAfter(*afterBar)) << "a click on the button at its new place plays its sound";
}

TEST_F(DesktopWindow, QuitsCleanlyWhenAskedToCloseWithOrWithoutAWindowManager) {
    for (bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "with evilwm" : "without a window manager");
        ASSERT_TRUE(startServer(1366, 768));
        if (managed) {
            ASSERT_TRUE(startWindowManager());
        }
        ASSERT_TRUE(launch());
        XSession::Geometry g = geometry();
        XSession::Extents frame = session->frameExtents(*window);
        EXPECT_LE(g.height + frame.top + frame.bottom, session->screenHeight())
            << "fits with its decorations";
        bool bundleHasIcon = std::filesystem::exists(std::filesystem::path(CLATTERBOX_APP).parent_path() /
                                                     "resources/AppIcon.png");
        EXPECT_EQ(session->hasIcon(*window), bundleHasIcon)
            << "the bundle's icon, when it has one, is the window's";

        session->requestClose(*window);
        auto status = app->waitForExit(kWaitLimit);
        ASSERT_TRUE(status) << "the app did not quit; it said: " << app->log();
        EXPECT_EQ(*status, 0) << app->log();
        std::vector<pid_t> left = ChildProcess::children();
        // The X server and the window manager are the test's own.
        EXPECT_LE(left.size(), managed ? 2u : 1u) << "the app left processes behind";
        EXPECT_TRUE(std::filesystem::is_empty(app->temporaryDirectory())) << "the app left temporary files";
        TearDown();
    }
}

// ---------------------------------------------------------------------------------------------
// The window on a Wayland desktop: a private weston whose output is a window on the test's X
// server, where the test reads what the output shows and drives weston's pointer and keyboard.
// The app is told of the compositor alone (no DISPLAY), so all it does goes through Wayland.

namespace {

// Where the pointer waits, out of the way: the output's bottom-right corner, where no more than
// this many pixels square of its image show. Nothing there is looked at.
constexpr int kPointerCorner = 64;
// The narrowest a window gets, in window units.
constexpr double kSmallestWindow = WindowLayout::kMinScale * 320;
// The soundboard's last button (S: Rooster) and the empty place beside it, in screen points. Were
// window units and pixels mixed up, a click would land at half or twice its point: beside Rooster
// at half is on the button of 0 (Chirps), Rooster at twice is off the screen.
constexpr double kRoosterX = 160, kRoosterY = 400, kBesideRoosterX = 56;

} // namespace

class WaylandWindow : public DesktopWindow {
protected:
    // Where the app's window shows on the output, in the output's pixels.
    struct Area {
        int x = 0, y = 0, width = 0, height = 0;
    };

    void SetUp() override {
        if (!WestonServer::installed())
            GTEST_SKIP() << WestonServer::kWeston
                         << " is missing (scripts/setup installs the weston package)";
    }

    void TearDown() override {
        app.reset();
        weston.reset();
        output.reset();
        appWindow.reset();
        DesktopWindow::TearDown();
    }

    // A desktop of `width` x `height` window units at `scale` pixels to a unit, showing its
    // background, the pointer in its corner; fails the test when weston cannot start.
    ::testing::AssertionResult startDesktop(int width, int height, int scale) {
        auto started = startServer(width * scale, height * scale);
        if (!started)
            return started;
        weston = std::make_unique<WestonServer>(server->display(), width, height, scale);
        if (!weston->ok())
            return ::testing::AssertionFailure() << "cannot start weston: " << weston->error();
        bool shown = waitUntil([&] {
            output = session->findWindow(WestonServer::kOutputWindowName);
            auto g = output ? session->geometry(*output) : std::nullopt;
            if (!g || !g->viewable || g->width != width * scale || g->height != height * scale)
                return false;
            CGImageRef corner = session->pixels(*output, 0, 0, 1, 1);
            return corner && corner->argbAt(0, 0) == WestonServer::kBackground;
        });
        if (!shown)
            return ::testing::AssertionFailure()
                   << "weston's output never showed its desktop; it said: " << weston->log();
        outputScale = scale;
        outputWidth = width * scale;
        outputHeight = height * scale;
        session->movePointer(*output, outputWidth - 1, outputHeight - 1);
        // Weston draws the pointer itself, where it was until it hears of the move.
        if (!waitUntil([&] { return !shownOnDesktop(); }))
            return ::testing::AssertionFailure() << "the pointer did not move out of the way";
        return ::testing::AssertionSuccess();
    }

    bool inPointerCorner(std::size_t x, std::size_t y) const {
        return static_cast<int>(x) >= outputWidth - kPointerCorner &&
               static_cast<int>(y) >= outputHeight - kPointerCorner;
    }

    // What on the output is not the desktop's background (the pointer's corner aside); none when
    // nothing is.
    std::optional<Area> shownOnDesktop() {
        CGImageRef shown = session->pixels(*output, 0, 0, outputWidth, outputHeight);
        if (!shown)
            return std::nullopt;
        int left = outputWidth, top = outputHeight, right = -1, bottom = -1;
        for (int y = 0; y < outputHeight; ++y)
            for (int x = 0; x < outputWidth; ++x)
                if (shown->argbAt(x, y) != WestonServer::kBackground && !inPointerCorner(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            return std::nullopt;
        return Area{left, top, right - left + 1, bottom - top + 1};
    }

    // Starts the app with the compositor's socket and no X display, and waits until its window
    // shows at the screen's 2:3 shape.
    ::testing::AssertionResult launchOnWayland() {
        app = std::make_unique<WindowedApp>(
            WindowedApp::Desktop{{"DISPLAY", std::nullopt},
                                 {"SDL_VIDEODRIVER", "wayland"},
                                 {"WAYLAND_DISPLAY", weston->socketName()},
                                 {"XDG_RUNTIME_DIR", weston->runtimeDirectory()},
                                 // Undecorated whatever libdecor plugins the machine has: its surface
                                 // is all there is of the window.
                                 {"LIBDECOR_PLUGIN_DIR", weston->emptyDirectory()},
                                 // The app says which video driver it took.
                                 {"CLATTERBOX_DEBUG", "1"}});
        if (!app->started())
            return ::testing::AssertionFailure() << app->error();
        // Taken as shown once it looks the same twice: a read may catch the output half repainted.
        std::optional<Area> before;
        appWindow.reset();
        bool shown = waitUntil([&] {
            before = appWindow;
            appWindow = shownOnDesktop();
            return appWindow && before && appWindow->x == before->x && appWindow->y == before->y &&
                   appWindow->width == before->width && appWindow->height == before->height &&
                   appWindow->width * 3 == appWindow->height * 2 &&
                   appWindow->width >= kSmallestWindow * outputScale;
        });
        if (!shown) {
            auto failure = ::testing::AssertionFailure();
            if (appWindow)
                failure << "the window is " << appWindow->width << "x" << appWindow->height << " pixels; ";
            return failure << "no window shown at the screen's shape; the app said: " << app->log()
                           << "\nweston said: " << weston->log();
        }
        return ::testing::AssertionSuccess();
    }

    // Waits until the app's window shows `expected`, pixel for pixel, then says whether it does.
    ::testing::AssertionResult windowShows(const CGImageRef& expected, const std::string& name) {
        Area a = *appWindow;
        auto ignored = [&](std::size_t x, std::size_t y) {
            return inPointerCorner(static_cast<std::size_t>(a.x) + x, static_cast<std::size_t>(a.y) + y);
        };
        auto shown = [&] { return session->pixels(*output, a.x, a.y, a.width, a.height); };
        if (waitUntil([&] {
                CGImageRef image = shown();
                return image && differingPixels(*image, *expected, ignored) == 0;
            }))
            return ::testing::AssertionSuccess();
        CGImageRef image = shown();
        if (!image)
            return ::testing::AssertionFailure() << "the output's pixels could not be read";
        return ::testing::AssertionFailure() << differingPixels(*image, *expected, ignored) * 100
                                             << "% of the pixels differ from the headless frame: "
                                             << keepForInspection(*image, *expected, name);
    }

    std::unique_ptr<WestonServer> weston;
    std::optional<XSession::Window> output;
    std::optional<Area> appWindow;
    int outputScale = 1;
    int outputWidth = 0, outputHeight = 0; // pixels
};

TEST_F(WaylandWindow, OnAScaledOutputKeepsItsSizeInUnitsAndIsDrawnAtTheOutputsPixels) {
    struct Case {
        const char* name;
        int width, height; // window units
    };
    const Case cases[] = {
        {"laptop screen", 1366, 768},
        {"small screen", 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double unscaledWidth = 0, unscaledHeight = 0;
        for (int scale : {1, 2}) {
            SCOPED_TRACE(testing::Message() << scale << " pixels to a unit");
            ASSERT_TRUE(startDesktop(c.width, c.height, scale));
            ASSERT_TRUE(launchOnWayland());
            // The window's size in the desktop's units, as a person sees it whatever the output's
            // pixel density.
            double width = appWindow->width / static_cast<double>(scale);
            double height = appWindow->height / static_cast<double>(scale);
            if (scale == 1) {
                double usableHeight = c.height - kTitleBarAllowance;
                EXPECT_LE(width / 320, kLargestStartScale);
                EXPECT_LE(height, usableHeight) << "fits below a title bar";
                EXPECT_LE(width, c.width);
                if (width / 320 < kLargestStartScale) {
                    EXPECT_GT(height, usableHeight - 3) << "no smaller than it has to be";
                }
                unscaledWidth = width;
                unscaledHeight = height;
            } else {
                EXPECT_EQ(width, unscaledWidth) << "as wide as on an output with no scale factor";
                EXPECT_EQ(height, unscaledHeight) << "as tall as on an output with no scale factor";
            }

            // Drawn at the output's pixels, not enlarged by the compositor: the headless frame at
            // the window's pixel scale, pixel for pixel.
            std::string error;
            CGImageRef expected = WindowedApp::headlessFrame(appWindow->width / 320.0, error);
            ASSERT_TRUE(expected) << error;
            EXPECT_TRUE(
                windowShows(expected, "wayland-" + std::to_string(c.width) + "-at-" + std::to_string(scale)));
            EXPECT_NE(app->log().find("on the wayland video driver"), std::string::npos) << app->log();

            // The compositor goes with all it started and its runtime folder.
            std::string runtime = weston->runtimeDirectory();
            app.reset();
            weston.reset();
            EXPECT_EQ(ChildProcess::children().size(), 1u) << "only the X server is left";
            EXPECT_FALSE(std::filesystem::exists(runtime));
            TearDown();
        }
    }
}

TEST_F(WaylandWindow, ClicksAndKeysPlayTheirSoundsOnAScaledOutput) {
    ASSERT_TRUE(startDesktop(1366, 768, 2));
    ASSERT_TRUE(launchOnWayland());
    ASSERT_TRUE(waitUntil([&] { return app->samples().size() > kSamplesASecond / 10; }))
        << "no sound output; the app said: " << app->log();
    ASSERT_TRUE(silent(app->samples())) << "nothing plays before a button is pressed";

    // Clicks land on the output's pixels; weston hands the app the pointer in window units, half
    // as many as the pixels it draws in.
    double pixelsPerPoint = appWindow->width / 320.0;
    auto click = [&](double x, double y) {
        session->click(*output, appWindow->x + static_cast<int>(x * pixelsPerPoint),
                       appWindow->y + static_cast<int>(y * pixelsPerPoint));
    };
    // The first click is repeated until one is heard, as a slow start may lose it.
    std::size_t from = app->samples().size();
    std::optional<std::size_t> played;
    waitUntil([&] {
        click(kRoosterX, kRoosterY);
        played = soundAfter(from, 2);
        return played.has_value();
    });
    ASSERT_TRUE(played) << "a click on a button plays its sound; the app said: " << app->log();

    // The click gave the window the keyboard.
    auto quiet = quietAfter(*played);
    ASSERT_TRUE(quiet);
    session->pressKey("t");
    ASSERT_TRUE(soundAfter(*quiet)) << "a key plays its button's sound";

    quiet = quietAfter(*quiet);
    ASSERT_TRUE(quiet);
    click(kBesideRoosterX, kRoosterY);
    auto afterBeside = quietAfter(app->samples().size(), kSamplesASecond / 2);
    ASSERT_TRUE(afterBeside);
    EXPECT_TRUE(silent(app->samples(*quiet))) << "a click beside the buttons plays nothing";
}
