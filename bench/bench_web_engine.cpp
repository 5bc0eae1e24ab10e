// The real web engine as a user meets it: the app in this process against adnet on 127.0.0.1, on
// the real clock, its web views on the headless browser. Measured: from a tap on a "url" banner
// (the touch delivered) to the first painted picture of the landing page in the embedded
// browser's web view; the first tap separately, since it also starts the browser. The page loads
// and is pictured while the landing page's entry transition runs; the page's load event is
// reported beside its first picture. Then the memory
// of the browser's processes with that one landing page loaded, summed over the browser's process
// group and its descendants (Pss shares each page among the processes that map it, so its sum is
// the tree's real cost; the sum of Rss counts shared pages once per process), and each process's
// own share. Another browser running on the machine maps the same program and so takes a part of
// its pages' cost: measure on a machine where no other browser runs.
//
// Then the app's responsiveness while hostile landing pages are shown in the embedded browser
// (a redirect loop, title getters that spin or alert, a page that reloads itself, one that keeps
// its renderer busy past its load's time-out, a 40 MB title): the longest stall of the main loop,
// seen by a timer that should fire every 10 ms.
//
// Last, the browser's memory while pages that take memory are shown in the embedded browser:
// the peak of its process tree (Pss and Rss summed, sampled every 250 ms), and whether the page's
// load failed (its renderer crashed). Each page stops by itself, at 1.5 GB at most, so that an
// unbounded browser costs the machine no more than that. Measured here (two shared cores, both
// busy with a stress test), before the browser's memory was bounded and with the bounds:
//                                        before                  bounded
//   one ordinary landing page            Pss  191 MB, Rss  426   Pss  190 MB, Rss  429
//   script objects until 1.5 GB, 40 s    Pss 1376 MB, Rss 1628   Pss  513 MB, Rss  754, load failed
//   1 GB of array buffers, 12 s          Pss 1160 MB, Rss 1460   Pss  711 MB, Rss  952
//   400 popups that never navigate, 12 s Pss  709 MB, Rss 1139   Pss  374 MB, Rss  616
// With one ordinary landing page, as root (no sandbox), the tree was 6 processes, Pss 191 MB, Rss
// 429 MB. Without the software stand-in for a graphics processor: Pss 176 MB; with the compositor,
// then the network service, in the browser's own process: 5 processes, Pss 174 MB, Rss 367 MB, then
// 4, Pss 164 MB, Rss 299 MB, tap to first picture unchanged within the machine's noise. Starting
// renderers without the zygote would leave 2 processes, Pss 153 MB, Rss 229 MB, but almost doubles
// tap to first picture. Script heap, cache and low-end settings change nothing measurable: most of
// the Pss is the browser program's own code, which no setting leaves unread.

#include "ProcessTree.h"
#include "adnet/AdnetOptions.h"
#include "adnet/AdnetServer.h"
#include "ads/core/RaVezView.h"
#include "ads/landing/RaVezBrowserController.h"
#include "ads/landing/RaVezModalViewController.h"
#include "app/AdViewController.h"
#include "app/AppClasses.h"
#include "app/ClatterboxAppDelegate.h"
#include "app/ClatterboxViewController.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGImage.h"
#include "platform/host/ApplicationLauncher.h"
#include "platform/host/HostOptions.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/net/NSURLRequest.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitClasses.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/BrowserProcess.h"
#include "platform/web/ChromiumWebEngine.h"
#include "platform/web/UIWebView.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebPageClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <curl/curl.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Moment = std::chrono::steady_clock::time_point;

constexpr int kRounds = 20;
// The banner tapped: an ad whose click response is a landing page of adnet's own.
constexpr const char* kUrlAd = "horn-pro";
// About four times what loopback gives on two shared cores (median 76-79 ms, first tap about
// 0.2 s), so that a slowdown shows before a user would feel it.
constexpr double kTargetMilliseconds = 300;
constexpr double kTargetColdMilliseconds = 1000;
constexpr double kTargetMegabytes = 120;
// No frame and no input event of the app may be held up longer than this by a page.
constexpr double kTargetStallMilliseconds = 100;
constexpr double kStallTimerInterval = 0.01;

double millisecondsBetween(Moment from, Moment to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

// Runs the app's run loop, with its display ticking, for that long whatever happens.
void runFor(double seconds) {
    RunLoop::main().runUntil([] { return false; }, seconds);
}

// Queues `count` replies of the ad on adnet, so that every ad the app asks for meanwhile
// (its first, a refresh, the one after a landing page) is that ad.
bool queueAds(const std::string& base, const std::string& id, int count) {
    for (int i = 0; i < count; ++i) {
        CURL* curl = curl_easy_init();
        const std::string url = base + "/_next?ad=" + id;
        long status = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION,
            +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
        bool queued = curl_easy_perform(curl) == CURLE_OK &&
                      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
        curl_easy_cleanup(curl);
        if (!queued)
            return false;
    }
    return true;
}

// A picture with something painted on it: a page that has not painted yet (a new page, the
// blank page before the landing page commits) is one colour all over.
bool isPainted(const CGImage& image) {
    if (image.width() == 0 || image.height() == 0)
        return false;
    const std::uint32_t first = image.argbAt(0, 0);
    for (std::size_t y = 0; y < image.height(); ++y)
        for (std::size_t x = 0; x < image.width(); ++x)
            if (image.argbAt(x, y) != first)
                return true;
    return false;
}

double megabytes(long kilobytes) {
    return static_cast<double>(kilobytes) / 1024.0;
}

// What the browser calls the process on its command line ("renderer", "gpu-process", "zygote", a
// utility by its service), "browser" for the browser itself. The browser may rewrite its command
// line into one string, so arguments are split at spaces as well.
std::string browserProcessKind(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::replace(text.begin(), text.end(), '\0', ' ');
    std::istringstream words(text);
    std::string word, kind = "browser";
    while (words >> word) {
        if (word.starts_with("--type="))
            kind = word.substr(7);
        else if (word.starts_with("--utility-sub-type="))
            kind = word.substr(19);
    }
    return kind;
}

// Each process of the tree by its kind, with its own Pss, in one line.
std::string describeProcesses(const std::set<pid_t>& processes) {
    std::string text;
    for (pid_t pid : processes) {
        auto memory = treeMemory({pid});
        if (!memory)
            continue;
        char figure[48];
        std::snprintf(figure, sizeof figure, " %.1f MB", megabytes(memory->pssKilobytes));
        text += (text.empty() ? "" : ", ") + browserProcessKind(pid) + figure;
    }
    return text;
}

// ---- The app

// The app launched in this process from its built bundle, as its main launches it, with both of
// the ad client's hosts on adnet; the display ticks on the real clock as on a screen.
class InProcessApp {
public:
    InProcessApp(const std::string& dataDirectory, const std::string& adnetHost) {
        HostOptions options;
        options.dataDirectory = dataDirectory;
        options.remainingArguments = {"-RaVezAdServerHost", adnetHost, "-RaVezContentHost", adnetHost};
        ApplicationLauncher::applySettings(options);
        NSBundle::setMainBundle(std::make_shared<NSBundle>(CLATTERBOX_BUNDLE_DIR));
        registerUIKitClasses();
        registerAppClasses();
        UINib::installViewControllerNibLoader();
        // Kept for a failed run's report, not shown among the figures.
        previousSink_ = setNSLogSink([this](const std::string& line) {
            log_.push_back(line);
            if (log_.size() > 30)
                log_.pop_front();
        });
    }
    ~InProcessApp() {
        scene_.stopDisplay();
        AdViewController::releaseKeptHostsForTesting();
        launcher_.reset();
        UIApplication::resetSharedApplication();
        UIViewController::setNibLoader(nullptr);
        NSBundle::setMainBundle(nullptr);
        setNSLogSink(previousSink_);
    }
    InProcessApp(const InProcessApp&) = delete;
    InProcessApp& operator=(const InProcessApp&) = delete;

    std::optional<std::string> launch() {
        launcher_ = std::make_unique<ApplicationLauncher>();
        if (auto error = launcher_->launch())
            return error;
        scene_.startDisplay([] {}, 1.0 / 60);
        return std::nullopt;
    }

    // The view showing the current ad, once there is one.
    std::shared_ptr<UIView> shownAd() const {
        auto delegate = std::dynamic_pointer_cast<ClatterboxAppDelegate>(
            UIApplication::sharedApplication()->delegate().lock());
        if (!delegate || !delegate->viewController())
            return nullptr;
        for (const auto& subview : delegate->viewController()->view()->subviews())
            if (auto host = std::dynamic_pointer_cast<AdViewController>(subview->viewController()))
                return host->raVezAd() ? host->raVezAd()->viewWithTag(1) : nullptr;
        return nullptr;
    }

    // A tap in the middle of the view, through the application as the hosts send it.
    static void tap(const UIView& view) {
        CGRect frame = view.convertRectToView(view.bounds(), nullptr);
        CGPoint centre = view.window()->convertPointToScreen(
            CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, centre);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, centre);
    }

    void printLog() const {
        for (const auto& line : log_)
            std::printf("  %s\n", line.c_str());
    }

private:
    std::unique_ptr<ApplicationLauncher> launcher_;
    UIApplicationScene scene_;
    std::deque<std::string> log_;
    NSLogSink previousSink_;
};

// When each page reached its milestones, in the order they came.
struct PageMilestones {
    // The first load's finish (the browser's load event).
    std::vector<Moment> loaded;
    // The first painted picture, the moment the web view's layer has it.
    std::vector<Moment> painted;
};

// The browser engine as the app's web views get it, with a look at what its pages tell them.
class WatchedEngine final : public WebEngine {
public:
    explicit WatchedEngine(std::shared_ptr<ChromiumWebEngine> engine) : engine_(std::move(engine)) {}

    std::string name() const override { return engine_->name(); }
    std::shared_ptr<WebPage> createPage(std::weak_ptr<WebPageClient> client) override {
        // Kept here, as pages hold their clients weakly; a web view per tap.
        auto watcher = std::make_shared<PageWatcher>(std::move(client), milestones_);
        watchers_.push_back(watcher);
        return engine_->createPage(watcher);
    }

    const std::shared_ptr<ChromiumWebEngine>& engine() const { return engine_; }
    const PageMilestones& milestones() const { return milestones_; }

private:
    // Passes everything on to the web view, noting the page's milestones on the way.
    class PageWatcher final : public WebPageClient {
    public:
        PageWatcher(std::weak_ptr<WebPageClient> view, PageMilestones& milestones)
            : view_(std::move(view)), milestones_(milestones) {}

        bool pageShouldStartNavigation(WebPage& page, const NSURLRequest& request,
                                       UIWebViewNavigationType type) override {
            auto view = view_.lock();
            return !view || view->pageShouldStartNavigation(page, request, type);
        }
        void pageDidStartLoad(WebPage& page) override {
            if (auto view = view_.lock())
                view->pageDidStartLoad(page);
        }
        void pageDidFinishLoad(WebPage& page) override {
            if (!loaded_) {
                loaded_ = true;
                milestones_.loaded.push_back(std::chrono::steady_clock::now());
            }
            if (auto view = view_.lock())
                view->pageDidFinishLoad(page);
        }
        void pageDidFailLoad(WebPage& page, const NSError& error) override {
            if (auto view = view_.lock())
                view->pageDidFailLoad(page, error);
        }
        void pageDidChangeContents(WebPage& page, const std::shared_ptr<CGImage>& contents) override {
            auto view = view_.lock();
            if (!view)
                return;
            view->pageDidChangeContents(page, contents);
            if (!painted_ && contents && isPainted(*contents)) {
                painted_ = true;
                milestones_.painted.push_back(std::chrono::steady_clock::now());
            }
        }

    private:
        std::weak_ptr<WebPageClient> view_;
        PageMilestones& milestones_;
        bool loaded_ = false;
        bool painted_ = false;
    };

    std::shared_ptr<ChromiumWebEngine> engine_;
    std::vector<std::shared_ptr<PageWatcher>> watchers_;
    PageMilestones milestones_;
};

// Milliseconds from the tap to the landing page's milestones.
struct Round {
    double painted = 0;
    double loaded = 0;
};

// Taps the banner and follows its landing page until its first painted picture in the browser's
// web view; `whileShown` then runs with the page loaded and on screen, before Done closes it.
// None when a step does not come.
std::optional<Round> tapToFirstPicture(InProcessApp& app, const WatchedEngine& engine,
                                       const std::function<void()>& whileShown = {}) {
    // The banner back and settled: after a landing page the app may show a fresh ad.
    std::shared_ptr<UIView> banner;
    if (!RunLoop::main().runUntil(
            [&] {
                banner = app.shownAd();
                return banner && banner->window() && !RaVezModalViewController::onScreenLandingPage();
            },
            15)) {
        std::printf("no banner to tap\n");
        return std::nullopt;
    }
    runFor(0.5);
    banner = app.shownAd();
    if (!banner || !banner->window()) {
        std::printf("the banner went away before the tap\n");
        return std::nullopt;
    }

    const PageMilestones& milestones = engine.milestones();
    const std::size_t paintedBefore = milestones.painted.size(), loadedBefore = milestones.loaded.size();
    Moment tapped = std::chrono::steady_clock::now();
    InProcessApp::tap(*banner);
    if (!RunLoop::main().runUntil(
            [&] {
                return milestones.painted.size() > paintedBefore && milestones.loaded.size() > loadedBefore;
            },
            30)) {
        std::printf("the landing page did not load and paint\n");
        return std::nullopt;
    }
    Round round{millisecondsBetween(tapped, milestones.painted[paintedBefore]),
                millisecondsBetween(tapped, milestones.loaded[loadedBefore])};

    std::shared_ptr<RaVezBrowserController> browser;
    if (!RunLoop::main().runUntil(
            [&] {
                browser = std::dynamic_pointer_cast<RaVezBrowserController>(
                    RaVezModalViewController::onScreenLandingPage());
                return browser && browser->webView();
            },
            15)) {
        std::printf("the landing page did not come on screen\n");
        return std::nullopt;
    }
    if (whileShown)
        whileShown();
    // Done.
    browser->dismissModal();
    if (!RunLoop::main().runUntil([] { return !RaVezModalViewController::onScreenLandingPage(); }, 10)) {
        std::printf("the landing page did not give the screen back\n");
        return std::nullopt;
    }
    return round;
}

// ---- Hostile pages

struct HostilePage {
    const char* name;
    const char* file;
    std::string html;
    // How long it is shown.
    double seconds;
    // The time-out of its request; 0: the browser's own request, as a click opens it.
    double requestTimeout = 0;
};

std::string titledPage(const std::string& title, const std::string& head, const std::string& body = {}) {
    return "<!doctype html><html><head><title>" + title + "</title>" + head + "</head><body><p>" + title +
           "</p>" + body + "</body></html>";
}

std::vector<HostilePage> hostilePages() {
    const std::string spinningTitle =
        "<script>Object.defineProperty(document, 'title', {get() { while (true) {} }});</script>";
    const std::string alertingTitle = "<script>Object.defineProperty(document, 'title', {get() { "
                                      "alert('title'); return 'Alert'; }});</script>";
    return {
        {"a redirect loop (meta refresh 0)", "hostile-refresh.html",
         titledPage("Refresh", "<meta http-equiv=\"refresh\" content=\"0;url=hostile-refresh.html\">"), 6},
        {"a title getter that spins", "hostile-spinning-title.html", titledPage("Spinning", spinningTitle),
         6},
        {"a title getter that alerts", "hostile-alerting-title.html", titledPage("Alerting", alertingTitle),
         6},
        {"a page that reloads every second with an alerting title", "hostile-reloading.html",
         titledPage("Reloading", alertingTitle,
                    "<script>setTimeout(() => location.reload(), 1000);</script>"),
         6},
        {"a page that spins past its load's time-out (3 s)", "hostile-spinning-page.html",
         titledPage("Busy", "",
                    "<script>const end = Date.now() + 8000; while (Date.now() < end) {}</script>"),
         10, 3},
        {"a 40 MB title", "hostile-huge-title.html",
         titledPage("Huge", "", "<script>document.title = 'x'.repeat(40 * 1024 * 1024);</script>"), 6},
    };
}

// Pages that take memory in the browser, each stopping by itself at about 1.5 GB.
std::vector<HostilePage> memoryTakingPages() {
    return {
        {"script objects until 1.5 GB", "hostile-script-objects.html",
         titledPage("Objects", "",
                    "<script>const kept = []; let megabytes = 0;"
                    "function more() { for (let i = 0; i < 20; ++i) {"
                    "  const objects = []; for (let j = 0; j < 10000; ++j) objects.push({j, text: 'x' + j});"
                    "  kept.push(objects); } megabytes += 12; if (megabytes < 1536) setTimeout(more, 0); }"
                    "more();</script>"),
         40},
        {"1 GB of array buffers", "hostile-array-buffers.html",
         titledPage(
             "Buffers", "",
             "<script>const kept = []; let megabytes = 0;"
             "function more() { const block = new Uint8Array(16 << 20); block.fill(1); kept.push(block);"
             "  megabytes += 16; if (megabytes < 1024) setTimeout(more, 0); }"
             "more();</script>"),
         12},
        {"400 popups that never navigate", "hostile-blank-popups.html",
         titledPage("Popups", "", "<script>for (let i = 0; i < 400; ++i) window.open('');</script>"), 12},
    };
}

// Adnet's own content with the hostile pages among its landing pages.
bool writeContentWithHostilePages(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::copy(AdnetOptions::defaultContentFolder(), folder, fs::copy_options::recursive, error);
    if (error)
        return false;
    std::vector<HostilePage> pages = hostilePages();
    for (auto& page : memoryTakingPages())
        pages.push_back(std::move(page));
    for (const auto& page : pages) {
        std::ofstream file(folder / "landing" / page.file, std::ios::binary);
        file << page.html;
        if (!file)
            return false;
    }
    return true;
}

// The main thread's own processor time, in milliseconds.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Stall {
    double milliseconds = 0;
    // How much of it the main thread spent running; the rest it waited (for the browser, or for a
    // processor on a busy machine).
    double runningMilliseconds = 0;
};

// The longest gap between two firings of a timer that should fire every 10 ms, beyond its
// interval.
class StallWatch {
public:
    StallWatch() : last_(std::chrono::steady_clock::now()), lastRunning_(threadCpuMilliseconds()) {
        timer_ = RunLoop::main().scheduleRepeating(kStallTimerInterval, [this] {
            const Moment now = std::chrono::steady_clock::now();
            const double running = threadCpuMilliseconds();
            const double stall = millisecondsBetween(last_, now) - kStallTimerInterval * 1000;
            if (stall > longest_.milliseconds)
                longest_ = {stall, running - lastRunning_};
            last_ = now;
            lastRunning_ = running;
        });
    }
    ~StallWatch() { timer_.invalidate(); }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    const Stall& longest() const { return longest_; }

private:
    RunLoop::TimerHandle timer_;
    Moment last_;
    double lastRunning_;
    Stall longest_;
};

// The banner, back on screen with no landing page over it; none when it does not come.
std::shared_ptr<UIView> settledBanner(InProcessApp& app) {
    std::shared_ptr<UIView> banner;
    if (!RunLoop::main().runUntil(
            [&] {
                banner = app.shownAd();
                return banner && banner->window() && !RaVezModalViewController::onScreenLandingPage();
            },
            15))
        return nullptr;
    return banner;
}

// Shows the page in the embedded browser over the banner, as a click would.
std::shared_ptr<RaVezBrowserController> presentPage(const std::shared_ptr<UIView>& banner,
                                                    const HostilePage& page, const std::string& url) {
    auto browser = RaVezBrowserController::create();
    if (page.requestTimeout > 0) {
        browser->presentBrowserFromView(banner, NSURL::URLWithString("about:blank"), {});
        browser->webView()->loadRequest(NSURLRequest(
            NSURL::URLWithString(url), NSURLRequestCachePolicy::UseProtocolCachePolicy, page.requestTimeout));
    } else {
        browser->presentBrowserFromView(banner, NSURL::URLWithString(url), {});
    }
    return browser;
}

// Dismisses the alerts the page's failures left, then Done; false when the screen does not come
// back.
bool closePage(RaVezBrowserController& browser) {
    for (const auto& alert : UIAlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
    browser.dismissModal();
    return RunLoop::main().runUntil([] { return !RaVezModalViewController::onScreenLandingPage(); }, 10);
}

// Shows the page in the embedded browser over the banner for its time, as a click would, and
// answers the longest stall of the main loop meanwhile; none when the browser did not come.
std::optional<Stall> longestStallWhileShown(InProcessApp& app, const HostilePage& page,
                                            const std::string& url) {
    auto banner = settledBanner(app);
    if (!banner)
        return std::nullopt;
    std::shared_ptr<RaVezBrowserController> browser;
    std::optional<Stall> longest;
    {
        StallWatch watch;
        browser = presentPage(banner, page, url);
        runFor(page.seconds);
        longest = watch.longest();
    }
    if (!closePage(*browser))
        return std::nullopt;
    return longest;
}

struct MemoryPeak {
    TreeMemory pss;
    TreeMemory rss;
    // An alert was up when the page was closed: its load failed.
    bool failed = false;
};

// Shows the page for its time and answers the peaks of the browser's process tree meanwhile
// (each sum at its own moment); none when the browser did not come.
std::optional<MemoryPeak> peakMemoryWhileShown(InProcessApp& app, const ChromiumWebEngine& engine,
                                               const HostilePage& page, const std::string& url) {
    auto banner = settledBanner(app);
    if (!banner)
        return std::nullopt;
    MemoryPeak peak;
    auto sample = [&] {
        auto memory = treeMemory(processTree(engine.browserPid()));
        if (memory && memory->pssKilobytes > peak.pss.pssKilobytes)
            peak.pss = *memory;
        if (memory && memory->rssKilobytes > peak.rss.rssKilobytes)
            peak.rss = *memory;
    };
    auto browser = presentPage(banner, page, url);
    RunLoop::TimerHandle sampler = RunLoop::main().scheduleRepeating(0.25, sample);
    runFor(page.seconds);
    sampler.invalidate();
    peak.failed = !UIAlertView::visibleAlerts().empty();
    if (!closePage(*browser))
        return std::nullopt;
    return peak;
}

} // namespace

int main() {
    if (access(BrowserProcess::defaultExecutable().c_str(), X_OK) != 0) {
        std::printf("no browser at %s\n", BrowserProcess::defaultExecutable().c_str());
        return 1;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    namespace fs = std::filesystem;
    const fs::path directory =
        fs::temp_directory_path() / ("clatterbox-bench-web-engine-" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    fs::create_directories(directory / "data");
    const fs::path content = directory / "content";
    if (!writeContentWithHostilePages(content)) {
        std::printf("the hostile pages could not be written to %s\n", content.c_str());
        fs::remove_all(directory);
        return 1;
    }
    AdnetServer network({.port = 0, .contentFolder = content.string()});
    std::string problem;
    if (!network.start(problem)) {
        std::printf("adnet: %s\n", problem.c_str());
        fs::remove_all(directory);
        return 1;
    }
    // The first ad, every refresh and the fresh ad after each landing page, with some to spare.
    if (!queueAds(network.baseURL(), kUrlAd, 3 * kRounds)) {
        std::printf("adnet did not queue the ad %s\n", kUrlAd);
        network.stop();
        fs::remove_all(directory);
        return 1;
    }

    auto engine = std::make_shared<WatchedEngine>(ChromiumWebEngine::create());
    WebEngine::setShared(engine);
    int status = 0;
    {
        InProcessApp app((directory / "data").string(), "127.0.0.1:" + std::to_string(network.port()));
        auto report = [&](const char* what) {
            std::printf("%s; the app's last log lines:\n", what);
            app.printLog();
            status = 1;
        };
        if (auto error = app.launch()) {
            std::printf("the app did not launch: %s\n", error->c_str());
            status = 1;
        } else if (!RunLoop::main().runUntil([&] { return app.shownAd() != nullptr; }, 15)) {
            report("no ad came");
        } else {
            const bool browserRunning = engine->engine()->browserPid() > 0;
            std::optional<TreeMemory> memory;
            std::string processes;
            auto cold = tapToFirstPicture(app, *engine, [&] {
                // The page's renderer done with its start.
                runFor(1.0);
                const auto tree = processTree(engine->engine()->browserPid());
                memory = treeMemory(tree);
                processes = describeProcesses(tree);
            });
            std::vector<double> painted, loaded;
            for (int round = 0; cold && round < kRounds; ++round) {
                auto times = tapToFirstPicture(app, *engine);
                if (!times)
                    break;
                painted.push_back(times->painted);
                loaded.push_back(times->loaded);
            }
            if (!cold || painted.size() != static_cast<std::size_t>(kRounds)) {
                report(cold ? "a later tap went wrong" : "the first tap went wrong");
            } else {
                const double median = percentile(painted, 0.5);
                std::printf(
                    "tap on a url banner to the landing page's first painted picture, loopback, %d taps: "
                    "median %.1f ms, 95th percentile %.1f ms, min %.1f ms [target: median <= %.0f ms%s]\n",
                    kRounds, median, percentile(painted, 0.95), percentile(painted, 0), kTargetMilliseconds,
                    median <= kTargetMilliseconds ? "" : ", MISSED");
                std::printf(
                    "  the page's load event came after median %.1f ms, 95th percentile %.1f ms (both during "
                    "the landing page's entry transition)\n",
                    percentile(loaded, 0.5), percentile(loaded, 0.95));
                std::printf(
                    "first tap (%s): first painted picture %.1f ms, load event %.1f ms [target: picture "
                    "<= %.0f ms%s]\n",
                    browserRunning ? "browser already running" : "browser start included", cold->painted,
                    cold->loaded, kTargetColdMilliseconds,
                    cold->painted <= kTargetColdMilliseconds ? "" : ", MISSED");
                if (memory) {
                    const double pss = megabytes(memory->pssKilobytes);
                    std::printf(
                        "browser process tree with one landing page: %zu processes, Pss %.1f MB, Rss %.1f MB "
                        "(summed) [target: Pss <= %.0f MB%s]\n",
                        memory->processes, pss, megabytes(memory->rssKilobytes), kTargetMegabytes,
                        pss <= kTargetMegabytes ? "" : ", MISSED");
                    std::printf("  Pss by process: %s\n", processes.c_str());
                } else {
                    std::printf("the browser's memory could not be read\n");
                    status = 1;
                }
                std::printf(
                    "longest stall of the main loop (a timer every %.0f ms) while a hostile landing page "
                    "is shown [target: <= %.0f ms]:\n",
                    kStallTimerInterval * 1000, kTargetStallMilliseconds);
                for (const auto& page : hostilePages()) {
                    auto stall =
                        longestStallWhileShown(app, page, network.baseURL() + "/landing/" + page.file);
                    if (!stall) {
                        report((std::string("the browser did not show ") + page.name).c_str());
                        break;
                    }
                    std::printf("  %s, %.0f s: %.1f ms (the main thread running for %.1f ms of it)%s\n",
                                page.name, page.seconds, stall->milliseconds, stall->runningMilliseconds,
                                stall->milliseconds <= kTargetStallMilliseconds ? "" : " MISSED");
                }
                std::printf("peak memory of the browser's process tree while a page that takes memory is "
                            "shown (sampled every 250 ms):\n");
                for (const auto& page : memoryTakingPages()) {
                    // The page before (its web view lives on for 10 s after Done) has gone.
                    runFor(11);
                    auto peak = peakMemoryWhileShown(app, *engine->engine(), page,
                                                     network.baseURL() + "/landing/" + page.file);
                    if (!peak) {
                        report((std::string("the browser did not show ") + page.name).c_str());
                        break;
                    }
                    std::printf("  %s, %.0f s: Pss %.1f MB (%zu processes), Rss %.1f MB (summed)%s\n",
                                page.name, page.seconds, megabytes(peak->pss.pssKilobytes),
                                peak->pss.processes, megabytes(peak->rss.rssKilobytes),
                                peak->failed ? ", its load failed" : "");
                }
            }
        }
    }
    // Ends the browser (and removes its profile) before adnet and the directory go.
    WebEngine::setShared(nullptr);
    engine.reset();
    network.stop();
    fs::remove_all(directory);
    curl_global_cleanup();
    return status;
}
