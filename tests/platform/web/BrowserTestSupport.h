#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/BrowserProcess.h"
#include "platform/web/ChromiumWebEngine.h"
#include "platform/web/ChromiumWebPage.h"
#include "platform/web/UIWebView.h"
#include "tests/platform/web/WebViewTestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/http/TestHttpServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A web view on the real browser engine, against pages a test server on 127.0.0.1 serves. One
// browser serves the whole suite (starting one takes a good part of a second); time-outs run on
// virtual time, while the browser's own answers are waited for in real time, with a bound.
// Tests read a page's state through scripts, so a script is waited for as long as a busy machine
// may need, not for the app's short bound (ResponsiveBrowserTests holds that one).
class BrowserTest : public ::testing::Test {
protected:
    static constexpr double scriptAnswerWait = 10;

    static void SetUpTestSuite() {
        if (access(BrowserProcess::defaultExecutable().c_str(), X_OK) == 0) {
            sharedEngine() = ChromiumWebEngine::create();
            sharedEngine()->setScriptWaitBound(scriptAnswerWait);
        }
    }
    static void TearDownTestSuite() { sharedEngine().reset(); }
    static std::shared_ptr<ChromiumWebEngine>& sharedEngine() {
        static std::shared_ptr<ChromiumWebEngine> engine;
        return engine;
    }

    void SetUp() override {
        if (!sharedEngine())
            GTEST_SKIP() << "no browser at " << BrowserProcess::defaultExecutable();
        view = makeView(delegate);
    }
    void TearDown() override {
        view.reset();
        // Lets the closed page's target go before the next test.
        RunLoop::main().runUntil([] { return false; }, 0.01);
    }

    std::shared_ptr<UIWebView> makeView(const std::shared_ptr<RecordingWebViewDelegate>& watcher) {
        auto made = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 416), sharedEngine());
        made->setDelegate(watcher);
        return made;
    }

    static std::string page(const std::string& title, const std::string& body = {}) {
        return "<!doctype html><html><head><title>" + title + "</title></head><body>" + body +
               "</body></html>";
    }
    void serve(const std::string& path, const std::string& html) {
        server.setReply(path, {.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = html});
    }

    void load(const std::string& url, double timeout = 60) {
        view->loadRequest(NSURLRequest(NSURL::URLWithString(url),
                                       NSURLRequestCachePolicy::UseProtocolCachePolicy, timeout));
    }
    // Waits (real time, bounded) until the delegate has been told `count` calls in all.
    bool waitForCalls(std::size_t count, double seconds = 15) {
        return RunLoop::main().runUntil([&] { return delegate->calls.size() >= count; }, seconds);
    }
    // Waits until the load in progress has ended (finish or failure).
    bool waitForLoadEnd(double seconds = 15) {
        return RunLoop::main().runUntil(
            [&] {
                return std::any_of(
                    delegate->calls.begin(), delegate->calls.end(),
                    [](const std::string& call) { return call == "finish" || call.rfind("fail", 0) == 0; });
            },
            seconds);
    }
    // Loads a page and lets it finish, forgetting the calls it made.
    void show(const std::string& url) {
        load(url);
        ASSERT_TRUE(waitForLoadEnd());
        delegate->take();
    }
    // Lets the browser go on for a while without waiting for anything in particular (for
    // showing that nothing more happens).
    static void settle(double seconds = 0.3) {
        RunLoop::main().runUntil([] { return false; }, seconds);
    }
    std::string title() { return view->stringByEvaluatingJavaScriptFromString("document.title"); }

    VirtualTime time;
    TestHttpServer server;
    std::shared_ptr<RecordingWebViewDelegate> delegate = std::make_shared<RecordingWebViewDelegate>();
    std::shared_ptr<UIWebView> view;
};
