#include "ChromiumWebEngine.h"

#include "platform/foundation/Debug.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIScreen.h"
#include "platform/web/ChromiumWebPage.h"
#include "platform/web/DevToolsConnection.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

// What the standard flags leave on that a view of one page at a time does not want: a cache of
// whole pages to go back to (its returns load nothing, so they could not be asked about or
// reported), and frames of other sites in processes of their own (each would need a session of
// its own for its navigations to be paused).
//
// A page's script heap is bounded well above what a landing page needs: a page that keeps
// allocating crashes its renderer, which is reported as a load failure, rather than taking the
// machine's memory.
//
// Pages get no software stand-in for a graphics processor, so no WebGL: loaded when the browser
// starts, whether a page asks for it or not, it costs about 15 MB, and landing pages draw with
// HTML and 2-D canvas, which the software compositor paints without it.
const std::vector<std::string> engineArguments = {
    "--disable-features=BackForwardCache,IsolateOrigins,site-per-process",
    "--disable-site-isolation-trials",
    "--hide-scrollbars",
    "--mute-audio",
    "--js-flags=--max-old-space-size=256",
    "--disable-software-rasterizer",
};

// What the script heap's bound leaves out (array buffers, the document's own objects, a page's
// workers) is bounded per process: a renderer past it has its allocations refused or crashes. An
// ordinary page's renderer maps a little over half of it (about 600 MB, mostly reserved, not
// used), the browser process about a quarter.
constexpr std::size_t processDataLimitBytes = std::size_t{1} << 30;

std::string scaleArgument(double scale) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, scale);
    return error == std::errc() ? std::string(text, end) : std::string("1");
}

} // namespace

double ChromiumWebEngine::pixelScale() {
    return std::clamp(static_cast<double>(UIScreen::mainScreen()->scale()), 1.0, 4.0);
}

std::shared_ptr<ChromiumWebEngine> ChromiumWebEngine::create(BrowserProcess::Options options) {
    options.extraArguments.insert(options.extraArguments.begin(), engineArguments.begin(),
                                  engineArguments.end());
    if (options.processDataLimitBytes == 0)
        options.processDataLimitBytes = processDataLimitBytes;
    return std::shared_ptr<ChromiumWebEngine>(new ChromiumWebEngine(std::move(options)));
}

ChromiumWebEngine::ChromiumWebEngine(BrowserProcess::Options options)
    : options_(std::move(options)), scriptWaitBound_(ChromiumWebPage::defaultScriptWaitBound) {}

ChromiumWebEngine::~ChromiumWebEngine() {
    if (connection_)
        connection_->close();
    if (browser_)
        browser_->terminate();
}

std::shared_ptr<WebPage> ChromiumWebEngine::createPage(std::weak_ptr<WebPageClient> client) {
    auto page = std::make_shared<ChromiumWebPage>(weak_from_this(), std::move(client));
    NSNotificationCenter::defaultCenter().addObserver(page, &ChromiumWebPage::screenScaleDidChange,
                                                      UIScreenScaleDidChangeNotification,
                                                      UIScreen::mainScreen());
    page->start();
    return page;
}

pid_t ChromiumWebEngine::browserPid() const {
    return browser_ ? browser_->pid() : -1;
}

void ChromiumWebEngine::shutDown() {
    if (browser_)
        browser_->terminate();
    browserWentAway();
}

std::shared_ptr<DevToolsConnection> ChromiumWebEngine::connection(std::string& error) {
    if (connection_ && connection_->isConnected())
        return connection_;
    if (connection_)
        browserWentAway();

    // Pages draw their pixels at the screen's scale; each page follows its later changes.
    BrowserProcess::Options options = options_;
    launchedScale_ = pixelScale();
    options.extraArguments.push_back("--force-device-scale-factor=" + scaleArgument(launchedScale_));
    browser_ = BrowserProcess::launch(options, error);
    if (!browser_) {
        Debug::log("web: the browser could not be started: " + error);
        return nullptr;
    }
    connection_ = DevToolsConnection::create(browser_->commandFd(), browser_->messageFd());
    browser_->releaseDescriptors();

    std::weak_ptr<ChromiumWebEngine> weakSelf = weak_from_this();
    connection_->setDisconnectHandler([weakSelf] {
        if (auto self = weakSelf.lock())
            self->browserWentAway();
    });
    connection_->setEventHandler("", [weakSelf](const std::string& method, const Value& params) {
        if (auto self = weakSelf.lock())
            self->onBrowserEvent(method, params);
    });
    connection_->setWaitEventHandler(
        [weakSelf](const std::string& sessionId, const std::string& method, const Value& params) {
            if (auto self = weakSelf.lock(); self && sessionId.empty() && method == "Target.attachedToTarget")
                self->letPopupRun(params);
        });
    // A landing page cannot save files anywhere.
    connection_->send("Browser.setDownloadBehavior",
                      Value::dictionary({{"behavior", Value::string("deny")}}));
    // Every new page target, popups included, waits for us before it runs, so that its
    // navigations can be paused before the first one goes out.
    connection_->send("Target.setAutoAttach",
                      Value::dictionary({{"autoAttach", Value::boolean(true)},
                                         {"waitForDebuggerOnStart", Value::boolean(true)},
                                         {"flatten", Value::boolean(true)}}));
    return connection_;
}

void ChromiumWebEngine::openTarget(const std::shared_ptr<ChromiumWebPage>& page) {
    std::string error;
    auto connection = this->connection(error);
    if (!connection) {
        page->browserGone();
        return;
    }
    std::weak_ptr<ChromiumWebEngine> weakSelf = weak_from_this();
    std::weak_ptr<ChromiumWebPage> weakPage = page;
    connection->send("Target.createTarget", Value::dictionary({{"url", Value::string("about:blank")}}), "",
                     [weakSelf, weakPage](const Value& result, const std::optional<std::string>& error) {
                         auto self = weakSelf.lock();
                         auto page = weakPage.lock();
                         if (!self || !page)
                             return;
                         const std::string& targetId = result["targetId"].stringValue();
                         if (error || targetId.empty()) {
                             page->browserGone();
                             return;
                         }
                         page->setTargetId(targetId);
                         self->pages_[targetId] = page;
                         auto unclaimed = self->unclaimedSessions_.find(targetId);
                         if (unclaimed != self->unclaimedSessions_.end()) {
                             std::string sessionId = unclaimed->second;
                             self->unclaimedSessions_.erase(unclaimed);
                             page->attach(sessionId);
                         }
                     });
}

void ChromiumWebEngine::forgetPage(const std::string& targetId) {
    pages_.erase(targetId);
    if (connection_ && connection_->isConnected() && !targetId.empty())
        connection_->send("Target.closeTarget", Value::dictionary({{"targetId", Value::string(targetId)}}));
}

void ChromiumWebEngine::onBrowserEvent(const std::string& method, const Value& params) {
    if (method == "Target.attachedToTarget")
        onAttached(params);
    else if (method == "Target.detachedFromTarget")
        unclaimedSessions_.erase(params["targetId"].stringValue());
}

void ChromiumWebEngine::onAttached(const Value& params) {
    const std::string& sessionId = params["sessionId"].stringValue();
    const Value& info = params["targetInfo"];
    const std::string& targetId = info["targetId"].stringValue();
    if (sessionId.empty() || targetId.empty())
        return;

    auto page = pages_.count(targetId) ? pages_[targetId].lock() : nullptr;
    if (page) {
        page->attach(sessionId);
        return;
    }
    const std::string& openerId = info["openerId"].stringValue();
    auto opener = pages_.count(openerId) ? pages_[openerId].lock() : nullptr;
    if (opener) {
        opener->adoptPopup(sessionId, targetId, info["url"].stringValue());
        return;
    }
    if (info["type"].stringValue() == "page") {
        // Most likely one of ours whose creation has not been answered yet; a page nobody asked
        // for (a popup that hid its opener) is closed when no creation is left to claim it.
        unclaimedSessions_[targetId] = sessionId;
        std::weak_ptr<ChromiumWebEngine> weakSelf = weak_from_this();
        // Answers come in order, so once this one is here every earlier creation has answered.
        connection_->send("Browser.getVersion", Value::dictionary({}), "",
                          [weakSelf, targetId](const Value&, const std::optional<std::string>&) {
                              auto self = weakSelf.lock();
                              if (!self || !self->unclaimedSessions_.count(targetId))
                                  return;
                              self->unclaimedSessions_.erase(targetId);
                              self->forgetPage(targetId);
                          });
        return;
    }
    // Workers and the like: let them run, without us.
    connection_->send("Runtime.runIfWaitingForDebugger", Value::dictionary({}), sessionId);
    connection_->send("Target.detachFromTarget",
                      Value::dictionary({{"sessionId", Value::string(sessionId)}}));
}

void ChromiumWebEngine::letPopupRun(const Value& params) {
    // A page's script that opens a window waits until the window runs; when that script is one
    // we are waiting for, the window must run before the answer can come. Its navigations are
    // paused all the same, and decided once the wait is over.
    const std::string& sessionId = params["sessionId"].stringValue();
    const std::string& openerId = params["targetInfo"]["openerId"].stringValue();
    if (sessionId.empty() || !pages_.count(openerId) || !connection_)
        return;
    connection_->send("Fetch.enable", ChromiumWebPage::documentPausePatterns(), sessionId);
    connection_->send("Runtime.runIfWaitingForDebugger", Value::dictionary({}), sessionId);
}

void ChromiumWebEngine::browserWentAway() {
    auto pages = std::move(pages_);
    pages_.clear();
    unclaimedSessions_.clear();
    if (connection_)
        connection_->close();
    connection_.reset();
    if (browser_)
        browser_->terminate();
    browser_.reset();
    for (auto& [targetId, weakPage] : pages)
        if (auto page = weakPage.lock())
            page->browserGone();
}
