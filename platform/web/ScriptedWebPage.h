#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/web/PendingCalls.h"
#include "platform/web/ScriptedPage.h"
#include "platform/web/WebPage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSError;
class ScriptedWebEngine;
class UIWebView;
class WebPageClient;

// One web view's page in the scripted engine: plays the navigations a test asks for against the
// pages it described, keeps the history, answers scripts and draws a plain picture of the page
// (white, with its title and address) so that screenshots show something sensible.
//
// Each started load ends in exactly one finish or failure: a newer navigation or stopLoading
// cancels it (NSURLErrorCancelled), a refused redirect and a redirect to another scheme end it
// with NSURLErrorCancelled too, and the time-out of its request ends it with NSURLErrorTimedOut
// (a time-out that is not positive means 60 seconds, an infinite one none). A failed or refused
// navigation leaves the page shown (and its history) where it was.
class ScriptedWebPage final : public WebPage, public std::enable_shared_from_this<ScriptedWebPage> {
public:
    struct Input {
        WebTouchPhase phase = WebTouchPhase::Began;
        CGPoint point{};
        // Typed text; empty for a touch.
        std::string text;
        bool isText = false;
    };

    ScriptedWebPage(std::weak_ptr<ScriptedWebEngine> engine, std::weak_ptr<WebPageClient> client);
    ~ScriptedWebPage() override;

    // The scripted page behind a web view; null when the view runs on another engine.
    static std::shared_ptr<ScriptedWebPage> of(const UIWebView& view);

    // ---- What the user or the page's own script does.
    // Follows the shown page's link of that name, or else the text as an address relative to
    // the shown page (navigation type LinkClicked). False when it names nothing usable.
    bool clickLink(const std::string& nameOrURL);
    // Submits a form to the address (relative to the shown page) with POST (FormSubmitted);
    // reloading the page it leads to is a FormResubmitted navigation.
    bool submitForm(const std::string& url);
    // A navigation started by the page's script (e.g. a bridge call), navigation type Other.
    bool navigateFromScript(const std::string& url);

    // ---- What a test can look at.
    // The described page shown; none before one was shown (or when about:blank is shown).
    const std::optional<ScriptedPage>& shownPage() const { return shown_; }
    // Every script evaluated in this page, in order.
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    const std::vector<Input>& inputs() const { return inputs_; }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    CGSize viewportSize() const { return viewport_; }
    // The history: committed addresses, and the index of the one shown (-1 for none).
    std::vector<std::string> historyURLs() const;
    int historyIndex() const { return index_; }

    // ---- WebPage
    void loadRequest(const NSURLRequest& request) override;
    void goBack() override;
    void goForward() override;
    void reload() override;
    void stopLoading() override;
    bool isLoading() const override { return provisional_.has_value(); }
    bool canGoBack() const override { return index_ > 0; }
    bool canGoForward() const override {
        return index_ >= 0 && index_ + 1 < static_cast<int>(history_.size());
    }
    std::shared_ptr<const NSURLRequest> currentRequest() const override;
    std::string evaluateScript(const std::string& script) override;
    // What "document.title" answers, without counting as a script evaluated.
    std::string title() const override;
    void setViewportSize(CGSize size) override;
    void setScalesPageToFit(bool scales) override { scalesPageToFit_ = scales; }
    void dispatchTouch(WebTouchPhase phase, CGPoint point) override;
    void insertText(const std::string& text) override;
    void close() override;

private:
    // Where a navigation puts its page in the history when it commits.
    enum class HistoryAction { Push, Replace, MoveTo };

    struct Entry {
        std::shared_ptr<const NSURLRequest> request;
        bool formSubmission = false;
    };

    struct Navigation {
        std::uint64_t id = 0;
        std::shared_ptr<NSURLRequest> request;
        HistoryAction action = HistoryAction::Push;
        int targetIndex = -1;
        bool formSubmission = false;
        int redirects = 0;
        RunLoop::TimerHandle answer;
        RunLoop::TimerHandle timeout;
    };

    void requestNavigation(std::shared_ptr<NSURLRequest> request, UIWebViewNavigationType type,
                           HistoryAction action, int targetIndex);
    void decide(const std::shared_ptr<NSURLRequest>& request, UIWebViewNavigationType type,
                HistoryAction action, int targetIndex);
    void startHop();
    void answerHop(std::uint64_t navigationId);
    void redirect(const std::string& location);
    void commit(std::optional<ScriptedPage> page);
    void fail(long code);
    void cancelProvisional();
    void endTimers();
    NSError errorFor(long code, const std::shared_ptr<NSURLRequest>& request) const;
    std::shared_ptr<NSURL> resolve(const std::string& text) const;
    void render();

    std::weak_ptr<ScriptedWebEngine> engine_;
    std::weak_ptr<WebPageClient> client_;
    bool closed_ = false;

    std::vector<Entry> history_;
    int index_ = -1;
    std::optional<ScriptedPage> shown_;
    std::shared_ptr<const NSURLRequest> lastRequested_;

    std::optional<Navigation> provisional_;
    std::uint64_t nextNavigationId_ = 1;
    // Navigations asked for but not yet put to the client (stopLoading drops them), and reports
    // on their way to the client.
    PendingCalls pendingNavigations_;
    PendingCalls pendingReports_;
    std::vector<std::string> scripts_;
    std::vector<Input> inputs_;
    bool scalesPageToFit_ = false;
    CGSize viewport_{};
};
