/*
 * Drives one page target of the shared browser over its own debugging session and reports loads,
 * pictures and history to the page's client. start() asks the engine to open a target, and the
 * engine calls attach() with the session id. attach() turns on the needed protocol domains, holds
 * every document request, starts the screencast, lets the target run and then runs the actions
 * queued by whenReady(). Host navigations are asked about on a later turn, become the pending Load
 * (provisional_) and are sent once the page is ready. Browser events then pause, commit, finish or
 * fail that load, and every report to the client is deferred through pendingReports_. Popups are
 * never shown: their first navigation is asked about as this page's own, the popup is closed, and
 * an allowed address is loaded here.
 */
#include "ChromiumWebPage.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/PropertyListCoding.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/net/NSURLConnection.h"
#include "platform/uikit/UIScreen.h"
#include "platform/web/ChromiumWebEngine.h"
#include "platform/web/DevToolsConnection.h"
#include "platform/web/UIWebView.h"
#include "platform/web/WebLoadErrors.h"
#include "platform/web/WebPageClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

namespace {

// A request without a time-out of its own waits this long, as the connection does.
constexpr double defaultTimeout = 60.0;
// Navigations the page announced whose requests have not appeared yet; old ones are forgotten.
constexpr std::size_t maximumRequestedNavigations = 16;
// Objects a script returns are kept in this group, so one releaseObjectGroup frees them all once
// their text has been taken.
const char* const scriptObjectGroup = "clatterbox-script";

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos)
        return {};
    std::string scheme = url.substr(0, colon);
    // Each character goes through unsigned char, so bytes above 127 never reach tolower as
    // negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

// Schemes the browser shows itself; every other one is handed to the system by whoever allows it.
bool isBrowserScheme(const std::string& scheme) {
    // chrome-error is the browser's own error page, so it counts as shown by the browser and is
    // never handed to the system.
    return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" ||
           scheme == "blob" || scheme == "javascript" || scheme == "chrome-error";
}

// The schemes this page starts itself with Page.navigate; blob, javascript and chrome-error are
// shown by the browser but never loaded by the host.
bool isLoadableByHost(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data";
}

// Shorthand for a dictionary Value built from brace-listed entries; every command's parameters
// here are made with it.
Value params(std::initializer_list<Dictionary::Entry> entries) {
    return Value::dictionary(Dictionary(entries));
}

// Reasons not listed here count as Other.
UIWebViewNavigationType navigationTypeForReason(const std::string& reason) {
    if (reason == "anchorClick")
        return UIWebViewNavigationTypeLinkClicked;
    if (reason == "formSubmissionGet" || reason == "formSubmissionPost")
        return UIWebViewNavigationTypeFormSubmitted;
    if (reason == "reload")
        return UIWebViewNavigationTypeReload;
    return UIWebViewNavigationTypeOther;
}

// The longest start of `text` of at most `maximumBytes` that ends on a character's boundary.
std::string cutAtCharacterBoundary(const std::string& text, std::size_t maximumBytes) {
    if (text.size() <= maximumBytes)
        return text;
    std::size_t length = maximumBytes;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut falls just before a
    // character's first byte. For "abcéd" with maximumBytes 4, byte 4 is the second byte of é, so
    // length becomes 3 and "abc" is returned.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

// A script's result as the web view answers it: strings as they are, numbers and Booleans as the
// page's own String() writes them, nothing for undefined and null. Objects need the page to
// convert them; their text is fetched by `objectText`.
std::string scriptResultText(const Value& remoteObject,
                             const std::function<std::string(const std::string&)>& objectText) {
    const std::string& type = remoteObject["type"].stringValue();
    if (type == "string")
        return remoteObject["value"].stringValue();
    if (type == "boolean")
        return remoteObject["value"].boolValue() ? "true" : "false";
    if (type == "number") {
        // The page's String(-0) gives "0", so -0 is written that way rather than as its
        // description.
        if (remoteObject["unserializableValue"].stringValue() == "-0")
            return "0";
        return remoteObject["description"].stringValue();
    }
    // A bigint's description ends in "n", which String() leaves off: "12n" becomes "12".
    if (type == "bigint") {
        std::string text = remoteObject["description"].stringValue();
        if (!text.empty() && text.back() == 'n')
            text.pop_back();
        return text;
    }
    // A null value has a null subtype, so it is caught here before any lookup of an object id.
    if (type == "undefined" || remoteObject["subtype"].stringValue() == "null")
        return {};
    const std::string& objectId = remoteObject["objectId"].stringValue();
    return objectId.empty() ? std::string() : objectText(objectId);
}

} // namespace

// Both links are weak, and the engine keeps its pages weakly too, so neither keeps the other
// alive; every use locks first and checks for null.
ChromiumWebPage::ChromiumWebPage(std::weak_ptr<ChromiumWebEngine> engine, std::weak_ptr<WebPageClient> client)
    : engine_(std::move(engine)), client_(std::move(client)) {}

// Counts one script command whose answer has not come. Making it raises unansweredScripts_, and it
// is lowered when the last handler holding it is destroyed, whether the answer came or the command
// was dropped. The page is held weakly, so an unanswered command never keeps it alive.
struct ChromiumWebPage::ScriptInFlight {
    explicit ScriptInFlight(const std::shared_ptr<ChromiumWebPage>& of) : page(of) {
        ++of->unansweredScripts_;
    }
    ~ScriptInFlight() {
        if (auto of = page.lock())
            --of->unansweredScripts_;
    }
    // Not copyable, so each count is lowered exactly once; it is shared through a shared_ptr
    // instead.
    ScriptInFlight(const ScriptInFlight&) = delete;
    ScriptInFlight& operator=(const ScriptInFlight&) = delete;

    std::weak_ptr<ChromiumWebPage> page;
};

// Observation of screen-scale changes ends first, so no notification reaches a page being
// destroyed; close() then releases the target and the popups.
ChromiumWebPage::~ChromiumWebPage() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    close();
}

// Null when the view's page comes from another engine.
std::shared_ptr<ChromiumWebPage> ChromiumWebPage::of(const UIWebView& view) {
    return std::dynamic_pointer_cast<ChromiumWebPage>(view.page());
}

// ---- Life of the page target

Value ChromiumWebPage::documentPausePatterns() {
    // Holds every document request (main frame, subframe or popup) before it goes out, so that
    // each can be asked about; other resources are not held.
    return params({{"patterns", Value::array({params({{"urlPattern", Value::string("*")},
                                                      {"resourceType", Value::string("Document")},
                                                      {"requestStage", Value::string("Request")}})})}});
}

// starting_ stays set until the first ready answer in attach() or until browserGone(), so calls
// made meanwhile open no second target.
void ChromiumWebPage::start() {
    auto engine = engine_.lock();
    if (closed_ || starting_ || !engine)
        return;
    starting_ = true;
    engine->openTarget(shared_from_this());
}

void ChromiumWebPage::attach(const std::string& sessionId) {
    auto engine = engine_.lock();
    std::string error;
    // The engine's current connection is taken here rather than one kept from openTarget. If the
    // page was closed, or no browser can be had, the page stays unattached.
    auto connection = engine ? engine->connection(error) : nullptr;
    if (closed_ || !connection)
        return;
    connection_ = connection;
    sessionId_ = sessionId;
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    // This session's events go to onEvent; close() and browserGone() replace the handler with an
    // empty one.
    connection_->setEventHandler(sessionId_, [weakSelf](const std::string& method, const Value& params) {
        if (auto self = weakSelf.lock())
            self->onEvent(method, params);
    });

    // Page, Network and Inspector supply the navigation, request and crash events that onEvent
    // handles; Fetch then holds each document request until onRequestPaused answers it.
    send("Page.enable", params({}));
    send("Network.enable", params({}));
    send("Inspector.enable", params({}));
    send("Fetch.enable", documentPausePatterns());
    applyViewport();
    // Its window, to draw the page at a scale other than the browser's own.
    connection_->send("Browser.getWindowForTarget", params({{"targetId", Value::string(targetId_)}}), {},
                      [weakSelf, sessionId](const Value& result, const std::optional<std::string>& error) {
                          auto self = weakSelf.lock();
                          // The session check drops an answer meant for a session this page no
                          // longer has, for example after the browser went away and the page was
                          // attached again.
                          if (!self || error || self->sessionId_ != sessionId ||
                              !result["windowId"].isNumber())
                              return;
                          self->windowId_ = result["windowId"].integerValue();
                          self->applyViewport();
                      });
    // Started once: frames follow the page's size (restarting it with each new size could leave
    // a page without pictures).
    send("Page.startScreencast", params({{"format", Value::string("png")},
                                         {"maxWidth", Value::integer(ImageDecoder::kMaxSide)},
                                         {"maxHeight", Value::integer(ImageDecoder::kMaxSide)},
                                         {"everyNthFrame", Value::integer(1)}}));
    // The target was created waiting for us. Answers come in order, so when this one arrives
    // everything sent above is in place and the queued actions can run.
    send("Runtime.runIfWaitingForDebugger", params({}),
         [weakSelf](const Value&, const std::optional<std::string>&) {
             auto self = weakSelf.lock();
             if (!self || self->closed_ || self->sessionId_.empty())
                 return;
             self->starting_ = false;
             self->ready_ = true;
             // The queue is taken out of the member first, because an action may close the page or
             // clear the queue while the loop runs.
             auto actions = std::move(self->whenReady_);
             self->whenReady_.clear();
             for (auto& action : actions)
                 action();
         });
}

// Forgets everything tied to the old browser (session, target, window, popups, history), so that
// the next whenReady() starts a fresh target; it then tells the client what was lost.
void ChromiumWebPage::browserGone() {
    ready_ = false;
    windowId_.reset();
    awaitedFrame_.reset();
    starting_ = false;
    dialogsAnsweredEarly_ = 0;
    whenReady_.clear();
    if (connection_ && !sessionId_.empty())
        connection_->setEventHandler(sessionId_, {});
    connection_.reset();
    sessionId_.clear();
    targetId_.clear();
    // The expiry timers of the popups are cancelled, so none fires later for a popup of the old
    // browser.
    for (Popup& popup : popups_)
        popup.expiry.invalidate();
    popups_.clear();
    requested_.clear();
    frameURLs_.clear();
    history_.clear();
    historyIndex_ = -1;
    // A closed page only needs its state cleared; it reports nothing to the client.
    if (closed_)
        return;
    if (auto client = client_.lock())
        client->pageDidChangeContents(*this, nullptr);
    // A load whose page had loaded but whose history answer never came still finishes. Any other
    // pending load fails, and with none pending, the page that was shown is reported as failed.
    if (provisional_ && provisional_->loaded)
        finishLoad();
    if (provisional_)
        failLoad(NSURLErrorUnknown);
    else if (shown_)
        reportFailure(NSURLErrorUnknown, std::make_shared<NSURLRequest>(*shown_));
    shown_.reset();
    title_.clear();
}

// Calling this more than once does nothing after the first time. Queued navigations and reports
// are cancelled so none runs on a closed page, and the page's own target is closed through the
// engine.
void ChromiumWebPage::close() {
    if (closed_)
        return;
    closed_ = true;
    awaitedFrame_.reset();
    pendingNavigations_.cancelAll();
    pendingReports_.cancelAll();
    if (provisional_)
        provisional_->timeout.invalidate();
    provisional_.reset();
    whenReady_.clear();
    auto engine = engine_.lock();
    if (connection_)
        connection_->setEventHandler(sessionId_, {});
    // closePopup erases the entry it is given, so the loop ends once every popup has been closed.
    while (!popups_.empty())
        closePopup(popups_.front().sessionId);
    if (engine && !targetId_.empty())
        engine->forgetPage(targetId_);
    connection_.reset();
}

// Runs the action at once on a ready page, otherwise queues it, starting a target if none is being
// started or attached. A closed page drops it.
void ChromiumWebPage::whenReady(std::function<void()> action) {
    if (closed_)
        return;
    if (ready_) {
        action();
        return;
    }
    whenReady_.push_back(std::move(action));
    // A page that has a session but is not yet ready is already on its way to ready, so start() is
    // not called again.
    if (!starting_ && sessionId_.empty())
        start();
}

// A command sent without a live session is dropped silently, and its handler never runs.
void ChromiumWebPage::send(const std::string& method, Value parameters,
                           std::function<void(const Value&, const std::optional<std::string>&)> handler) {
    if (!connection_ || !connection_->isConnected() || sessionId_.empty())
        return;
    connection_->send(method, std::move(parameters), sessionId_, std::move(handler));
}

// ---- Host navigations

void ChromiumWebPage::loadRequest(const NSURLRequest& request) {
    // The caller's request is copied, so later changes to it do not reach the load.
    auto copy = std::make_shared<NSURLRequest>(request);
    // An address that did not parse fails at once with a bad-URL error, without the client being
    // asked.
    if (!copy->URL()) {
        reportFailure(NSURLErrorBadURL, copy);
        return;
    }
    // reload() and currentRequest() fall back on this request until something has been shown.
    lastRequested_ = copy;
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    requestHostNavigation(copy, UIWebViewNavigationTypeOther, [weakSelf, copy] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // Any cache policy other than the protocol's own turns the browser's cache off for this
        // page. The setting stays until the next host load sets it again.
        bool uncached = copy->cachePolicy() != NSURLRequestCachePolicy::UseProtocolCachePolicy;
        self->send("Network.setCacheDisabled", params({{"cacheDisabled", Value::boolean(uncached)}}));
        // The id of the load that startLoad has just made, so that an answer arriving after
        // another load has begun is ignored.
        std::uint64_t loadId = self->provisional_ ? self->provisional_->id : 0;
        self->send("Page.navigate", params({{"url", Value::string(copy->URL()->absoluteString())}}),
                   [weakSelf, loadId](const Value& result, const std::optional<std::string>& error) {
                       auto self = weakSelf.lock();
                       if (!self || !self->provisional_ || self->provisional_->id != loadId)
                           return;
                       const std::string& errorText = result["errorText"].stringValue();
                       // An error answer means the command itself failed; errorText means the
                       // navigation failed, and it is mapped to an NSURL error code.
                       if (error)
                           self->failLoad(NSURLErrorBadURL);
                       else if (!errorText.empty())
                           self->failLoad(urlErrorCodeForBrowserError(errorText));
                   });
    });
}

// The work runs on a later turn through pendingNavigations_, so the client is never asked from
// inside one of its own calls, and stopLoading() or close() can cancel it first.
void ChromiumWebPage::requestHostNavigation(std::shared_ptr<NSURLRequest> request,
                                            UIWebViewNavigationType type, std::function<void()> navigate) {
    if (closed_)
        return;
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    pendingNavigations_.later([weakSelf, request, type, navigate] {
        auto self = weakSelf.lock();
        if (!self || self->closed_)
            return;
        // ask() calls the client, which may close the page while answering.
        if (!self->ask(*request, type) || self->closed_)
            return;
        std::string scheme = schemeOf(request->URL()->absoluteString());
        if (!isLoadableByHost(scheme))
            return; // whoever allowed it has handed it to the system
        // The load is reported as started, and its time-out runs, even before the target exists.
        // navigate runs only once the page is ready, and only while that same load is still
        // pending.
        self->startLoad(request, true);
        std::uint64_t loadId = self->provisional_->id;
        self->whenReady([weakSelf, loadId, navigate] {
            auto self = weakSelf.lock();
            if (self && self->provisional_ && self->provisional_->id == loadId)
                navigate();
        });
    });
}

// With no client, every navigation is allowed.
bool ChromiumWebPage::ask(const NSURLRequest& request, UIWebViewNavigationType type) {
    auto client = client_.lock();
    if (client && !request.mainDocumentURL()) {
        // The host's own navigations are of the main frame.
        NSURLRequest mainFrameRequest(request);
        mainFrameRequest.setMainDocumentURL(request.URL());
        return client->pageShouldStartNavigation(*this, mainFrameRequest, type);
    }
    return !client || client->pageShouldStartNavigation(*this, request, type);
}

void ChromiumWebPage::goBack() {
    if (canGoBack())
        goToHistoryEntry(historyIndex_ - 1);
}

void ChromiumWebPage::goForward() {
    if (canGoForward())
        goToHistoryEntry(historyIndex_ + 1);
}

// The client is asked about the entry's address as a back/forward navigation, but the browser is
// told the entry's id, so it restores that entry itself. Callers check that the index is in range.
void ChromiumWebPage::goToHistoryEntry(int index) {
    const HistoryEntry& entry = history_[static_cast<std::size_t>(index)];
    int entryId = entry.id;
    auto request = std::make_shared<NSURLRequest>(NSURL::URLWithString(entry.url));
    if (!request->URL())
        return;
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    requestHostNavigation(request, UIWebViewNavigationTypeBackForward, [weakSelf, entryId] {
        if (auto self = weakSelf.lock())
            self->send("Page.navigateToHistoryEntry", params({{"entryId", Value::integer(entryId)}}));
    });
}

// With a page shown, the browser reloads it. With only a request made (for example one that failed
// before anything was shown), that address is navigated to again.
void ChromiumWebPage::reload() {
    auto base = shown_ ? shown_ : lastRequested_;
    if (!base || !base->URL())
        return;
    auto request = std::make_shared<NSURLRequest>(*base);
    // This is decided now, because shown_ may change before the navigation runs.
    bool hasPage = shown_ != nullptr;
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    requestHostNavigation(request, UIWebViewNavigationTypeReload, [weakSelf, request, hasPage] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (hasPage)
            self->send("Page.reload", params({}));
        else
            self->send("Page.navigate", params({{"url", Value::string(request->URL()->absoluteString())}}));
    });
}

// Also drops navigations and ready actions that are queued but not yet sent, so none of them goes
// out. A pending load ends as cancelled.
void ChromiumWebPage::stopLoading() {
    pendingNavigations_.cancelAll();
    whenReady_.clear();
    if (!provisional_)
        return;
    send("Page.stopLoading", params({}));
    failLoad(NSURLErrorCancelled);
}

// ---- Loads of the main frame

void ChromiumWebPage::startLoad(std::shared_ptr<NSURLRequest> request, bool hostInitiated) {
    // A new main-frame load replaces a pending one, which is first reported as cancelled.
    if (provisional_)
        failLoad(NSURLErrorCancelled);
    Load load;
    load.id = nextLoadId_++;
    load.request = std::move(request);
    load.hostInitiated = hostInitiated;
    double interval = load.request->timeoutInterval();
    // A zero, negative or NaN interval takes the 60-second default, and an infinite one sets no
    // timer at all.
    if (!(interval > 0))
        interval = defaultTimeout;
    if (std::isfinite(interval)) {
        std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
        std::uint64_t loadId = load.id;
        load.timeout = RunLoop::main().schedule(interval, [weakSelf, loadId] {
            auto self = weakSelf.lock();
            if (!self || !self->provisional_ || self->provisional_->id != loadId)
                return;
            self->send("Page.stopLoading", params({}));
            self->failLoad(NSURLErrorTimedOut);
        });
    }
    provisional_ = std::move(load);
    // Any wait for a picture belonged to the previous load.
    awaitedFrame_.reset();
    errorPageShown_ = false;
    report([](WebPageClient& client, WebPage& page) { client.pageDidStartLoad(page); });
}

void ChromiumWebPage::finishLoad() {
    Load load = std::move(*provisional_);
    provisional_.reset();
    load.timeout.invalidate();
    // A host on virtual time waits on for the page's first picture, which follows shortly
    // unless it came already.
    if (!pictureSinceCommit_)
        awaitedFrame_ = std::make_shared<WebEngine::LoadInFlight>(hostWaitForPicture);
    report([](WebPageClient& client, WebPage& page) { client.pageDidFinishLoad(page); });
}

// Callers call this only while a load is pending; provisional_ is used without a check.
void ChromiumWebPage::failLoad(long code) {
    if (provisional_->loaded) {
        // Its page has loaded; only the browser's word on its title was still to come.
        finishLoad();
        return;
    }
    Load load = std::move(*provisional_);
    provisional_.reset();
    // The browser may still pause the request of a host navigation that ended before its
    // request appeared; it must not come back as a navigation of the page's own.
    if (load.hostInitiated && !load.requestSeen && load.request->URL())
        abandonedHostURL_ = load.request->URL()->absoluteString();
    load.timeout.invalidate();
    reportFailure(code, load.request);
}

void ChromiumWebPage::reportFailure(long code, const std::shared_ptr<NSURLRequest>& request) {
    NSError error = webLoadError(code, request.get());
    report([error](WebPageClient& client, WebPage& page) { client.pageDidFailLoad(page, error); });
}

void ChromiumWebPage::report(std::function<void(WebPageClient&, WebPage&)> call) {
    // Reported later, as the client hears of everything: never from inside one of its own calls.
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    // The report runs on a later turn through pendingReports_, which close() cancels. It reports
    // nothing if the page or the client is gone by then.
    pendingReports_.later([weakSelf, call = std::move(call)] {
        auto self = weakSelf.lock();
        if (!self || self->closed_)
            return;
        if (auto client = self->client_.lock())
            call(*client, *self);
    });
}

// ---- What the browser reports

void ChromiumWebPage::onEvent(const std::string& method, const Value& params) {
    if (closed_)
        return;
    if (method == "Fetch.requestPaused")
        onRequestPaused(params);
    else if (method == "Page.frameRequestedNavigation")
        onFrameRequestedNavigation(params);
    else if (method == "Network.requestWillBeSent")
        onDocumentRequestOfOtherScheme(params);
    else if (method == "Page.frameNavigated")
        onFrameNavigated(params);
    else if (method == "Page.navigatedWithinDocument") {
        const std::string& frameId = params["frameId"].stringValue();
        const std::string& url = params["url"].stringValue();
        // frameURLs_ keeps each frame's latest address; subframe requests use the main frame's
        // entry as their main document URL.
        frameURLs_[frameId] = url;
        // targetId_ stands for the main frame's id here, as in every frame check in this file. The
        // shown request is replaced by a bare request for the new address.
        if (frameId == targetId_) {
            shown_ = std::make_shared<const NSURLRequest>(NSURL::URLWithString(url));
            // A host load of an address in the same document ends here: there is no new one.
            if (provisional_ && provisional_->hostInitiated && !provisional_->requestSeen)
                finishLoad();
            refreshHistory();
        }
    } else if (method == "Page.frameStoppedLoading") {
        // The history cannot be read while the main frame is between two documents; once it
        // has stopped loading, it can.
        if (params["frameId"].stringValue() == targetId_)
            refreshHistory();
    } else if (method == "Network.loadingFailed")
        onLoadingFailed(params);
    else if (method == "Page.loadEventFired")
        onLoadEventFired();
    else if (method == "Page.screencastFrame")
        onScreencastFrame(params);
    else if (method == "Page.javascriptDialogOpening") {
        // Nobody is there to answer a dialog; the page must not wait for one forever.
        if (dialogsAnsweredEarly_ > 0)
            --dialogsAnsweredEarly_;
        else
            send("Page.handleJavaScriptDialog", ::params({{"accept", Value::boolean(true)}}));
    } else if (method == "Inspector.targetCrashed")
        onRendererCrashed();
}

// Builds the request the client is asked about: the address, the browser's method if it gave one,
// and a main document URL. That URL is the address itself for the main frame; for a subframe it is
// the main frame's latest address, or else the shown page's. Returns null when the address does
// not parse.
std::shared_ptr<NSURLRequest> ChromiumWebPage::requestForFrame(const std::string& frameId,
                                                               const std::string& url,
                                                               const Value& browserRequest) const {
    auto address = NSURL::URLWithString(url);
    if (!address)
        return nullptr;
    auto request = std::make_shared<NSURLRequest>(address);
    if (const std::string* method = browserRequest["method"].asString(); method && !method->empty())
        request->setHTTPMethod(*method);
    // An empty frame id counts as the main frame; popups and other-scheme questions are asked
    // about this way.
    if (frameId.empty() || frameId == targetId_) {
        request->setMainDocumentURL(address);
    } else {
        auto main = frameURLs_.find(targetId_);
        if (main != frameURLs_.end())
            request->setMainDocumentURL(NSURL::URLWithString(main->second));
        else if (shown_)
            request->setMainDocumentURL(shown_->URL());
    }
    return request;
}

UIWebViewNavigationType ChromiumWebPage::takeRequestedType(const std::string& frameId, const std::string& url,
                                                           UIWebViewNavigationType fallback) {
    for (auto it = requested_.begin(); it != requested_.end(); ++it) {
        if (it->url == url && (frameId.empty() || it->frameId == frameId)) {
            UIWebViewNavigationType type = it->type;
            requested_.erase(it);
            return type;
        }
    }
    return fallback;
}

void ChromiumWebPage::onRequestPaused(const Value& event) {
    const std::string& requestId = event["requestId"].stringValue();
    const std::string& frameId = event["frameId"].stringValue();
    const std::string& networkId = event["networkId"].stringValue();
    const Value& browserRequest = event["request"];
    const std::string& url = browserRequest["url"].stringValue();
    // Both answers are sent at once; the page's own state is checked again after asking.
    auto proceed = [this, requestId] {
        send("Fetch.continueRequest", params({{"requestId", Value::string(requestId)}}));
    };
    auto refuse = [this, requestId] {
        send("Fetch.failRequest",
             params({{"requestId", Value::string(requestId)}, {"errorReason", Value::string("Aborted")}}));
    };
    // Keeps the page alive for the rest of this call, through client answers that may release its
    // other owners.
    auto self = shared_from_this();

    bool isMainFrame = frameId == targetId_;
    auto request = requestForFrame(frameId, url, browserRequest);
    // An address that does not parse is refused. If it was a later request (a redirect) of the
    // pending main-frame load, that load fails too.
    if (!request) {
        refuse();
        if (isMainFrame && provisional_ && provisional_->networkId == networkId && !networkId.empty())
            failLoad(NSURLErrorBadURL);
        return;
    }
    // A subframe's document never starts a load of the page; it is only allowed or refused.
    if (!isMainFrame) {
        UIWebViewNavigationType type = takeRequestedType(frameId, url, UIWebViewNavigationTypeOther);
        bool allowed = ask(*request, type);
        if (closed_)
            return;
        allowed ? proceed() : refuse();
        return;
    }

    // A paused main-frame request with the pending load's network id is that load being redirected
    // to a new address.
    bool isRedirect =
        provisional_ && !provisional_->networkId.empty() && provisional_->networkId == networkId;
    if (isRedirect) {
        std::uint64_t loadId = provisional_->id;
        bool allowed = ask(*request, UIWebViewNavigationTypeOther);
        if (closed_)
            return;
        // The client's answer may have started or ended another load meanwhile.
        bool stillThisLoad = provisional_ && provisional_->id == loadId;
        if (allowed && stillThisLoad) {
            // The load now stands for the redirected address; onFrameNavigated later builds shown_
            // from this request.
            provisional_->request = request;
            proceed();
        } else {
            refuse();
            if (stillThisLoad)
                failLoad(NSURLErrorCancelled);
        }
        return;
    }
    // The first main-frame request after a host navigation is that navigation's own. It was
    // already asked about, so it goes at once, and its network id marks its later redirects.
    if (provisional_ && provisional_->hostInitiated && !provisional_->requestSeen) {
        // Any address kept from an earlier abandoned host load no longer needs to be caught.
        abandonedHostURL_.reset();
        provisional_->requestSeen = true;
        provisional_->networkId = networkId;
        proceed();
        return;
    }

    // A late request from a host load that ended before its request appeared is refused once,
    // without asking (see failLoad).
    if (abandonedHostURL_ && *abandonedHostURL_ == url) {
        abandonedHostURL_.reset();
        refuse();
        return;
    }

    // A POST that nobody announced is taken as a form submission.
    bool isPost = browserRequest["method"].stringValue() == "POST";
    UIWebViewNavigationType type = takeRequestedType(
        frameId, url, isPost ? UIWebViewNavigationTypeFormSubmitted : UIWebViewNavigationTypeOther);
    bool allowed = ask(*request, type);
    if (closed_)
        return;
    if (!allowed) {
        refuse();
        return;
    }
    // Once allowed, the page's own navigation becomes the pending load, with its request already
    // seen.
    startLoad(request, false);
    provisional_->requestSeen = true;
    provisional_->networkId = networkId;
    proceed();
}

// The browser announces a navigation, with its reason, before the request itself is held. The
// reason is kept here to type that request later. Addresses of other schemes never become
// requests, so they are asked about at once.
void ChromiumWebPage::onFrameRequestedNavigation(const Value& event) {
    const std::string& frameId = event["frameId"].stringValue();
    const std::string& url = event["url"].stringValue();
    UIWebViewNavigationType type = navigationTypeForReason(event["reason"].stringValue());
    if (!isBrowserScheme(schemeOf(url))) {
        askAboutOtherScheme(frameId, url, type);
        return;
    }
    // Kept to 16 entries: announcements whose requests never come are dropped, oldest first.
    if (requested_.size() >= maximumRequestedNavigations)
        requested_.erase(requested_.begin());
    requested_.push_back({frameId, url, type});
}

// Catches document requests of schemes the browser does not show that were not announced first;
// they are asked about as Other.
void ChromiumWebPage::onDocumentRequestOfOtherScheme(const Value& event) {
    if (event["type"].stringValue() != "Document")
        return;
    const std::string& url = event["request"]["url"].stringValue();
    if (isBrowserScheme(schemeOf(url)))
        return;
    const std::string& frameId = event["frameId"].stringValue();
    // The same navigation is often announced twice: once asked is enough.
    if (otherSchemeAsked_ && otherSchemeAsked_->url == url && otherSchemeAsked_->frameId == frameId) {
        otherSchemeAsked_.reset();
        return;
    }
    askAboutOtherScheme(frameId, url, UIWebViewNavigationTypeOther);
    // Nothing from this path is remembered: only a question asked for an announcement suppresses
    // the network event that follows it.
    otherSchemeAsked_.reset();
}

void ChromiumWebPage::askAboutOtherScheme(const std::string& frameId, const std::string& url,
                                          UIWebViewNavigationType type) {
    // Remembered so that the matching network event that follows is not asked about a second time.
    otherSchemeAsked_ = RequestedNavigation{frameId, url, type};
    // No browser request is at hand, so the request keeps its default method.
    auto request = requestForFrame(frameId, url, Value());
    // Whatever the answer, the browser loads nothing: an allowed one was handed to the system.
    if (request)
        ask(*request, type);
}

void ChromiumWebPage::onFrameNavigated(const Value& event) {
    const Value& frame = event["frame"];
    const std::string& frameId = frame["id"].stringValue();
    // The fragment is added back to the frame's address, so the stored and shown addresses keep
    // any #part.
    std::string url = frame["url"].stringValue() + frame["urlFragment"].stringValue();
    frameURLs_[frameId] = url;
    if (frameId != targetId_)
        return;
    if (schemeOf(url) == "chrome-error") {
        // The browser's own error page: the failure has been (or is now) reported, the page
        // itself is not ours to show as loaded.
        errorPageShown_ = true;
        if (provisional_)
            failLoad(NSURLErrorUnknown);
        return;
    }
    errorPageShown_ = false;
    // Cleared so that finishLoad can tell whether the new document has drawn anything yet.
    pictureSinceCommit_ = false;
    // A new document: its title comes with the history once it has loaded.
    title_.clear();
    // The pending load has committed. The shown request keeps the load's own request, method
    // included, but takes the committed address, which may differ after redirects.
    if (provisional_) {
        provisional_->committed = true;
        provisional_->requestSeen = true;
        auto shown = std::make_shared<NSURLRequest>(*provisional_->request);
        if (auto address = NSURL::URLWithString(url))
            shown->setURL(address);
        shown_ = shown;
    } else if (url != "about:blank" || shown_) {
        // With no load pending, a fresh target's first blank document is not shown as a page, but
        // a blank page that replaces a shown one is.
        shown_ = std::make_shared<const NSURLRequest>(NSURL::URLWithString(url));
    }
}

// Only a failure of the pending load's own request counts. A load whose request has not been seen
// yet (empty network id) is not ended here.
void ChromiumWebPage::onLoadingFailed(const Value& event) {
    if (!provisional_ || provisional_->networkId.empty() ||
        provisional_->networkId != event["requestId"].stringValue())
        return;
    long code = urlErrorCodeForBrowserError(event["errorText"].stringValue());
    failLoad(code);
}

void ChromiumWebPage::onLoadEventFired() {
    // Acts once per load, only after the commit, and never for the browser's error page.
    if (!provisional_ || !provisional_->committed || errorPageShown_ || provisional_->loaded)
        return;
    // The client looks at the title and the history when the load has finished: both come from
    // the browser itself, which answers whatever the page is doing.
    provisional_->loaded = true;
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    std::uint64_t loadId = provisional_->id;
    // The load finishes when the history answer comes (or, with no session, one turn later), and
    // only if the same load is still pending and loaded.
    refreshHistory([weakSelf, loadId] {
        auto self = weakSelf.lock();
        if (self && !self->closed_ && self->provisional_ && self->provisional_->id == loadId &&
            self->provisional_->loaded)
            self->finishLoad();
    });
}

// Each frame is acknowledged before it is decoded, whether or not it decodes, so the browser keeps
// sending frames.
void ChromiumWebPage::onScreencastFrame(const Value& event) {
    // A picture has come, so a host waiting for one is held no longer.
    awaitedFrame_.reset();
    pictureSinceCommit_ = true;
    send("Page.screencastFrameAck", params({{"sessionId", event["sessionId"]}}));
    auto bytes = PropertyListCoding::base64Decode(event["data"].stringValue());
    if (!bytes || bytes->empty())
        return;
    auto image = ImageDecoder::decode(bytes->data(), bytes->size());
    if (!image)
        return;
    if (auto client = client_.lock())
        client->pageDidChangeContents(*this, image);
}

void ChromiumWebPage::onRendererCrashed() {
    // What the page showed is gone; the next load starts a new renderer.
    if (auto client = client_.lock())
        client->pageDidChangeContents(*this, nullptr);
    // The client hears about the lost picture even on a closed page; only the load reports are
    // skipped.
    if (closed_)
        return;
    if (provisional_ && provisional_->loaded)
        finishLoad();
    if (provisional_)
        failLoad(NSURLErrorUnknown);
    else if (shown_)
        reportFailure(NSURLErrorUnknown, std::make_shared<NSURLRequest>(*shown_));
}

// ---- Popups

void ChromiumWebPage::adoptPopup(const std::string& sessionId, const std::string& targetId,
                                 const std::string& url) {
    if (closed_ || !connection_)
        return;
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    popups_.push_back({sessionId, targetId, {}});
    // The popup's events come to onPopupEvent under its own session id.
    connection_->setEventHandler(sessionId,
                                 [weakSelf, sessionId](const std::string& method, const Value& params) {
                                     if (auto self = weakSelf.lock())
                                         self->onPopupEvent(sessionId, method, params);
                                 });
    std::string scheme = schemeOf(url);
    // A popup opened straight to another scheme is decided at once, as if its request had been
    // held. With an empty method, no request is failed.
    if (!url.empty() && !isBrowserScheme(scheme)) {
        onPopupEvent(sessionId, "", params({{"request", params({{"url", Value::string(url)}})}}));
        return;
    }
    // A popup that has not navigated by now (a blank window, one the page only writes into) is
    // never going to be shown; the newest popups are the likeliest to be the user's.
    popups_.back().expiry = RunLoop::main().schedule(popupNavigationWait, [weakSelf, sessionId] {
        if (auto self = weakSelf.lock())
            self->closePopup(sessionId);
    });
    // At most maximumOpenPopups stay open, and the oldest are closed first.
    while (popups_.size() > maximumOpenPopups)
        closePopup(popups_.front().sessionId);
    // The popup's document requests are held too, so its first navigation comes to onPopupEvent
    // before it goes out; only then may it run.
    connection_->send("Fetch.enable", documentPausePatterns(), sessionId);
    connection_->send("Runtime.runIfWaitingForDebugger", params({}), sessionId);
}

// The session id is taken by value: callers hand in the id held by the entry that is erased here.
std::optional<std::string> ChromiumWebPage::takePopup(std::string sessionId) {
    auto popup = std::find_if(popups_.begin(), popups_.end(),
                              [&](const Popup& each) { return each.sessionId == sessionId; });
    if (popup == popups_.end())
        return std::nullopt;
    std::string targetId = popup->targetId;
    popup->expiry.invalidate();
    popups_.erase(popup);
    // The popup's session events no longer reach this page.
    if (connection_)
        connection_->setEventHandler(sessionId, {});
    return targetId;
}

// Takes the popup out of popups_ and closes its target through the engine. An id that is no longer
// listed does nothing.
void ChromiumWebPage::closePopup(std::string sessionId) {
    auto targetId = takePopup(sessionId);
    auto engine = engine_.lock();
    if (targetId && engine)
        engine->forgetPage(*targetId);
}

void ChromiumWebPage::onPopupEvent(const std::string& sessionId, const std::string& method,
                                   const Value& event) {
    if (closed_ || !connection_)
        return;
    // Only a held request, or the direct call from adoptPopup with an empty method, decides a
    // popup; its other events are ignored.
    if (!method.empty() && method != "Fetch.requestPaused")
        return;
    // A popup is never shown: its first navigation is asked about as this page's, the popup
    // closed, and an allowed address loaded here.
    auto popupTarget = takePopup(sessionId);
    // A popup already decided or closed is ignored, so only its first navigation is handled.
    if (!popupTarget)
        return;
    // The held request is refused, so the popup loads nothing before its target is closed.
    if (!method.empty())
        connection_->send(
            "Fetch.failRequest",
            params({{"requestId", event["requestId"]}, {"errorReason", Value::string("Aborted")}}),
            sessionId);
    if (auto engine = engine_.lock())
        engine->forgetPage(*popupTarget);

    const std::string& url = event["request"]["url"].stringValue();
    std::string scheme = schemeOf(url);
    if (!isBrowserScheme(scheme)) {
        askAboutOtherScheme("", url, takeRequestedType("", url, UIWebViewNavigationTypeLinkClicked));
        return;
    }
    auto request = requestForFrame("", url, Value());
    if (!request)
        return;
    // A new window is most often a link's (the browser does not say whether a script opened it).
    UIWebViewNavigationType type = takeRequestedType("", url, UIWebViewNavigationTypeLinkClicked);
    // Even when allowed, only http, https, about and data addresses are loaded here; the client
    // has handed any other one to the system.
    if (!ask(*request, type) || closed_ || !isLoadableByHost(scheme))
        return;
    startLoad(request, true);
    send("Page.navigate", params({{"url", Value::string(url)}}));
}

// ---- State, scripts, pixels and input

bool ChromiumWebPage::canGoBack() const {
    // The blank page every target starts with is not a page to go back to.
    int first = 0;
    // For example, with history [about:blank, a, b] the first real entry is 1, so going back is
    // possible at index 2 but not at index 1.
    while (first < static_cast<int>(history_.size()) &&
           history_[static_cast<std::size_t>(first)].url == "about:blank")
        ++first;
    return historyIndex_ > first;
}

bool ChromiumWebPage::canGoForward() const {
    return historyIndex_ >= 0 && historyIndex_ + 1 < static_cast<int>(history_.size());
}

std::shared_ptr<const NSURLRequest> ChromiumWebPage::currentRequest() const {
    return shown_ ? shown_ : lastRequested_;
}

void ChromiumWebPage::refreshHistory(std::function<void()> then) {
    // Without a session the history cannot be read; then still runs one turn later, so a load
    // waiting on it still finishes.
    if (!connection_ || !connection_->isConnected() || sessionId_.empty()) {
        if (then)
            pendingReports_.later(std::move(then));
        return;
    }
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    send("Page.getNavigationHistory", params({}),
         [weakSelf, then = std::move(then)](const Value& result, const std::optional<std::string>& error) {
             auto self = weakSelf.lock();
             if (!self)
                 return;
             // After an error the old history and title stay as they were, but then still runs.
             if (!error) {
                 std::vector<HistoryEntry> entries;
                 if (const Array* items = result["entries"].asArray())
                     for (const Value& item : *items)
                         entries.push_back(
                             {item["id"].intValue(), item["url"].stringValue(),
                              cutAtCharacterBoundary(item["title"].stringValue(), maximumTitleBytes)});
                 // An index out of range falls back to the last entry, or to -1 when there are no
                 // entries.
                 int index = result["currentIndex"].intValue();
                 if (index < 0 || index >= static_cast<int>(entries.size()))
                     index = entries.empty() ? -1 : static_cast<int>(entries.size()) - 1;
                 self->history_ = std::move(entries);
                 self->historyIndex_ = index;
                 // The title is the current entry's, already cut to maximumTitleBytes.
                 self->title_ = index >= 0 ? self->history_[static_cast<std::size_t>(index)].title : "";
             }
             if (then)
                 then();
         });
}

// Waits synchronously, up to the engine's bound. An exception, a failed or expired wait, a busy
// page or a result over maximumScriptResultBytes all give empty text.
std::string ChromiumWebPage::evaluateScript(const std::string& script) {
    if (closed_ || !ready_ || !connection_)
        return {};
    auto engine = engine_.lock();
    // Without an engine, the default bound applies.
    const double bound = engine ? engine->scriptWaitBound() : defaultScriptWaitBound;
    const auto start = std::chrono::steady_clock::now();
    // The page stops the script itself after scriptRunLimit seconds (the protocol takes
    // milliseconds); the wait here may end sooner, at the bound.
    Value answer = waitForScript("Runtime.evaluate",
                                 params({{"expression", Value::string(script)},
                                         {"objectGroup", Value::string(scriptObjectGroup)},
                                         {"timeout", Value::number(scriptRunLimit * 1000)}}),
                                 bound, true);
    // A thrown exception gives empty text, just as no answer does.
    if (!answer || answer["exceptionDetails"])
        return {};
    const Value& result = answer["result"];
    std::string text = scriptResultText(result, [&](const std::string& objectId) {
        // An object's text is made in the page, and only a text within the bound comes back.
        const double left =
            bound - std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The conversion gets only what is left of the same bound: a 5 s bound and a 3 s
        // evaluation leave 2 s. It is not sent at all while another script is unanswered.
        Value converted = waitForScript(
            "Runtime.callFunctionOn",
            params({{"functionDeclaration", Value::string("function (limit) { const text = String(this); "
                                                          "return text.length > limit ? '' : text; }")},
                    {"objectId", Value::string(objectId)},
                    {"arguments", Value::array({params({{"value", Value::integer(static_cast<std::int64_t>(
                                                                      maximumScriptResultBytes))}})})},
                    {"returnByValue", Value::boolean(true)}}),
            left, false);
        return converted["result"]["value"].stringValue();
    });
    // Objects the evaluation returned were kept in the script group; it is released once their
    // text has been taken.
    if (result["objectId"] && !closed_)
        send("Runtime.releaseObjectGroup", params({{"objectGroup", Value::string(scriptObjectGroup)}}));
    // The page's check counts UTF-16 units, not bytes, so the byte length is checked again here.
    return text.size() > maximumScriptResultBytes ? std::string() : text;
}

Value ChromiumWebPage::waitForScript(const std::string& method, Value parameters, double seconds,
                                     bool sendWhenBusy) {
    if (closed_ || !connection_ || !connection_->isConnected() || sessionId_.empty())
        return {};
    // Busy means an earlier script is still unanswered or no time is left to wait.
    const bool busy = unansweredScripts_ > 0 || !(seconds > 0);
    // A busy page still gets an evaluation, sent without waiting and with no result; conversions
    // are skipped.
    if (busy && !sendWhenBusy)
        return {};
    // Whenever the answer comes (or the command fails), the script is no longer in flight.
    auto answered = [inFlight = std::make_shared<ScriptInFlight>(shared_from_this())](
                        const Value&, const std::optional<std::string>&) {};
    if (busy) {
        send(method, std::move(parameters), std::move(answered));
        return {};
    }
    // The connection is held in a local, because the page may drop connection_ while the wait
    // handles events.
    auto connection = connection_;
    std::weak_ptr<ChromiumWebPage> weakSelf = weak_from_this();
    DevToolsConnection::WaitOptions options;
    // The wait also ends on events that mean the answer may not come soon, or when the page is
    // already gone.
    options.endsWait = [weakSelf](const std::string& sessionId, const std::string& event,
                                  const Value& params) {
        auto self = weakSelf.lock();
        return !self || self->endsScriptWait(sessionId, event, params);
    };
    // If the wait gives up, the in-flight count stays raised until the answer does arrive.
    options.lateAnswer = std::move(answered);
    return connection->sendAndWait(method, std::move(parameters), sessionId_, seconds, nullptr,
                                   std::move(options));
}

bool ChromiumWebPage::endsScriptWait(const std::string& sessionId, const std::string& method,
                                     const Value& event) {
    // Events without a session are the browser's own. The wait ends when this page's session
    // detaches or its target crashes or is destroyed.
    if (sessionId.empty()) {
        if (method == "Target.detachedFromTarget")
            return event["sessionId"].stringValue() == sessionId_;
        if (method == "Target.targetCrashed" || method == "Target.targetDestroyed")
            return event["targetId"].stringValue() == targetId_;
        return false;
    }
    if (sessionId != sessionId_)
        return false;
    if (method == "Page.javascriptDialogOpening") {
        // Answered now, as it would be afterwards: the script may be the one that opened it.
        ++dialogsAnsweredEarly_;
        connection_->send("Page.handleJavaScriptDialog", params({{"accept", Value::boolean(true)}}),
                          sessionId_);
        return false;
    }
    // A navigation that replaces the document (one to another scheme loads nothing), or one the
    // browser holds until we decide on it.
    if (method == "Page.frameRequestedNavigation")
        return event["frameId"].stringValue() == targetId_ &&
               isLoadableByHost(schemeOf(event["url"].stringValue()));
    if (method == "Fetch.requestPaused")
        return event["frameId"].stringValue() == targetId_;
    if (method == "Page.frameNavigated")
        return event["frame"]["id"].stringValue() == targetId_;
    // The renderer crashing or the inspector detaching also ends the wait.
    return method == "Inspector.targetCrashed" || method == "Inspector.detached";
}

// An unchanged size sends nothing.
void ChromiumWebPage::setViewportSize(CGSize size) {
    if (size.width == viewport_.width && size.height == viewport_.height)
        return;
    viewport_ = size;
    applyViewport();
}

void ChromiumWebPage::setScalesPageToFit(bool scales) {
    if (scales == scalesPageToFit_)
        return;
    scalesPageToFit_ = scales;
    applyViewport();
}

void ChromiumWebPage::screenScaleDidChange(const NSNotification& /*notification*/) {
    applyViewport();
}

void ChromiumWebPage::applyViewport() {
    // Nothing is sent until the page is attached and has a size of at least 1 by 1; attach()
    // applies the size kept meanwhile.
    if (sessionId_.empty() || !(viewport_.width >= 1) || !(viewport_.height >= 1))
        return;
    // Each side is capped at 4096 points and rounded: 375.6 by 5000 becomes 376 by 4096.
    auto width = static_cast<std::int64_t>(std::lround(std::min<double>(viewport_.width, 4096)));
    auto height = static_cast<std::int64_t>(std::lround(std::min<double>(viewport_.height, 4096)));
    // The browser's frames are its window's pixels at the scale it was started at. For a screen
    // shown at another scale since then, the window is made that much larger and the page, laid
    // out for the screen's scale, is zoomed to fill it: it is drawn as sharp as at that scale,
    // never a picture enlarged. (The window follows the page's metrics: the other order can leave
    // a page that does not change without a frame at the new size.)
    const double scale = ChromiumWebEngine::pixelScale();
    auto engine = engine_.lock();
    // The zoom is the current screen scale over the scale the browser started at. A browser
    // started at 2 with the screen now at 3 gives a zoom of 1.5; with no engine the zoom is 1.
    const double zoom = scale / (engine ? engine->launchedScale() : scale);
    zoom_ = zoom;
    // A page that scales to fit is laid out as a phone's browser lays it out (wide, then scaled
    // down to the view); otherwise at the view's own width.
    send("Emulation.setDeviceMetricsOverride", params({{"width", Value::integer(width)},
                                                       {"height", Value::integer(height)},
                                                       {"deviceScaleFactor", Value::number(scale)},
                                                       {"scale", Value::number(zoom)},
                                                       {"mobile", Value::boolean(scalesPageToFit_)}}));
    if (windowId_ && connection_) {
        // For example, 376 by 667 at zoom 1.5 makes a window of 564 by 1001 (1000.5 rounded up),
        // and no side is ever below 1.
        auto zoomed = [zoom](std::int64_t side) {
            return Value::integer(std::max<std::int64_t>(1, std::llround(static_cast<double>(side) * zoom)));
        };
        connection_->send(
            "Browser.setWindowBounds",
            params({{"windowId", Value::integer(*windowId_)},
                    {"bounds", params({{"width", zoomed(width)}, {"height", zoomed(height)}})}}));
    }
}

void ChromiumWebPage::dispatchTouch(WebTouchPhase phase, CGPoint point) {
    if (!ready_)
        return;
    // The browser takes mouse positions in its window's units, which the zoom enlarges.
    auto mouse = [this](const char* type, CGPoint at, int buttons) {
        send("Input.dispatchMouseEvent", params({{"type", Value::string(type)},
                                                 {"x", Value::number(at.x * zoom_)},
                                                 {"y", Value::number(at.y * zoom_)},
                                                 {"button", Value::string("left")},
                                                 {"buttons", Value::integer(buttons)},
                                                 {"clickCount", Value::integer(1)}}));
    };
    // A touch acts as the left mouse button: began moves to the point and presses, moved drags
    // with the button held, and ended releases.
    switch (phase) {
    case WebTouchPhase::Began:
        mouse("mouseMoved", point, 0);
        mouse("mousePressed", point, 1);
        break;
    case WebTouchPhase::Moved:
        mouse("mouseMoved", point, 1);
        break;
    case WebTouchPhase::Ended:
        mouse("mouseReleased", point, 0);
        break;
    case WebTouchPhase::Cancelled:
        // Let go off the page, so that the press clicks nothing.
        mouse("mouseMoved", CGPoint{-1, -1}, 1);
        mouse("mouseReleased", CGPoint{-1, -1}, 0);
        break;
    }
    lastTouch_ = point;
}

void ChromiumWebPage::insertText(const std::string& text) {
    if (!ready_)
        return;
    // Sends a key press and release; the press is keyDown when the key types text and rawKeyDown
    // when it types none, as with Backspace.
    auto key = [this](const char* name, int code, const char* typed) {
        send("Input.dispatchKeyEvent", params({{"type", Value::string(typed[0] ? "keyDown" : "rawKeyDown")},
                                               {"key", Value::string(name)},
                                               {"code", Value::string(name)},
                                               {"windowsVirtualKeyCode", Value::integer(code)},
                                               {"text", Value::string(typed)}}));
        send("Input.dispatchKeyEvent", params({{"type", Value::string("keyUp")},
                                               {"key", Value::string(name)},
                                               {"code", Value::string(name)},
                                               {"windowsVirtualKeyCode", Value::integer(code)}}));
    };
    // A newline becomes Enter typing a carriage return, and a backspace becomes the Backspace key.
    // Any other text is inserted as it is, without key events, and empty text sends nothing.
    if (text == "\n")
        key("Enter", 13, "\r");
    else if (text == "\b")
        key("Backspace", 8, "");
    else if (!text.empty())
        send("Input.insertText", params({{"text", Value::string(text)}}));
}
