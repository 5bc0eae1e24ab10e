#pragma once

#include "platform/foundation/NSNotification.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/web/PendingCalls.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebPage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChromiumWebEngine;
class DevToolsConnection;
class NSError;
class WebPageClient;

// One web view's page in the browser: a page target driven over the debugging protocol.
//
// Every navigation of the main frame and of its sub-frames is paused by the browser before its
// request goes out (redirect targets and popups included) and goes on only when the client
// allows it; navigations to other schemes are never loaded by the browser, so the client is only
// asked about them. The main frame's loads are reported as the web view reports them: one start,
// then one finish (the page's load event) or one failure (the browser's network error, our own
// time-out, a stop, a newer navigation). Pixels come from the browser's screencast.
class ChromiumWebPage final : public WebPage, public std::enable_shared_from_this<ChromiumWebPage> {
public:
    // How long evaluateScript waits for the page, at most (real time), unless the engine says
    // otherwise: whatever a page does, the app's main thread must not stall noticeably.
    static constexpr double defaultScriptWaitBound = 0.05;
    // A script of ours that keeps the page busy longer than this is ended by the browser, so that
    // the page answers again.
    static constexpr double scriptRunLimit = 1.0;
    // What a page hands the app is bounded: its title is cut to this many bytes (at a
    // character's boundary), and a script's result any longer than this answers "".
    static constexpr std::size_t maximumTitleBytes = 64 * 1024;
    static constexpr std::size_t maximumScriptResultBytes = 1024 * 1024;
    // How long a host on virtual time waits (real time) for a load, and then for the picture of
    // the page it loaded.
    static constexpr double hostWaitForLoad = 10.0;
    static constexpr double hostWaitForPicture = 1.0;
    // Popups are never shown: each is kept only until its first navigation, for at most this
    // long (run-loop time), and only the newest few at a time, so that a page opening windows
    // that never navigate cannot pile them up in the browser.
    static constexpr double popupNavigationWait = 5.0;
    static constexpr std::size_t maximumOpenPopups = 2;

    ChromiumWebPage(std::weak_ptr<ChromiumWebEngine> engine, std::weak_ptr<WebPageClient> client);
    ~ChromiumWebPage() override;

    // The page behind a web view; null when the view runs on another engine.
    static std::shared_ptr<ChromiumWebPage> of(const UIWebView& view);

    // The parameters of Fetch.enable that pause every document request before it goes out.
    static Value documentPausePatterns();

    // ---- From the engine.
    void start();
    void setTargetId(const std::string& targetId) { targetId_ = targetId; }
    const std::string& targetId() const { return targetId_; }
    void attach(const std::string& sessionId);
    void adoptPopup(const std::string& sessionId, const std::string& targetId, const std::string& url);
    void browserGone();
    // The screen's scale changed: the page draws its pixels at the new one.
    void screenScaleDidChange(const NSNotification& notification);

    // True once the page's target is attached and set up (for tests waiting on it).
    bool isReady() const { return ready_; }
    const std::string& sessionId() const { return sessionId_; }

    // ---- WebPage
    void loadRequest(const NSURLRequest& request) override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    void stopLoading() override;
    bool isLoading() const override { return provisional_.has_value(); }
    bool canGoBack() const override;
    bool canGoForward() const override;
    std::shared_ptr<const NSURLRequest> currentRequest() const override;
    std::string evaluateScript(const std::string& script) override;
    std::string title() const override { return title_; }
    void setViewportSize(CGSize size) override;
    void setScalesPageToFit(bool scales) override;
    void dispatchTouch(WebTouchPhase phase, CGPoint point) override;
    void insertText(const std::string& text) override;
    void close() override;

private:
    // The main frame's load in progress, from its start to its finish or failure.
    struct Load {
        std::uint64_t id = 0;
        std::shared_ptr<NSURLRequest> request;
        // The browser's id of the document request, once it has been seen.
        std::string networkId;
        // The host asked for it (load, history, reload): its first request is not asked about again.
        bool hostInitiated = false;
        bool requestSeen = false;
        bool committed = false;
        // The page's load event has come; the finish waits for the browser's word on its title.
        bool loaded = false;
        RunLoop::TimerHandle timeout;
        std::shared_ptr<WebEngine::LoadInFlight> inFlight =
            std::make_shared<WebEngine::LoadInFlight>(hostWaitForLoad);
    };

    struct HistoryEntry {
        int id = 0;
        std::string url;
        std::string title;
    };

    // What the page asked for before a navigation's request appeared (link, form, script).
    struct RequestedNavigation {
        std::string frameId;
        std::string url;
        UIWebViewNavigationType type = UIWebViewNavigationTypeOther;
    };

    void whenReady(std::function<void()> action);
    void send(const std::string& method, Value params,
              std::function<void(const Value&, const std::optional<std::string>&)> handler = {});
    void onEvent(const std::string& method, const Value& params);
    void onPopupEvent(const std::string& sessionId, const std::string& method, const Value& params);
    // Stops following the popup of `sessionId`; its target's id, absent when it is not followed.
    std::optional<std::string> takePopup(std::string sessionId);
    // Closes the popup's target in the browser and forgets it.
    void closePopup(std::string sessionId);

    // Host navigations: asked about on the next pass of the run loop, then started.
    void requestHostNavigation(std::shared_ptr<NSURLRequest> request, UIWebViewNavigationType type,
                               std::function<void()> navigate);
    bool ask(const NSURLRequest& request, UIWebViewNavigationType type);
    void goToHistoryEntry(int index);
    void startLoad(std::shared_ptr<NSURLRequest> request, bool hostInitiated);
    void finishLoad();
    void failLoad(long code);
    void reportFailure(long code, const std::shared_ptr<NSURLRequest>& request);
    void report(std::function<void(WebPageClient&, WebPage&)> call);

    void onRequestPaused(const Value& params);
    void onFrameRequestedNavigation(const Value& params);
    void onDocumentRequestOfOtherScheme(const Value& params);
    void onFrameNavigated(const Value& params);
    void onLoadingFailed(const Value& params);
    void onLoadEventFired();
    void onScreencastFrame(const Value& params);
    void onRendererCrashed();
    void askAboutOtherScheme(const std::string& frameId, const std::string& url,
                             UIWebViewNavigationType type);
    UIWebViewNavigationType takeRequestedType(const std::string& frameId, const std::string& url,
                                              UIWebViewNavigationType fallback);
    std::shared_ptr<NSURLRequest> requestForFrame(const std::string& frameId, const std::string& url,
                                                  const Value& browserRequest) const;
    // Asks the browser for the history and the title of the page shown; `then` runs once the
    // answer (or an error) is here.
    void refreshHistory(std::function<void()> then = {});
    // What ends a wait for one of our scripts before its bound: the page going (a navigation, a
    // crash, the target detached). Dialogs that open meanwhile are answered at once, so that the
    // script can go on.
    bool endsScriptWait(const std::string& sessionId, const std::string& method, const Value& params);
    // Sends a script command of ours and waits for its answer at most `seconds`; absent when the
    // wait ends without it. A page that has yet to answer an earlier one is busy or hung, and is
    // not waited for: the command answers absent at once, sent all the same when `sendWhenBusy`
    // (a script whose effects are wanted even when its result is not).
    Value waitForScript(const std::string& method, Value parameters, double seconds, bool sendWhenBusy);
    void applyViewport();

    std::weak_ptr<ChromiumWebEngine> engine_;
    std::weak_ptr<WebPageClient> client_;
    std::shared_ptr<DevToolsConnection> connection_;
    std::string targetId_;
    std::string sessionId_;
    bool ready_ = false;
    bool closed_ = false;
    bool starting_ = false;
    std::vector<std::function<void()>> whenReady_;

    std::optional<Load> provisional_;
    // The finished load's token, kept until the page's next picture has come.
    std::shared_ptr<WebEngine::LoadInFlight> awaitedFrame_;
    bool pictureSinceCommit_ = false;
    std::uint64_t nextLoadId_ = 1;
    PendingCalls pendingNavigations_;
    PendingCalls pendingReports_;
    std::vector<RequestedNavigation> requested_;
    std::optional<RequestedNavigation> otherSchemeAsked_;
    std::optional<std::string> abandonedHostURL_;

    std::shared_ptr<const NSURLRequest> shown_;
    std::shared_ptr<const NSURLRequest> lastRequested_;
    std::map<std::string, std::string> frameURLs_;
    bool errorPageShown_ = false;
    std::vector<HistoryEntry> history_;
    int historyIndex_ = -1;
    // The shown page's title as the browser keeps it (not as the page's script answers it).
    std::string title_;

    // Scripts of ours the page has not answered yet; while there are any, the page is busy or
    // hung and is not waited for again. Each one in flight holds a ScriptInFlight.
    struct ScriptInFlight;
    int unansweredScripts_ = 0;
    // Dialogs answered while a script was waited for, whose events are still to be handled.
    int dialogsAnsweredEarly_ = 0;

    // Popups this page opened, oldest first, until their first navigation has been decided or
    // they have waited too long for one.
    struct Popup {
        std::string sessionId;
        std::string targetId;
        RunLoop::TimerHandle expiry;
    };
    std::vector<Popup> popups_;

    CGSize viewport_{320, 460};
    bool scalesPageToFit_ = false;
    // The browser window of the page's target, once known: the page's frames are as large as it.
    std::optional<std::int64_t> windowId_;
    // The screen's scale over the browser's: how much larger than the view the window is.
    double zoom_ = 1;
    CGPoint lastTouch_{};
};
