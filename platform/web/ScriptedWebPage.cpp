/*
 * Plays a test-described page for one web view. Every navigation request (load, link, form,
 * script, back, forward, reload) is put off to a later run-loop pass, where decide asks the
 * client, makes it the provisional navigation and starts a hop. Each hop logs its address with the
 * engine and schedules an answer after the page's loadDelay, together with a time-out; answerHop
 * then fails, redirects (another hop, asked of the client again) or commits. Commit updates the
 * history list and index, renders the title and address into a bitmap for the client, and reports
 * the finish. Because client callbacks may stop or close the page, each later step rechecks
 * closed_ and the provisional navigation's id.
 */
#include "ScriptedWebPage.h"

#include "platform/foundation/NSURL.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/net/NSURLConnection.h"
#include "platform/web/ScriptedWebEngine.h"
#include "platform/web/UIWebView.h"
#include "platform/web/WebLoadErrors.h"
#include "platform/web/WebPageClient.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The same bound as the connection's own redirect limit.
constexpr int maximumRedirects = NSURLConnection::maximumRedirects;
// Logs a test reads are bounded, so that an app running on this engine cannot grow them forever.
constexpr std::size_t maximumLogLength = 4096;

// At 4096 entries the oldest 2048 go before the new item is added, so a full log drops to 2049
// entries and keeps its most recent items in order.
template <typename T> void appendBounded(std::vector<T>& log, T item) {
    if (log.size() >= maximumLogLength)
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(maximumLogLength / 2));
    log.push_back(std::move(item));
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An absent URL gives the empty scheme, which isLoadableScheme refuses.
std::string schemeOf(const NSURLRequest& request) {
    return request.URL() ? lowercased(request.URL()->scheme().value_or("")) : std::string();
}

// The client may still allow other schemes, but they never start a load here: decide returns, and
// redirect cancels.
bool isLoadableScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "about";
}

// Only a leading "typeof" after whitespace counts: "  typeof foo" matches, while "x = typeof foo"
// does not.
bool isTypeofQuestion(const std::string& script) {
    auto start = script.find_first_not_of(" \t\r\n");
    return start != std::string::npos && script.compare(start, 6, "typeof") == 0;
}

} // namespace

ScriptedWebPage::ScriptedWebPage(std::weak_ptr<ScriptedWebEngine> engine, std::weak_ptr<WebPageClient> client)
    : engine_(std::move(engine)), client_(std::move(client)) {}

ScriptedWebPage::~ScriptedWebPage() {
    close();
}

// Null when the view's page was made by another engine.
std::shared_ptr<ScriptedWebPage> ScriptedWebPage::of(const UIWebView& view) {
    return std::dynamic_pointer_cast<ScriptedWebPage>(view.page());
}

// ---- Navigation requests

void ScriptedWebPage::loadRequest(const NSURLRequest& request) {
    // Push with index -1 puts the committed entry after the current one, discarding any forward
    // entries.
    requestNavigation(std::make_shared<NSURLRequest>(request), UIWebViewNavigationTypeOther,
                      HistoryAction::Push, -1);
}

// A name listed among the shown page's links is swapped for its address; anything else is taken as
// an address. Either way it is resolved against the current request, and the call returns false
// only when that yields no URL.
bool ScriptedWebPage::clickLink(const std::string& nameOrURL) {
    std::string text = nameOrURL;
    if (shown_) {
        auto link = shown_->links.find(nameOrURL);
        if (link != shown_->links.end())
            text = link->second;
    }
    auto url = resolve(text);
    if (!url)
        return false;
    requestNavigation(std::make_shared<NSURLRequest>(url), UIWebViewNavigationTypeLinkClicked,
                      HistoryAction::Push, -1);
    return true;
}

bool ScriptedWebPage::submitForm(const std::string& url) {
    auto target = resolve(url);
    if (!target)
        return false;
    auto request = std::make_shared<NSURLRequest>(target);
    // The navigation type, not the method, marks the history entry as a form submission, so a
    // later reload of it is reported as FormResubmitted.
    request->setHTTPMethod("POST");
    requestNavigation(std::move(request), UIWebViewNavigationTypeFormSubmitted, HistoryAction::Push, -1);
    return true;
}

bool ScriptedWebPage::navigateFromScript(const std::string& url) {
    auto target = resolve(url);
    if (!target)
        return false;
    requestNavigation(std::make_shared<NSURLRequest>(target), UIWebViewNavigationTypeOther,
                      HistoryAction::Push, -1);
    return true;
}

void ScriptedWebPage::goBack() {
    if (!canGoBack())
        return;
    // MoveTo with index_ - 1 makes commit move the index there and replace that entry, leaving the
    // forward entries in place.
    requestNavigation(std::make_shared<NSURLRequest>(*history_[index_ - 1].request),
                      UIWebViewNavigationTypeBackForward, HistoryAction::MoveTo, index_ - 1);
}

void ScriptedWebPage::goForward() {
    if (!canGoForward())
        return;
    requestNavigation(std::make_shared<NSURLRequest>(*history_[index_ + 1].request),
                      UIWebViewNavigationTypeBackForward, HistoryAction::MoveTo, index_ + 1);
}

// Replace keeps the history length unchanged, and an entry made by a form submission reloads as a
// resubmission.
void ScriptedWebPage::reload() {
    if (index_ >= 0) {
        const Entry& entry = history_[index_];
        requestNavigation(std::make_shared<NSURLRequest>(*entry.request),
                          entry.formSubmission ? UIWebViewNavigationTypeFormResubmitted
                                               : UIWebViewNavigationTypeReload,
                          HistoryAction::Replace, index_);
    } else if (lastRequested_) {
        // Nothing was shown yet (the first load failed): reloading tries that load again.
        requestNavigation(std::make_shared<NSURLRequest>(*lastRequested_), UIWebViewNavigationTypeReload,
                          HistoryAction::Push, -1);
    }
}

// Requests not yet decided are dropped silently; only a load already started is reported, as
// cancelled.
void ScriptedWebPage::stopLoading() {
    pendingNavigations_.cancelAll();
    if (!provisional_)
        return;
    Navigation navigation = std::move(*provisional_);
    provisional_.reset();
    navigation.answer.invalidate();
    navigation.timeout.invalidate();
    // Reported later, as the delegate hears of everything: stopLoading may be called from inside
    // one of its own callbacks.
    NSError error = errorFor(NSURLErrorCancelled, navigation.request);
    std::weak_ptr<ScriptedWebPage> weak = weak_from_this();
    pendingReports_.later([weak, error] {
        auto self = weak.lock();
        // Skipped if the page was freed or closed before this pass.
        if (!self || self->closed_)
            return;
        if (auto client = self->client_.lock())
            client->pageDidFailLoad(*self, error);
    });
}

void ScriptedWebPage::requestNavigation(std::shared_ptr<NSURLRequest> request, UIWebViewNavigationType type,
                                        HistoryAction action, int targetIndex) {
    // A closed page takes no more requests, so nothing is scheduled after close().
    if (closed_)
        return;
    std::weak_ptr<ScriptedWebPage> weak = weak_from_this();
    // The weak capture lets the page be freed while the call waits; decide then never runs.
    pendingNavigations_.later([weak, request = std::move(request), type, action, targetIndex] {
        if (auto self = weak.lock(); self && !self->closed_)
            self->decide(request, type, action, targetIndex);
    });
}

void ScriptedWebPage::decide(const std::shared_ptr<NSURLRequest>& request, UIWebViewNavigationType type,
                             HistoryAction action, int targetIndex) {
    // Keeps the page alive through the client callbacks below, which may drop the last outside
    // reference.
    auto self = shared_from_this();
    auto client = client_.lock();
    if (!client)
        return;
    // A request with no URL is reported as failed without asking the client and without touching a
    // load in progress.
    if (!request->URL()) {
        client->pageDidFailLoad(*this, errorFor(NSURLErrorBadURL, request));
        return;
    }
    bool allowed = client->pageShouldStartNavigation(*this, *request, type);
    // A refused navigation, or one to a scheme other than http, https or about, leaves any load in
    // progress running and reports nothing.
    if (closed_ || !allowed || !isLoadableScheme(schemeOf(*request)))
        return;

    // A navigation that starts cuts short the one in progress.
    if (provisional_)
        fail(NSURLErrorCancelled);
    // The cancellation report may have closed the page.
    if (closed_)
        return;
    Navigation navigation;
    // Ids increase with each navigation, so timers and callbacks left from an earlier one can tell
    // that they are stale.
    navigation.id = nextNavigationId_++;
    navigation.request = request;
    navigation.action = action;
    navigation.targetIndex = targetIndex;
    navigation.formSubmission =
        type == UIWebViewNavigationTypeFormSubmitted || type == UIWebViewNavigationTypeFormResubmitted;
    std::uint64_t id = navigation.id;
    provisional_ = std::move(navigation);
    // Remembered so that reload can retry a first load that failed before anything was shown.
    lastRequested_ = request;
    client->pageDidStartLoad(*this);
    // pageDidStartLoad may close the page or stop the load; the first hop starts only if this
    // navigation is still the provisional one.
    if (closed_ || !provisional_ || provisional_->id != id)
        return;
    startHop();
}

// ---- Loading

void ScriptedWebPage::startHop() {
    // Called for the first hop and after each accepted redirect. The earlier hop's timers are
    // invalidated first, so only this hop's answer and time-out can fire.
    Navigation& navigation = *provisional_;
    navigation.answer.invalidate();
    navigation.timeout.invalidate();
    const NSURL& url = *navigation.request->URL();
    auto engine = engine_.lock();
    if (engine)
        engine->noteRequest(url.absoluteString());

    // A time-out that is zero, negative or NaN falls back to 60 seconds; an infinite one sets no
    // time-out timer.
    double timeout = navigation.request->timeoutInterval();
    if (!(timeout > 0))
        timeout = 60;
    const ScriptedPage* page = engine ? engine->pageForURL(url) : nullptr;
    // An unknown address still answers, with no delay, so that answerHop can fail it with
    // CannotFindHost.
    bool answers = !page || !page->neverAnswers;
    double delay = page && page->loadDelay > 0 ? page->loadDelay : 0;
    if (std::isinf(delay))
        answers = false;
    // For example, a loadDelay of 30 with a 30-second time-out never answers, and the time-out
    // fails the load with NSURLErrorTimedOut at 30 seconds; with a loadDelay of 29.9 the answer
    // comes first.
    if (!std::isinf(timeout) && delay >= timeout)
        answers = false;

    std::weak_ptr<ScriptedWebPage> weak = weak_from_this();
    // Both timers carry the navigation id, so a timer left from a replaced or stopped navigation
    // finds a different id, or none, and does nothing.
    std::uint64_t id = navigation.id;
    if (answers)
        navigation.answer = RunLoop::main().schedule(delay, [weak, id] {
            if (auto self = weak.lock())
                self->answerHop(id);
        });
    if (!std::isinf(timeout))
        navigation.timeout = RunLoop::main().schedule(timeout, [weak, id] {
            auto self = weak.lock();
            if (self && !self->closed_ && self->provisional_ && self->provisional_->id == id)
                self->fail(NSURLErrorTimedOut);
        });
}

void ScriptedWebPage::answerHop(std::uint64_t navigationId) {
    // An answer for a stopped, closed or replaced navigation is ignored.
    if (closed_ || !provisional_ || provisional_->id != navigationId)
        return;
    const NSURL& url = *provisional_->request->URL();
    // about: addresses commit with no described page, so they show blank and answer scripts with
    // the defaults.
    if (lowercased(url.scheme().value_or("")) == "about") {
        commit(std::nullopt);
        return;
    }
    auto engine = engine_.lock();
    const ScriptedPage* described = engine ? engine->pageForURL(url) : nullptr;
    if (!described) {
        fail(NSURLErrorCannotFindHost);
        return;
    }
    // A copy: the callbacks below may change the engine's pages.
    ScriptedPage page = *described;
    // A failure code takes precedence over a redirect, and either one over showing the page.
    if (page.failWithCode)
        fail(*page.failWithCode);
    else if (page.redirectTo)
        redirect(*page.redirectTo);
    else
        commit(std::move(page));
}

void ScriptedWebPage::redirect(const std::string& location) {
    Navigation& navigation = *provisional_;
    // The location is resolved against the current hop's address, so "/x" keeps that hop's scheme
    // and host.
    auto target = NSURL::URLWithString(location, navigation.request->URL());
    if (!target) {
        fail(NSURLErrorBadServerResponse);
        return;
    }
    // The count is per navigation. The hop that takes it past maximumRedirects fails without the
    // client being asked.
    if (++navigation.redirects > maximumRedirects) {
        fail(NSURLErrorHTTPTooManyRedirects);
        return;
    }
    // The new request copies the old one (method, time-out and the rest) and changes only its URL.
    auto request = std::make_shared<NSURLRequest>(*navigation.request);
    request->setURL(target);
    std::uint64_t id = navigation.id;
    auto self = shared_from_this();
    auto client = client_.lock();
    bool allowed = client && client->pageShouldStartNavigation(*this, *request, UIWebViewNavigationTypeOther);
    // The client may have stopped or closed the page during the question.
    if (closed_ || !provisional_ || provisional_->id != id)
        return;
    // A refused redirect, and one to a scheme the page cannot show (handed to the system by
    // whoever allowed it), end the load as cancelled: nothing was shown, and the page stays.
    if (!allowed || !isLoadableScheme(schemeOf(*request))) {
        fail(NSURLErrorCancelled);
        return;
    }
    provisional_->request = std::move(request);
    startHop();
}

void ScriptedWebPage::commit(std::optional<ScriptedPage> page) {
    auto self = shared_from_this();
    // The navigation leaves provisional_ before any callback, so a request made from inside render
    // or the finish handler starts cleanly.
    Navigation navigation = std::move(*provisional_);
    provisional_.reset();
    navigation.answer.invalidate();
    navigation.timeout.invalidate();

    Entry entry{navigation.request, navigation.formSubmission};
    int count = static_cast<int>(history_.size());
    // Replace overwrites the current entry, and MoveTo jumps to a target index that is still in
    // range. Everything else (Push, or a target no longer in range) erases the entries after the
    // current one and appends. For example, history [A, B, C] at index 0 pushing D becomes [A, D]
    // at index 1.
    if (navigation.action == HistoryAction::Replace && index_ >= 0) {
        history_[index_] = std::move(entry);
    } else if (navigation.action == HistoryAction::MoveTo && navigation.targetIndex >= 0 &&
               navigation.targetIndex < count) {
        index_ = navigation.targetIndex;
        history_[index_] = std::move(entry);
    } else {
        history_.erase(history_.begin() + (index_ + 1), history_.end());
        history_.push_back(std::move(entry));
        index_ = static_cast<int>(history_.size()) - 1;
    }
    // nullopt for an about: page.
    shown_ = std::move(page);
    render();
    // render reports to the client, which may close the page.
    if (closed_)
        return;
    // Asked for before the finish is reported, so that a delegate stopping the page in its
    // finish handler stops these too.
    if (shown_)
        for (const std::string& url : shown_->navigateOnLoad)
            navigateFromScript(url);
    if (auto client = client_.lock())
        client->pageDidFinishLoad(*this);
}

void ScriptedWebPage::fail(long code) {
    auto self = shared_from_this();
    // Callers reach this only with a provisional navigation in place. It is dismissed before the
    // client hears, so the client may start another.
    Navigation navigation = std::move(*provisional_);
    provisional_.reset();
    navigation.answer.invalidate();
    navigation.timeout.invalidate();
    if (auto client = client_.lock())
        client->pageDidFailLoad(*this, errorFor(code, navigation.request));
}

NSError ScriptedWebPage::errorFor(long code, const std::shared_ptr<NSURLRequest>& request) const {
    return webLoadError(code, request.get());
}

std::shared_ptr<NSURL> ScriptedWebPage::resolve(const std::string& text) const {
    auto base = currentRequest();
    // A relative text with no current request is resolved against nothing, and NSURL decides
    // whether that yields a URL.
    return NSURL::URLWithString(text, base ? base->URL() : nullptr);
}

// Prefers the committed entry, then the load in progress, then the last request, which failed
// before any commit.
std::shared_ptr<const NSURLRequest> ScriptedWebPage::currentRequest() const {
    if (index_ >= 0)
        return history_[index_].request;
    if (provisional_)
        return provisional_->request;
    return lastRequested_;
}

std::vector<std::string> ScriptedWebPage::historyURLs() const {
    std::vector<std::string> urls;
    for (const Entry& entry : history_)
        urls.push_back(entry.request->URL()->absoluteString());
    return urls;
}

// ---- Scripts, pixels, input

std::string ScriptedWebPage::evaluateScript(const std::string& script) {
    // Kept alive because the evaluate handler may drop the page's last outside reference.
    auto self = shared_from_this();
    appendBounded(scripts_, script);
    if (shown_) {
        // Looks first at the exact listed text, then document.title, then the page's evaluate
        // handler, and finally the defaults.
        auto listed = shown_->scriptResults.find(script);
        if (listed != shown_->scriptResults.end())
            return listed->second;
        if (script == "document.title")
            return shown_->title;
        // A copy: the handler may navigate, and a later page replaces shown_.
        auto evaluate = shown_->evaluate;
        if (evaluate)
            if (auto result = evaluate(*this, script))
                return *result;
    }
    // Also the answer when nothing is shown yet.
    return isTypeofQuestion(script) ? "undefined" : "";
}

std::string ScriptedWebPage::title() const {
    if (!shown_)
        return {};
    // A listed "document.title" result overrides title, as it does in evaluateScript.
    auto listed = shown_->scriptResults.find("document.title");
    return listed != shown_->scriptResults.end() ? listed->second : shown_->title;
}

void ScriptedWebPage::setViewportSize(CGSize size) {
    // The same size causes no new render.
    if (size == viewport_)
        return;
    viewport_ = size;
    render();
}

namespace {

// A plain page shows a few hundred characters at most; laying out an address of 64 KB to show
// them would leave the text engine's shaping buffers that large for the rest of the run.
std::string shownPart(const std::string& text) {
    constexpr std::size_t maximumShown = 2048;
    if (text.size() <= maximumShown)
        return text;
    std::size_t end = maximumShown;
    // Steps back over continuation bytes so that the cut lands at the start of a character. For
    // example, a two-byte character at bytes 2047 and 2048 is dropped whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // not inside a UTF-8 sequence
    return text.substr(0, end);
}

} // namespace

void ScriptedWebPage::render() {
    auto client = client_.lock();
    if (!client || closed_)
        return;
    CGContextRef context;
    if (viewport_.width > 0 && viewport_.height > 0)
        context = CGContext::createBitmap(viewport_, 2.0);
    // With no bitmap (an empty viewport or a failed creation), the client is given a null image.
    if (!context) {
        client->pageDidChangeContents(*this, nullptr);
        return;
    }
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextFillRect(context, CGRectMake(0, 0, viewport_.width, viewport_.height));
    auto shown = currentRequest();
    // Before any commit, the bitmap stays plain white.
    if (index_ >= 0 && shown) {
        const CGFloat margin = 8, width = std::max<CGFloat>(viewport_.width - 2 * margin, 0);
        UIGraphicsPushContext(context);
        CGContextSetRGBFillColor(context, 0, 0, 0, 1);
        CGSize titleSize =
            drawAtPoint(shown_ ? shownPart(shown_->title) : std::string(), CGPointMake(margin, margin), width,
                        UIFont::boldSystemFontOfSize(17), UILineBreakModeTailTruncation);
        CGContextSetRGBFillColor(context, 0.4, 0.4, 0.4, 1);
        // Character wrap lets a long address fill the lines below the title, up to the 2048 bytes
        // shownPart keeps.
        drawInRect(shownPart(shown->URL()->absoluteString()),
                   CGRectMake(margin, margin + titleSize.height + 4, width, viewport_.height),
                   UIFont::systemFontOfSize(12), UILineBreakModeCharacterWrap);
        UIGraphicsPopContext();
    }
    client->pageDidChangeContents(*this, CGBitmapContextCreateImage(context));
}

void ScriptedWebPage::dispatchTouch(WebTouchPhase phase, CGPoint point) {
    // Touches and typed text are only recorded, bounded like the other logs; the page does not
    // react to them.
    appendBounded(inputs_, Input{phase, point, {}, false});
}

void ScriptedWebPage::insertText(const std::string& text) {
    appendBounded(inputs_, Input{WebTouchPhase::Began, {}, text, true});
}

void ScriptedWebPage::close() {
    // Set first, so a callback still in flight sees the page closed. close reports nothing to the
    // client.
    closed_ = true;
    pendingNavigations_.cancelAll();
    pendingReports_.cancelAll();
    if (provisional_) {
        provisional_->answer.invalidate();
        provisional_->timeout.invalidate();
        provisional_.reset();
    }
}
