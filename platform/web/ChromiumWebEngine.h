#pragma once

#include "platform/web/BrowserProcess.h"
#include "platform/web/WebEngine.h"

#include <map>
#include <memory>
#include <string>

class ChromiumWebPage;
class DevToolsConnection;
class Value;

// The real engine: one headless browser process, started when the first page needs it, serves
// every web view; each web view's page is one page target of it, driven over the debugging
// protocol. When the browser cannot be started or goes away, the pages report load failures and
// the next page starts a new browser.
class ChromiumWebEngine final : public WebEngine, public std::enable_shared_from_this<ChromiumWebEngine> {
public:
    static std::shared_ptr<ChromiumWebEngine> create(BrowserProcess::Options options = {});
    ~ChromiumWebEngine() override;

    std::string name() const override { return "chromium"; }
    std::shared_ptr<WebPage> createPage(std::weak_ptr<WebPageClient> client) override;

    // The browser's process, or -1 while none runs (for tools and tests).
    pid_t browserPid() const;
    // Ends the browser now (pages report failures); the next page starts a new one.
    void shutDown();

    // How long a page's synchronous script call waits for the page, at most, in real seconds
    // (ChromiumWebPage::defaultScriptWaitBound unless set; tests set a longer one to tell an
    // ended wait from an expired one).
    double scriptWaitBound() const { return scriptWaitBound_; }
    void setScriptWaitBound(double seconds) { scriptWaitBound_ = seconds; }

    // ---- For the pages.
    // Pixels per point pages draw at: the screen's, within what the browser draws well (1 to 4).
    static double pixelScale();
    // The pixel scale the running browser was started at (its frames are drawn at it).
    double launchedScale() const { return launchedScale_; }
    // The connection to a running browser, starting one if needed; null with `error` set when
    // none can be started.
    std::shared_ptr<DevToolsConnection> connection(std::string& error);
    // Opens a page target for `page`; the page is told its session once it is attached.
    void openTarget(const std::shared_ptr<ChromiumWebPage>& page);
    void forgetPage(const std::string& targetId);

private:
    explicit ChromiumWebEngine(BrowserProcess::Options options);
    void onBrowserEvent(const std::string& method, const Value& params);
    void onAttached(const Value& params);
    void letPopupRun(const Value& params);
    void browserWentAway();

    BrowserProcess::Options options_;
    std::unique_ptr<BrowserProcess> browser_;
    std::shared_ptr<DevToolsConnection> connection_;
    // Targets by id: our pages, and targets attached before we knew whose they were.
    std::map<std::string, std::weak_ptr<ChromiumWebPage>> pages_;
    std::map<std::string, std::string> unclaimedSessions_;
    double launchedScale_ = 1;
    double scriptWaitBound_;
};
