/*
 * Provides fixtures for UIWebView tests: a delegate that writes each callback down as a string for
 * comparison, and a test base that puts a view on a fresh scripted engine with that delegate.
 * Tests load through the base, advance virtual time to let loads run, then compare the recorded
 * calls.
 */
#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/web/ScriptedWebEngine.h"
#include "platform/web/ScriptedWebPage.h"
#include "platform/web/UIWebView.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Writes down every delegate call as one line: "should <url> <type>", "start", "finish",
// "fail <code>". The policy answers true unless told otherwise.
class RecordingWebViewDelegate : public UIWebViewDelegate {
public:
    // Gives each navigation type a short word for the recorded line, or "?" for a value outside
    // the enumeration.
    static std::string typeName(UIWebViewNavigationType type) {
        switch (type) {
        case UIWebViewNavigationTypeLinkClicked:
            return "link";
        case UIWebViewNavigationTypeFormSubmitted:
            return "form";
        case UIWebViewNavigationTypeBackForward:
            return "backforward";
        case UIWebViewNavigationTypeReload:
            return "reload";
        case UIWebViewNavigationTypeFormResubmitted:
            return "resubmit";
        case UIWebViewNavigationTypeOther:
            return "other";
        }
        return "?";
    }

    // The call is recorded before the policy is asked, so refused requests appear too. With no
    // policy set, every request is allowed.
    std::optional<bool> shouldStartLoadWithRequest(UIWebView& /*webView*/, const NSURLRequest& request,
                                                   UIWebViewNavigationType type) override {
        calls.push_back("should " + request.URL()->absoluteString() + " " + typeName(type));
        return policy ? policy(request) : true;
    }
    void webViewDidStartLoad(UIWebView& webView) override {
        calls.push_back("start");
        // Records whether the view already reports loading when the start callback arrives.
        loadingAtStart = webView.isLoading();
    }
    void webViewDidFinishLoad(UIWebView& /*webView*/) override { calls.push_back("finish"); }
    void didFailLoadWithError(UIWebView& /*webView*/, const NSError& error) override {
        calls.push_back("fail " + std::to_string(error.code()));
        errors.push_back(error);
    }

    // Hands back the calls so far and empties the list, so each check sees only the calls since
    // the last take.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::function<bool(const NSURLRequest&)> policy;
    std::vector<std::string> calls;
    std::vector<NSError> errors;
    bool loadingAtStart = false;
};

// A web view on a fresh scripted engine, on virtual time.
class WebViewTest : public ::testing::Test {
protected:
    // The engine becomes the shared one before the view is built.
    WebViewTest() {
        WebEngine::setShared(engine);
        view = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 416));
        view->setDelegate(delegate);
    }
    ~WebViewTest() override { WebEngine::setShared(nullptr); }

    // Sends the URL with the default cache policy and the given timeout in seconds.
    void load(const std::string& url, double timeout = 60) {
        view->loadRequest(NSURLRequest(NSURL::URLWithString(url),
                                       NSURLRequestCachePolicy::UseProtocolCachePolicy, timeout));
    }
    // Loads a page and lets it finish, forgetting the calls it made.
    void show(const std::string& url) {
        load(url);
        // Advancing by zero lets work that is already due run without moving the clock.
        time.advance(0);
        delegate->take();
    }
    std::string shownURL() const {
        auto request = view->request();
        // Returns "(none)" while the view has no request.
        return request ? request->URL()->absoluteString() : std::string("(none)");
    }
    std::shared_ptr<ScriptedWebPage> page() const { return ScriptedWebPage::of(*view); }

    VirtualTime time;
    std::shared_ptr<ScriptedWebEngine> engine = ScriptedWebEngine::create();
    std::shared_ptr<RecordingWebViewDelegate> delegate = std::make_shared<RecordingWebViewDelegate>();
    std::shared_ptr<UIWebView> view;
};
