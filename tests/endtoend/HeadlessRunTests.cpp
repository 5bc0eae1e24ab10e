#include "EndToEndSupport.h"

#include "platform/graphics/ImageDecoder.h"
#include "platform/host/Host.h"
#include "platform/host/HostOptions.h"
#include "platform/host/InputScript.h"
#include "platform/web/BrowserProcess.h"
#include "tests/support/SpawnProgram.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <regex>
#include <set>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kDemoScript = sourcePath("app/demo.script");

bool isPNG(const std::string& path) {
    std::string bytes = readWholeFile(path);
    return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

// The samples of a 16-bit PCM WAV file (its "data" chunk); none for anything else.
std::vector<std::int16_t> wavSamples(const std::string& path) {
    std::string bytes = readWholeFile(path);
    auto le = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return {};
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::size_t size = le(at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            std::vector<std::int16_t> samples;
            for (std::size_t i = at + 8; i + 1 < bytes.size() && i + 1 < at + 8 + size; i += 2)
                samples.push_back(static_cast<std::int16_t>(le(i, 2)));
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

struct Program {
    int status = -1; // exit status; -1 when it did not exit by itself in time
    std::string out;
    std::string err;
};

// Runs the program in `directory` with the environment changed as given (a value of none removes
// the variable), stopping it after `limitSeconds` of real time.
Program runProgram(const std::vector<std::string>& arguments, const std::string& directory,
                   const EnvironmentChanges& environment, const std::string& logs,
                   double limitSeconds = 120) {
    const std::string outPath = logs + "/stdout", errPath = logs + "/stderr";
    Program result;
    const pid_t pid = spawnProgram(
        arguments, environment,
        [&](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
            posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
            posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        },
        result.err);
    if (pid < 0)
        return result;
    // Waits on the process's descriptor, so a hung program is stopped instead of hanging the test.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd watch{pidfd, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&watch, 1, static_cast<int>(limitSeconds * 1000));
        while (ready < 0 && errno == EINTR);
        if (ready == 0)
            ::kill(pid, SIGKILL);
        ::close(pidfd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = readWholeFile(outPath);
    result.err = readWholeFile(errPath);
    return result;
}

// Every file and directory under the root, as paths relative to it.
std::set<std::string> listing(const std::string& root) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

bool contains(CGRect rect, CGPoint point) {
    return point.x >= rect.origin.x && point.x < rect.origin.x + rect.size.width &&
           point.y >= rect.origin.y && point.y < rect.origin.y + rect.size.height;
}

bool isUnder(const std::string& path, const std::string& folder) {
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

class HeadlessRunTest : public EndToEndTest {};

// The points the demonstration taps land on sound buttons and on the banner.
TEST_F(HeadlessRunTest, TheDemonstrationTapsSoundButtonsAndTheBanner) {
    auto loaded = InputScript::load(kDemoScript);
    ASSERT_TRUE(std::holds_alternative<InputScript>(loaded))
        << std::get<InputScript::Error>(loaded).description();
    ASSERT_TRUE(launch());
    auto screenFrame = [](const std::shared_ptr<UIView>& view) {
        CGRect frame = view->convertRectToView(view->bounds(), nullptr);
        frame.origin = view->window()->convertPointToScreen(frame.origin);
        return frame;
    };
    std::set<int> buttonsTapped;
    int adTaps = 0;
    for (const auto& step : std::get<InputScript>(loaded).steps()) {
        if (step.kind != InputScript::Step::Kind::Tap)
            continue;
        SCOPED_TRACE("line " + std::to_string(step.line));
        std::vector<int> hits;
        for (int number = 1; number <= ClatterboxViewController::kSoundCount; ++number)
            if (contains(screenFrame(button(number)), step.from))
                hits.push_back(number);
        bool onBanner = contains(screenFrame(adHost()->view()), step.from);
        EXPECT_EQ(hits.size() + (onBanner ? 1 : 0), 1u) << "a tap on one button or on the banner";
        buttonsTapped.insert(hits.begin(), hits.end());
        adTaps += onBanner;
    }
    EXPECT_GE(buttonsTapped.size(), 2u);
    EXPECT_EQ(adTaps, 1);
}

// The app run by the headless host on the virtual clock, as the program's main runs it: the
// script's screenshots are written, its tap on the ad is reported with the touches it implies, and
// the landing page opens in the embedded browser.
TEST_F(HeadlessRunTest, TheHostPlaysAScriptAgainstAdnet) {
    queueAd("horn-pro");
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_EQ(logCount(kReceived), 1);

    TemporaryDirectory output;
    const std::string scriptPath = output.path() + "/script";
    {
        std::ofstream script(scriptPath);
        script << "at 1 screenshot ad.png\n"
               << "at 2 tap 57.3 455.6\n"
               << "at 2.5 screenshot click.png\n"
               << "at 4 quit\n";
    }
    HostOptions options;
    options.virtualClock = true;
    options.headless = true;
    options.scale = 1;
    options.scriptPath = scriptPath;
    options.outputDirectory = output.path() + "/frames";
    auto sceneOfApp = std::make_shared<UIApplicationScene>();
    auto created = Host::create(options, sceneOfApp);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Host>>(created)) << std::get<std::string>(created);
    Host& host = *std::get<std::unique_ptr<Host>>(created);
    EXPECT_EQ(host.name(), "headless");
    const double start = time.now();
    testing::internal::CaptureStdout();
    int status = host.run();
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << said;
    EXPECT_GE(time.now() - start, 4.0) << "the script's time is the virtual clock's";

    for (const char* name : {"ad.png", "click.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isPNG(options.outputDirectory + "/" + name));
        EXPECT_NE(said.find(name), std::string::npos) << said;
    }
    // The virtual clock does not wait for the network: a click reply that is slow in real time
    // lands after the script's end.
    ASSERT_TRUE(waitFor([&] { return !records("click").empty(); })) << said;
    auto clicks = records("click");
    ASSERT_EQ(clicks.size(), 1u) << said;
    EXPECT_EQ(clicks[0].body, R"({"interactions":["0,57,24,1.000000","1,57,24,1.050000"]})");
    // The landing page opens in the embedded browser, not outside the app.
    auto browser = waitForBrowser();
    ASSERT_TRUE(browser) << said;
    EXPECT_EQ(browserPage(*browser), adnet.url("/landing/horn-pro.html"));
    EXPECT_TRUE(host.openedURLs().empty());
    // Drawn twice, fired once.
    ASSERT_TRUE(waitFor([&] { return pixelPaths().size() >= 2; }));
    drain();
    std::vector<std::string> pixels = pixelPaths();
    std::sort(pixels.begin(), pixels.end());
    EXPECT_EQ(pixels, (std::vector<std::string>{"/pixel/cpm/horn-pro.gif", "/pixel/tracking/horn-pro.gif"}));
}

// ./run's demonstration, played by the built program with its own bundle against adnet: its
// screenshots and sound are written, the ad is clicked, and nothing is written outside the data
// directory given on the command line and the output directory.
TEST_F(HeadlessRunTest, TheDemonstrationAsRunPlaysItWritesOnlyItsDataAndOutput) {
    queueAd("horn-pro");
    TemporaryDirectory root;
    for (const char* folder : {"home", "xdg-data", "xdg-cache", "xdg-config", "tmp", "cwd"})
        fs::create_directories(root.path() + "/" + folder);
    const std::set<std::string> before = listing(root.path());
    TemporaryDirectory logs; // outside the tree that is watched

    const std::string program = std::string(CLATTERBOX_BINARY_DIR) + "/app/clatterbox";
    const std::string data = root.path() + "/data", out = root.path() + "/out";
    Program run = runProgram({program, "-RaVezAdServerHost", adnetHost(), "-RaVezContentHost", adnetHost(),
                              "--virtual-clock", "--script", kDemoScript, "--output", out, "--audio-out",
                              "demo.wav", "--data-dir", data},
                             root.path() + "/cwd",
                             {{"HOME", root.path() + "/home"},
                              {"XDG_DATA_HOME", root.path() + "/xdg-data"},
                              {"XDG_CACHE_HOME", root.path() + "/xdg-cache"},
                              {"XDG_CONFIG_HOME", root.path() + "/xdg-config"},
                              {"TMPDIR", root.path() + "/tmp"},
                              {"DISPLAY", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt}},
                             logs.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    for (const char* name : {"1-launch.png", "2-first-ad.png", "3-sounds.png", "4-click.png",
                             "5-after-click.png", "6-back.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isPNG(out + "/" + name));
        EXPECT_NE(run.out.find(name), std::string::npos) << "says where it wrote";
    }
    // The landing page as the browser drew it, in the demonstration's screenshot of it: the page's
    // title in the navigation bar (read from the page) and the page's own text in its picture,
    // where a plain page shows nothing but its address line at the top.
    if (access(BrowserProcess::defaultExecutable().c_str(), X_OK) == 0) {
        std::string shot = readWholeFile(out + "/5-after-click.png");
        CGImageRef landing =
            ImageDecoder::decode(reinterpret_cast<const std::uint8_t*>(shot.data()), shot.size());
        ASSERT_TRUE(landing);
        auto pixelsIn = [&](CGRect area, const std::function<bool(int, int, int)>& test) {
            const double scale = static_cast<double>(landing->width()) / 320;
            int count = 0;
            for (auto y = static_cast<std::size_t>(area.origin.y * scale);
                 y < static_cast<std::size_t>((area.origin.y + area.size.height) * scale); ++y)
                for (auto x = static_cast<std::size_t>(area.origin.x * scale);
                     x < static_cast<std::size_t>((area.origin.x + area.size.width) * scale); ++x) {
                    std::uint32_t pixel = landing->argbAt(x, y);
                    count += test(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
                }
            return count;
        };
        auto white = [](int r, int g, int b) { return r >= 0xF0 && g >= 0xF0 && b >= 0xF0; };
        auto dark = [](int r, int g, int b) { return r < 0x60 && g < 0x60 && b < 0x60; };
        EXPECT_GT(pixelsIn(CGRectMake(95, 28, 50, 20), white), 20) << "the page's title in the bar";
        EXPECT_GT(pixelsIn(CGRectMake(10, 120, 300, 100), dark), 100) << "the page's text";
    }

    std::vector<std::int16_t> sound = wavSamples(out + "/demo.wav");
    EXPECT_FALSE(sound.empty());
    EXPECT_TRUE(std::any_of(sound.begin(), sound.end(), [](std::int16_t sample) { return sample != 0; }))
        << "the sounds tapped are heard";

    auto clicks = records("click");
    ASSERT_EQ(clicks.size(), 1u) << run.out << run.err;
    EXPECT_TRUE(std::regex_match(
        clicks[0].body, std::regex(R"(\{"interactions":\["0,160,24,\d+\.\d{6}","1,160,24,\d+\.\d{6}"\]\})")))
        << clicks[0].body;
    // The landing page opened inside the app (the embedded browser), so nothing was handed out.
    EXPECT_EQ(run.out.find("asked to open"), std::string::npos) << run.out;

    // What the run added: its data directory (the ad client's caches among it), its output, and
    // nothing else.
    std::vector<std::string> elsewhere;
    bool cached = false;
    for (const auto& path : listing(root.path())) {
        if (before.contains(path))
            continue;
        if (isUnder(path, "data"))
            cached = cached || isUnder(path, "data/Documents/ravez");
        else if (!isUnder(path, "out"))
            elsewhere.push_back(path);
    }
    EXPECT_EQ(elsewhere, std::vector<std::string>{});
    EXPECT_TRUE(cached);
}

} // namespace
