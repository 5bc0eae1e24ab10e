#include "tests/endtoend/EndToEndSupport.h"

#include "TimedWebEngine.h"
#include "adnet/HostileReplies.h"
#include "bench/ProcessTree.h"

#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezCanvasWebView.h"
#include "ads/landing/RaVezModalViewController.h"
#include "ads/landing/RaVezSearchViewController.h"
#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/web/BrowserProcess.h"
#include "platform/web/ChromiumWebEngine.h"
#include "platform/web/WebEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SOAK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SOAK_UNDER_SANITIZER 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    unsigned long long number = std::strtoull(text, &end, 10);
    return *end == '\0' ? number : fallback;
}

// Resident anonymous memory of this process in bytes (the heap and the threads' stacks; not the
// font and library files mapped in, which grow by whole files when an odd character first needs a
// fallback font), after handing freed heap back to the system, so that what is measured is what is
// still held.
long residentBytes() {
    ::malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return std::strtol(line.c_str() + 8, nullptr, 10) * 1024;
    return 0;
}

std::set<std::string> listing(const std::string& root) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

// Where a process writes when nobody told it where: home, the XDG folders, the temporary folder
// and the working directory, all moved into one watched folder for the run.
class WatchedHome {
public:
    WatchedHome() : previousDirectory_(fs::current_path()) {
        for (const char* folder : {"home", "xdg-data", "xdg-cache", "xdg-config", "tmp", "cwd"})
            fs::create_directories(root_.path() + "/" + folder);
        for (const auto& [variable, folder] : {std::pair{"HOME", "home"},
                                               {"XDG_DATA_HOME", "xdg-data"},
                                               {"XDG_CACHE_HOME", "xdg-cache"},
                                               {"XDG_CONFIG_HOME", "xdg-config"},
                                               {"TMPDIR", "tmp"}}) {
            const char* value = std::getenv(variable);
            previous_.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
            ::setenv(variable, (root_.path() + "/" + folder).c_str(), 1);
        }
        fs::current_path(root_.path() + "/cwd");
    }
    ~WatchedHome() {
        fs::current_path(previousDirectory_);
        for (const auto& [variable, value] : previous_) {
            if (value)
                ::setenv(variable.c_str(), value->c_str(), 1);
            else
                ::unsetenv(variable.c_str());
        }
    }
    const std::string& root() const { return root_.path(); }

private:
    TemporaryDirectory root_;
    fs::path previousDirectory_;
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// The browser may hold the app's main loop only for a moment at a time: its script waits are
// bounded at a twentieth of a second, and the rest is slack for a busy machine, on which a wait
// also waits for a processor (a sanitizer's own, more so).
#ifdef SOAK_UNDER_SANITIZER
constexpr double kLongestBrowserCallSeconds = 5.0;
#else
constexpr double kLongestBrowserCallSeconds = 1.0;
#endif
// Far above what the browser holds with ordinary pages (a few hundred megabytes), and above what a
// hostile page may allocate (HostileReplies::memoryHogBytes), far below what it could take without
// bounds.
constexpr long kBrowserMemoryBound = 1536L * 1024 * 1024;

// What the browser's processes hold together, in bytes: the sum of their proportional resident
// sizes, which share each page among the processes that map it (their sum of resident sizes would
// count the shared libraries once per renderer). None when no browser runs.
std::optional<long> browserMemory(const TimedWebEngine& engine) {
    auto browser = std::dynamic_pointer_cast<ChromiumWebEngine>(engine.engine());
    const pid_t pid = browser ? browser->browserPid() : -1;
    if (pid <= 0)
        return std::nullopt;
    auto memory = treeMemory(processTree(pid));
    return memory ? std::optional<long>(memory->pssKilobytes * 1024) : std::nullopt;
}

// The first seed from `from` on whose first page served is that landing page: the canvas page
// asked for next then gets it.
std::uint64_t seedServingFirst(HostileReplies::LandingPage page, std::uint64_t from,
                               const std::string& baseURL) {
    for (std::uint64_t seed = from; seed < from + 100000; ++seed)
        if (HostileReplies(seed, baseURL, {}, "")
                .reply(HostileReplies::Exchange::Page, 0, "/static/iphone/canvas.html")
                .trouble == HostileReplies::landingPageTrouble(page))
            return seed;
    return from;
}

// Whether the landing page's web view is still loading.
bool pageIsLoading(RaVezModalViewController& page) {
    std::shared_ptr<UIWebView> web;
    if (auto* browser = dynamic_cast<RaVezBrowserController*>(&page))
        web = browser->webView();
    else if (auto* canvas = dynamic_cast<RaVezCanvasController*>(&page))
        web = canvas->canvas();
    else if (auto* search = dynamic_cast<RaVezSearchViewController*>(&page))
        web = search->webView();
    return web && web->isLoading();
}

class HostileSoakTest : public EndToEndTest {
protected:
    // Runs the loop in short slices of real time (for the sockets), moving the virtual clock on
    // by two seconds between them and drawing as a host would, until the predicate holds; false
    // when it has not after `seconds` virtual seconds (by default well past every time-out of the
    // ad client).
    bool settle(const std::function<bool()>& predicate, int seconds = 200) {
        for (int passed = 0; passed < seconds; passed += 2) {
            if (RunLoop::main().runUntil(predicate, 0.005))
                return true;
            time.advance(2.0);
            drawScreen();
        }
        return predicate();
    }
    // Lets a few virtual seconds pass.
    void pass(double seconds) {
        for (double passed = 0; passed < seconds; passed += 0.5) {
            RunLoop::main().runUntil([] { return false; }, 0.002);
            time.advance(0.5);
            drawScreen();
        }
    }
    // Answers whatever a click put up (alerts, landing pages), as a person would, so that the
    // soundboard is on screen again; false if something stays.
    bool clearScreen(int cycle) {
        for (int round = 0; round < 20; ++round) {
            bool shown = false;
            for (const auto& alert : UIAlertView::visibleAlerts()) {
                if (!alert->isVisible())
                    continue;
                shown = true;
                int buttons = alert->numberOfButtons();
                alert->dismissWithClickedButtonIndex(buttons > 0 ? cycle % buttons : 0, false);
            }
            if (auto page = RaVezModalViewController::onScreenLandingPage()) {
                shown = true;
                page->relinquishScreen();
            }
            pass(1.0);
            if (!shown && !RaVezModalViewController::onScreenLandingPage() &&
                UIAlertView::visibleAlerts().empty())
                return true;
        }
        return false;
    }

    void openEachKindOfLandingPage(bool browserEngine);
    // Runs the app with the virtual clock following real time, as liveUntil does, for at most
    // `seconds` of real time or until the predicate holds.
    bool liveFor(double seconds, const std::function<bool()>& predicate) {
        using namespace std::chrono;
        const auto end = steady_clock::now() + duration<double>(seconds);
        auto last = steady_clock::now();
        for (;;) {
            if (predicate())
                return true;
            if (steady_clock::now() >= end)
                return false;
            RunLoop::main().runUntil(predicate, 0.02);
            const auto now = steady_clock::now();
            time.advance(std::min(0.1, duration<double>(now - last).count()));
            last = now;
            drawScreen();
        }
    }
    // The browser's bounds, checked after `what`: no call into it held the main loop long, and
    // its processes hold no more than their bound.
    void expectBrowserWithinBounds(const std::string& what) {
        if (!timedEngine_)
            return;
        const auto& longest = timedEngine_->longestCall();
        EXPECT_LT(longest.seconds, kLongestBrowserCallSeconds)
            << "the browser held the main loop in " << longest.what << " during " << what;
        if (auto memory = browserMemory(*timedEngine_)) {
            EXPECT_LT(*memory, kBrowserMemoryBound) << "the browser's processes after " << what;
            peakBrowserMemory_ = std::max(peakBrowserMemory_, *memory);
        }
        longestBrowserCall_ = std::max(longestBrowserCall_, longest.seconds);
        timedEngine_->resetLongestCall();
    }
    void visitHostileLandingPages(std::uint64_t seed);
    void soak(int cycles, std::uint64_t seed);
    ~HostileSoakTest() override { WebEngine::setShared(nullptr); }

    WatchedHome home;
    // The browser engine, timed, in the run with the browser.
    std::shared_ptr<TimedWebEngine> timedEngine_;
    double longestBrowserCall_ = 0;
    long peakBrowserMemory_ = 0;
};

// Each hostile landing page of the network once, where a click would show it: the canvas-minded
// ones (and those that make the app wait on the page's script) in the canvas, served as its page,
// the others in the embedded browser. After each: the browser held the main loop only briefly,
// its processes stay within their bound (while the page is shown too), and once the screen is
// cleared a sound button plays.
void HostileSoakTest::visitHostileLandingPages(std::uint64_t seed) {
    using LandingPage = HostileReplies::LandingPage;
    const std::string base = adnet.server().baseURL();
    struct Visit {
        LandingPage page;
        bool inCanvas;
    };
    std::vector<Visit> visits;
    for (LandingPage page : HostileReplies::allLandingPages)
        if (page != LandingPage::CanvasThatLeaves)
            visits.push_back({page, false});
    for (LandingPage page : {LandingPage::CanvasThatLeaves, LandingPage::BusyTitle,
                             LandingPage::AlertingTitle, LandingPage::TelFlood})
        visits.push_back({page, true});

    int visited = 0;
    for (const Visit& visit : visits) {
        const std::string name = std::string(HostileReplies::landingPageName(visit.page)) +
                                 (visit.inCanvas ? " in the canvas" : " in the browser");
        SCOPED_TRACE(name);
        ASSERT_TRUE(adView());
        const auto started = std::chrono::steady_clock::now();
        timedEngine_->resetLongestCall();
        std::shared_ptr<RaVezModalViewController> landing;
        std::shared_ptr<UIWebView> web;
        if (visit.inCanvas) {
            adnet.server().setHostileSeed(seedServingFirst(visit.page, seed, base));
            auto canvas = std::make_shared<RaVezCanvasController>();
            canvas->presentCanvasFromView(adView(), NSURL::URLWithString(base + "/landing/drum-studio.html"),
                                          "Drum Studio", {});
            web = canvas->canvas();
            landing = canvas;
        } else {
            adnet.server().setHostileSeed(seed);
            auto browser = RaVezBrowserController::create();
            browser->presentBrowserFromView(
                adView(), NSURL::URLWithString(base + HostileReplies::landingPagePath(visit.page)), {});
            web = browser->webView();
            landing = browser;
        }
        // The page at work: its first load over, or failed with an alert (a page may also go
        // on loading for ever); the memory hog until it has all it may take or its renderer has
        // been ended. Then a moment more of whatever it does.
        liveFor(20, [&] {
            return !UIAlertView::visibleAlerts().empty() ||
                   (RaVezModalViewController::onScreenLandingPage() == landing && web && !web->isLoading());
        });
        if (visit.page == LandingPage::MemoryHog) {
            liveFor(30, [&] {
                return !UIAlertView::visibleAlerts().empty() ||
                       (web && web->pageTitle().starts_with("Hoarded"));
            });
        }
        liveFor(1.0, [] { return false; });
        if (auto memory = browserMemory(*timedEngine_)) {
            EXPECT_LT(*memory, kBrowserMemoryBound) << "the browser's processes while the page is shown";
            peakBrowserMemory_ = std::max(peakBrowserMemory_, *memory);
        }
        ASSERT_TRUE(clearScreen(visited)) << "a landing page or alert stays on screen";
        web.reset();
        landing.reset();
        EXPECT_TRUE(soundButtonPlays(1 + visited % ClatterboxViewController::kSoundCount));
        const double longest = timedEngine_->longestCall().seconds;
        expectBrowserWithinBounds(name);
        std::printf(
            "soak: %s for %.1f s, the longest call into the browser %.0f ms, its processes %.0f MB\n",
            name.c_str(), std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            longest * 1000, static_cast<double>(browserMemory(*timedEngine_).value_or(0)) / (1 << 20));
        ++visited;
    }
    std::printf("soak: %d hostile landing pages visited; the longest call into the browser %.0f ms, its "
                "processes at most %.0f MB\n",
                visited, longestBrowserCall_ * 1000, static_cast<double>(peakBrowserMemory_) / (1 << 20));
}

// Opens each kind of landing page once, from valid ads, and closes it again. The ad client keeps
// the last page of each kind (with its picture) until the next of its kind; memory is measured
// right after this, so that it counts these pages and not whichever ones the hostile network's
// timing happened to leave behind.
void HostileSoakTest::openEachKindOfLandingPage(bool browserEngine) {
    for (const char* id : {"horn-pro", "drum-studio", "sound-search"}) {
        SCOPED_TRACE(id);
        auto controller = adController();
        ASSERT_TRUE(controller);
        // The network is well behaved here, so the clock follows real time: on a busy machine a
        // faster one would time the ad out. A refresh while the hostile network's last ad is still
        // under way asks for nothing, so the queued ad may take a few refreshes to be shown.
        auto shows = [&] {
            auto ad = controller->currentlyDisplayedAd();
            return ad && ad->accountingPixelUrl() &&
                   ad->accountingPixelUrl()->find("/" + std::string(id) + ".gif") != std::string::npos;
        };
        // An image banner on show is never replaced (the ad client's rule), so no other ad, nor
        // its page, can come up: memory is then measured as it stands.
        auto bannerStays = [&] {
            auto ad = controller->currentlyDisplayedAd();
            return ad && ad->medium() == RaVezAd::MediumBanner;
        };
        for (int refresh = 0; refresh < 5 && (refresh == 0 || !shows()); ++refresh) {
            if (bannerStays())
                return;
            // Exactly this ad in the queue, whether or not the last refresh took it.
            ASSERT_TRUE(adnet.post("/_reset", ""));
            queueAd(id);
            time.advance(AdViewController::kRefreshInterval);
            ASSERT_TRUE(liveUntil([&] { return !controller->loadingAd(); }));
            ASSERT_TRUE(clearScreen(0));
        }
        if (bannerStays())
            return;
        ASSERT_TRUE(shows()) << "the ad " << id << " is not shown";
        drawScreen();
        const std::size_t clicksBefore = records("click").size();
        time.advance(1.5);
        touch(UITouchPhaseBegan, onAd(160, 24));
        time.advance(0.1);
        touch(UITouchPhaseEnded, onAd(160, 24));
        // A search ad's tap opens its page at once; the others report a click first.
        const bool reportsClick = std::string_view(id) != "sound-search";
        if (reportsClick) {
            ASSERT_TRUE(liveUntil([&] { return records("click").size() > clicksBefore; }));
        }
        // The canvas page shows only a page with its bridge, which plain pages are not.
        const bool opens = std::string_view(id) != "drum-studio" || browserEngine;
        // The page is on screen and done loading before it is closed: the clock jumps a whole
        // refresh interval next, which would time out a load still under way.
        if (opens) {
            ASSERT_TRUE(liveUntil([] {
                auto page = RaVezModalViewController::onScreenLandingPage();
                return page && !pageIsLoading(*page);
            }));
        }
        pass(2);
        ASSERT_TRUE(clearScreen(0));
    }
}

// The app through hundreds of ad cycles against the hostile network: it never crashes or hangs,
// the soundboard keeps answering, nothing is written outside the app's data directory (and the
// browser's profile, which is gone once the browser is), and memory stays flat between cycle 100
// (or the middle of a shorter run) and the last.
void HostileSoakTest::soak(int cycles, std::uint64_t seed) {
    // Memory is compared from this cycle on: a few warm-up cycles first, as caches and pools fill.
    const int baselineCycle = cycles >= 120 ? 100 : std::max(1, cycles / 2);

    // Blocks of the hostile network's size (up to a few megabytes) come from their own mappings
    // and go back to the system when freed; with the allocator's sliding threshold they would
    // stay in its heap after the first, and the resident size would measure the allocator.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    const std::set<std::string> before = listing(home.root());
    const bool browserEngine = timedEngine_ != nullptr;
    // The app gives up on ads when its first ad fails, so the trouble starts after it.
    queueAd("horn-pro");
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_EQ(logCount(kReceived), 1);
    openEachKindOfLandingPage(browserEngine);
    if (HasFatalFailure())
        return;
    if (browserEngine) {
        visitHostileLandingPages(seed);
        if (HasFatalFailure())
            return;
    }
    adnet.server().setHostileSeed(seed);

    long baseline = 0;
    int clicks = 0, shownAds = 0, freshAds = 0, answered = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle) + " of seed " + std::to_string(seed));
        // The records of a cycle are what it needs; older ones would only grow the heap measured.
        ASSERT_TRUE(adnet.post("/_reset", ""));
        auto controller = adController();
        ASSERT_TRUE(controller) << "the ad view is gone";

        const auto shownBefore = controller->currentlyDisplayedAd();
        time.advance(AdViewController::kRefreshInterval);
        ASSERT_TRUE(settle([&] { return !controller->loadingAd(); })) << "the fresh ad never settles";
        drawScreen();
        freshAds += controller->currentlyDisplayedAd() != shownBefore;
        shownAds += shownAdView() != nullptr;

        if (cycle % 3 == 0 && shownAdView() && !RaVezModalViewController::onScreenLandingPage()) {
            time.advance(1.5);
            touch(UITouchPhaseBegan, onAd(160, 24));
            time.advance(0.1);
            touch(UITouchPhaseEnded, onAd(160, 24));
            // The click's exchanges run; whatever they open is then closed again.
            // A click sent elsewhere by a hostile reply never reaches the network.
            clicks += settle([&] { return !records("click").empty(); }, 70);
            pass(5);
        }
        ASSERT_TRUE(clearScreen(cycle)) << "a landing page or alert stays on screen";
        expectBrowserWithinBounds("cycle " + std::to_string(cycle));

        if (cycle % 10 == 0) {
            EXPECT_TRUE(soundButtonPlays(1 + cycle % ClatterboxViewController::kSoundCount));
            ++answered;
        }
        if (cycle == baselineCycle) {
            // (The hostile network starts its trouble over when it is turned on again.)
            adnet.server().setHostileSeed(std::nullopt);
            openEachKindOfLandingPage(browserEngine);
            if (HasFatalFailure())
                return;
            baseline = residentBytes();
            adnet.server().setHostileSeed(seed);
        }
        if (cycle % 50 == 0)
            std::printf("soak: cycle %d, resident %.1f MB\n", cycle,
                        static_cast<double>(residentBytes()) / (1 << 20));
    }
    adnet.server().setHostileSeed(std::nullopt);
    openEachKindOfLandingPage(browserEngine);
    if (HasFatalFailure())
        return;
    const long last = residentBytes();
    // The browser, if any, ends with its engine and takes its profile along.
    WebEngine::setShared(nullptr);
    timedEngine_.reset();

    EXPECT_TRUE(soundButtonPlays(1)) << "the soundboard still answers";
    bool turned = false;
    RunLoop::main().post([&] { turned = true; });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return turned; }, 5.0)) << "the run loop still turns";

    std::vector<std::string> elsewhere;
    for (const auto& path : listing(home.root()))
        if (!before.contains(path))
            elsewhere.push_back(path);
    EXPECT_EQ(elsewhere, std::vector<std::string>{}) << "written outside the data directory";

    std::printf(
        "soak: seed %llu, %d cycles, %d fresh ads, %d with an ad shown, %d clicks reached the network, "
        "%d sound checks; resident %.1f MB at cycle %d, %.1f MB at the end\n",
        static_cast<unsigned long long>(seed), cycles, freshAds, shownAds, clicks, answered,
        static_cast<double>(baseline) / (1 << 20), baselineCycle, static_cast<double>(last) / (1 << 20));
#ifndef SOAK_UNDER_SANITIZER
    // Under 5% growth, with 1 MB of slack for the allocator's own noise; a sanitizer's bookkeeping
    // (quarantine, shadow memory) would swamp it.
    EXPECT_LT(static_cast<double>(last), static_cast<double>(baseline) * 1.05 + (1 << 20))
        << "resident " << baseline << " bytes at cycle " << baselineCycle << ", " << last << " at the end";
#endif
}

// SOAK_CYCLES (default 150) and SOAK_SEED.
TEST_F(HostileSoakTest, AppSurvivesTheHostileNetwork) {
    soak(static_cast<int>(environmentNumber("SOAK_CYCLES", 150)), environmentNumber("SOAK_SEED", 20090617));
}

// The same with landing pages in the real browser (SOAK_BROWSER_CYCLES, default 150): hostile
// pages, redirects and addresses reach a browser, which must neither take the app down nor
// write outside its profile.
TEST_F(HostileSoakTest, AppSurvivesTheHostileNetworkWithTheBrowser) {
    if (access(BrowserProcess::defaultExecutable().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no browser at " << BrowserProcess::defaultExecutable();
    timedEngine_ = std::make_shared<TimedWebEngine>(ChromiumWebEngine::create());
    WebEngine::setShared(timedEngine_);
    soak(static_cast<int>(environmentNumber("SOAK_BROWSER_CYCLES", 150)),
         environmentNumber("SOAK_SEED", 20090617) + 1);
}

} // namespace
