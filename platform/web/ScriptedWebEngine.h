#pragma once

#include "platform/web/ScriptedPage.h"
#include "platform/web/WebEngine.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSURL;
class ScriptedWebPage;
class UIWebView;

// The engine that plays pages a test describes, so that landing-page logic runs without a
// browser. Everything it does goes through the main run loop on the shared clock: install a
// ManualClock (VirtualTime) and advance it. Policy questions are asked on the next pass after a
// navigation is requested; a page answers after its loadDelay.
//
//   auto engine = ScriptedWebEngine::create();
//   WebEngine::setShared(engine);               // web views made from now on use it
//   engine->addPage("http://ads.test/", {.title = "Ad", .links = {{"more", "/more"}}});
//   auto view = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 416));
//   view->loadRequest(NSURLRequest(NSURL::URLWithString("http://ads.test/")));
//   time.advance(0);                            // asks the delegate, starts, loads
//   ScriptedWebPage::of(*view)->clickLink("more");
//
// Addresses match a described page by their whole text, else by their text without the
// fragment. An http(s) address with no page gets the fallback page when one is set, else fails
// with NSURLErrorCannotFindHost. "about:" addresses load an empty page.
class ScriptedWebEngine final : public WebEngine, public std::enable_shared_from_this<ScriptedWebEngine> {
public:
    static std::shared_ptr<ScriptedWebEngine> create();

    std::string name() const override { return "scripted"; }
    std::shared_ptr<WebPage> createPage(std::weak_ptr<WebPageClient> client) override;

    // Describes (or replaces) the page at an address.
    void addPage(const std::string& url, ScriptedPage page);
    void removePage(const std::string& url);
    void setFallbackPage(std::optional<ScriptedPage> page) { fallback_ = std::move(page); }
    // The page served at `url`, or null when it would fail as unknown.
    const ScriptedPage* pageForURL(const NSURL& url) const;

    // Every address requested from this engine, redirect hops included, in order.
    const std::vector<std::string>& requestedURLs() const { return requested_; }
    void noteRequest(const std::string& url);

    // The engine's pages that are still open, oldest first.
    std::vector<std::shared_ptr<ScriptedWebPage>> pages() const;

private:
    ScriptedWebEngine() = default;

    std::map<std::string, ScriptedPage> pages_;
    std::optional<ScriptedPage> fallback_;
    std::vector<std::string> requested_;
    std::vector<std::weak_ptr<ScriptedWebPage>> created_;
};
