/*
 * Tests how UIWebView reports a load to its delegate under virtual time. Each navigation is first
 * asked about with its type, then started, then finished or failed with an NSURLErrorDomain code.
 * Every report comes from the run loop when time is advanced, never from inside the call that
 * began the load. The cases cover failures and time-outs, redirects and their limit, refused or
 * foreign targets, history moves, reloads, stopping, a load replaced by another and a view
 * destroyed mid-load.
 */
#include "WebViewTestSupport.h"

#include "platform/net/NSURLConnection.h"

#include <cmath>

using Calls = std::vector<std::string>;

// The page finishes exactly its loadDelay after it starts: 0.999 s gives nothing and the last
// 0.001 s gives finish. The shown address changes at start, but the title becomes the new page's
// only once it has finished.
TEST_F(WebViewTest, LoadAsksThenStartsThenFinishesAfterThePageDelay) {
    engine->addPage("http://ads.test/a", {.title = "A", .loadDelay = 1});
    load("http://ads.test/a");
    EXPECT_TRUE(delegate->calls.empty()) << "nothing is reported from inside loadRequest";
    EXPECT_FALSE(view->isLoading());

    time.advance(0);
    EXPECT_EQ(delegate->take(), (Calls{"should http://ads.test/a other", "start"}));
    EXPECT_TRUE(delegate->loadingAtStart);
    EXPECT_EQ(shownURL(), "http://ads.test/a");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "");

    time.advance(0.999);
    EXPECT_TRUE(delegate->calls.empty());
    time.advance(0.001);
    EXPECT_EQ(delegate->take(), (Calls{"finish"}));
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "A");
    EXPECT_FALSE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());
}

// Each failure arrives once, at its own time, with the failing address in userInfo. It leaves the
// previous page shown and adds no history entry. A time-out of 0 fails after 60 seconds.
TEST_F(WebViewTest, FailuresCarryTheirCodeAtTheirTimeAndLeaveThePageShown) {
    struct Case {
        const char* name;
        std::optional<ScriptedPage> page; // none: no page at the address
        double timeout;
        long code;
        double after;
    };
    const Case cases[] = {
        {"unknown host", std::nullopt, 60, NSURLErrorCannotFindHost, 0},
        {"refused connection", ScriptedPage{.loadDelay = 0.5, .failWithCode = NSURLErrorCannotConnectToHost},
         60, NSURLErrorCannotConnectToHost, 0.5},
        {"silent server", ScriptedPage{.neverAnswers = true}, 5, NSURLErrorTimedOut, 5},
        {"server slower than the time-out", ScriptedPage{.loadDelay = 10}, 5, NSURLErrorTimedOut, 5},
        {"no time-out given means a minute", ScriptedPage{.neverAnswers = true}, 0, NSURLErrorTimedOut, 60},
    };
    engine->addPage("http://home.test/", {.title = "Home"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new view per case keeps history from earlier cases out; the delegate is shared and is
        // emptied by take.
        view = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 416));
        view->setDelegate(delegate);
        show("http://home.test/");
        // Removed first, so the unknown-host case finds no page even after an earlier case added
        // one.
        engine->removePage("http://ads.test/x");
        if (c.page)
            engine->addPage("http://ads.test/x", *c.page);

        load("http://ads.test/x", c.timeout);
        time.advance(0);
        // A failure due at time 0 was already reported by advance(0). The others are checked 0.01
        // s early, to show that nothing arrived before its time.
        if (c.after > 0) {
            time.advance(c.after - 0.01);
            EXPECT_EQ(delegate->calls, (Calls{"should http://ads.test/x other", "start"}));
            time.advance(0.01);
        }
        EXPECT_EQ(delegate->take(),
                  (Calls{"should http://ads.test/x other", "start", "fail " + std::to_string(c.code)}));
        ASSERT_EQ(delegate->errors.size(), 1u);
        EXPECT_EQ(delegate->errors[0].domain(), NSURLErrorDomain);
        EXPECT_EQ(delegate->errors[0].userInfo().get("NSErrorFailingURLStringKey").asString() != nullptr,
                  true);
        delegate->errors.clear();
        EXPECT_FALSE(view->isLoading());
        EXPECT_EQ(shownURL(), "http://home.test/");
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Home");
        EXPECT_FALSE(view->canGoBack());
        // Two minutes past every time-out, no timer and no late answer from the page adds a second
        // report.
        time.advance(120);
        EXPECT_TRUE(delegate->calls.empty()) << "one report per load";
    }
}

// Redirect targets are asked about but do not start again, so one start and one finish cover all
// three requests, 0.6 s in all. /hop resolves against the first address, and only the last address
// enters history.
TEST_F(WebViewTest, EveryRedirectTargetIsAskedAndTheLastOneIsShown) {
    engine->addPage("http://ads.test/click", {.loadDelay = 0.2, .redirectTo = "/hop"});
    engine->addPage("http://ads.test/hop", {.loadDelay = 0.2, .redirectTo = "http://land.test/page"});
    engine->addPage("http://land.test/page", {.title = "Landing", .loadDelay = 0.2});
    load("http://ads.test/click");
    time.advance(1);
    EXPECT_EQ(delegate->take(),
              (Calls{"should http://ads.test/click other", "start", "should http://ads.test/hop other",
                     "should http://land.test/page other", "finish"}));
    EXPECT_EQ(shownURL(), "http://land.test/page");
    EXPECT_EQ(
        engine->requestedURLs(),
        (std::vector<std::string>{"http://ads.test/click", "http://ads.test/hop", "http://land.test/page"}));
    EXPECT_EQ(page()->historyURLs(), (std::vector<std::string>{"http://land.test/page"}));
}

// Whether the delegate refuses it or allows a scheme the view does not load, the target ends the
// load with -999 and leaves home shown.
TEST_F(WebViewTest, ARefusedOrForeignRedirectEndsTheLoadAsCancelled) {
    struct Case {
        const char* name;
        const char* target;
        bool allow;
    };
    const Case cases[] = {
        {"refused http target", "http://store.test/app", false},
        {"allowed other scheme", "itms-apps://store.test/app", true},
        {"refused other scheme", "itms-apps://store.test/app", false},
    };
    engine->addPage("http://home.test/", {.title = "Home"});
    engine->addPage("http://store.test/app", {.title = "Store"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show("http://home.test/");
        engine->addPage("http://ads.test/click", {.redirectTo = c.target});
        std::string target = c.target;
        // The policy holds c and target by reference, so it is reset at the end of each pass.
        delegate->policy = [&](const NSURLRequest& r) {
            return c.allow || r.URL()->absoluteString() != target;
        };
        load("http://ads.test/click");
        time.advance(1);
        EXPECT_EQ(delegate->take(), (Calls{"should http://ads.test/click other", "start",
                                           "should " + target + " other", "fail -999"}));
        EXPECT_FALSE(view->isLoading());
        EXPECT_EQ(shownURL(), "http://home.test/");
        delegate->policy = nullptr;
    }
}

// A page that redirects to itself is asked about maximumRedirects + 1 times, then fails with too
// many redirects instead of following again.
TEST_F(WebViewTest, ARedirectLoopEndsWithTooManyRedirects) {
    engine->addPage("http://ads.test/loop", {.redirectTo = "/loop"});
    load("http://ads.test/loop");
    time.advance(1);
    ASSERT_FALSE(delegate->calls.empty());
    EXPECT_EQ(delegate->calls.back(), "fail " + std::to_string(NSURLErrorHTTPTooManyRedirects));
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "should http://ads.test/loop other"),
              NSURLConnection::maximumRedirects + 1)
        << "the first request and each redirect that is followed";
}

// A tel: link is asked about as a link. Whatever the answer, it neither starts nor fails, even 60
// s later, and history stays as it was.
TEST_F(WebViewTest, OtherSchemesAreAskedAndThenEndQuietly) {
    engine->addPage("http://home.test/", {.title = "Home", .links = {{"call", "tel:5551234"}}});
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        show("http://home.test/");
        auto history = page()->historyURLs();
        delegate->policy = [&](const NSURLRequest&) { return allow; };
        ASSERT_TRUE(page()->clickLink("call"));
        time.advance(60);
        EXPECT_EQ(delegate->take(), (Calls{"should tel:5551234 link"}));
        EXPECT_FALSE(view->isLoading());
        EXPECT_EQ(shownURL(), "http://home.test/");
        EXPECT_EQ(page()->historyURLs(), history);
        delegate->policy = nullptr;
    }
}

// A refused link gives only the ask: the title stays and no back entry appears.
TEST_F(WebViewTest, ARefusedNavigationLeavesThePageWhereItWas) {
    engine->addPage("http://home.test/", {.title = "Home", .links = {{"next", "/next"}}});
    engine->addPage("http://home.test/next", {.title = "Next"});
    show("http://home.test/");
    delegate->policy = [](const NSURLRequest&) { return false; };
    page()->clickLink("next");
    time.advance(10);
    EXPECT_EQ(delegate->take(), (Calls{"should http://home.test/next link"}));
    EXPECT_EQ(shownURL(), "http://home.test/");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Home");
    EXPECT_FALSE(view->canGoBack());
}

// Clicked links ask as link, back and forward as backforward, and reload as reload. Moving through
// history keeps both entries, with the index on the second.
TEST_F(WebViewTest, HistoryMovesAskWithTheirNavigationTypes) {
    engine->addPage("http://site.test/1", {.title = "One", .links = {{"two", "/2"}}});
    engine->addPage("http://site.test/2", {.title = "Two"});
    show("http://site.test/1");
    page()->clickLink("two");
    time.advance(0);
    EXPECT_TRUE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());

    view->goBack();
    time.advance(0);
    EXPECT_EQ(shownURL(), "http://site.test/1");
    EXPECT_FALSE(view->canGoBack());
    EXPECT_TRUE(view->canGoForward());

    view->goForward();
    time.advance(0);
    view->reload();
    time.advance(0);
    EXPECT_EQ(delegate->take(), (Calls{"should http://site.test/2 link", "start", "finish",
                                       "should http://site.test/1 backforward", "start", "finish",
                                       "should http://site.test/2 backforward", "start", "finish",
                                       "should http://site.test/2 reload", "start", "finish"}));
    EXPECT_EQ(page()->historyURLs(), (std::vector<std::string>{"http://site.test/1", "http://site.test/2"}));
    EXPECT_EQ(page()->historyIndex(), 1);

    // A new page after going back drops the forward history.
    view->goBack();
    time.advance(0);
    // The link is clicked before its page is added. This works because the navigation runs only at
    // the next advance.
    page()->clickLink("http://site.test/3");
    engine->addPage("http://site.test/3", {.title = "Three"});
    time.advance(0);
    EXPECT_EQ(page()->historyURLs(), (std::vector<std::string>{"http://site.test/1", "http://site.test/3"}));
    EXPECT_FALSE(view->canGoForward());
}

// Reloading the page reached by a form asks as resubmit and sends the request again as POST.
TEST_F(WebViewTest, ReloadingASubmittedFormResubmitsIt) {
    engine->addPage("http://site.test/form", {.title = "Form"});
    engine->addPage("http://site.test/done", {.title = "Done"});
    show("http://site.test/form");
    page()->submitForm("done");
    time.advance(0);
    view->reload();
    time.advance(0);
    EXPECT_EQ(delegate->take(), (Calls{"should http://site.test/done form", "start", "finish",
                                       "should http://site.test/done resubmit", "start", "finish"}));
    EXPECT_EQ(view->request()->HTTPMethod(), "POST");
}

// The first load fails as an address with no page does. Reload then asks again about the same
// address, which now has a page.
TEST_F(WebViewTest, ReloadAfterAFailedFirstLoadTriesItAgain) {
    load("http://ads.test/later");
    time.advance(0);
    engine->addPage("http://ads.test/later", {.title = "Later"});
    view->reload();
    time.advance(0);
    EXPECT_EQ(delegate->take(), (Calls{"should http://ads.test/later other", "start", "fail -1003",
                                       "should http://ads.test/later reload", "start", "finish"}));
}

// stopLoading clears isLoading at once, but -999 comes at the next turn of the run loop, and the
// page's own finish, due at 5 s, never arrives.
TEST_F(WebViewTest, StopCancelsTheLoadInProgress) {
    engine->addPage("http://ads.test/slow", {.loadDelay = 5});
    load("http://ads.test/slow");
    time.advance(0);
    view->stopLoading();
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(delegate->take(), (Calls{"should http://ads.test/slow other", "start"}))
        << "the cancellation is reported from the run loop";
    time.advance(0);
    EXPECT_EQ(delegate->take(), (Calls{"fail -999"}));
    time.advance(10);
    EXPECT_TRUE(delegate->calls.empty());
}

// Stopped before the run loop ran, the load is dropped whole: nothing is reported and request()
// stays null.
TEST_F(WebViewTest, StopBeforeTheLoadStartedDropsIt) {
    engine->addPage("http://ads.test/a", {.title = "A"});
    load("http://ads.test/a");
    view->stopLoading();
    time.advance(10);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(view->request(), nullptr);
}

// The new load is asked about first. The old one then fails with -999 before the new one starts,
// and the old finish, due at 5 s, never arrives.
TEST_F(WebViewTest, ANewNavigationCancelsTheOneInProgress) {
    engine->addPage("http://ads.test/a", {.loadDelay = 5});
    engine->addPage("http://ads.test/b", {.title = "B", .loadDelay = 1});
    load("http://ads.test/a");
    time.advance(0);
    load("http://ads.test/b");
    time.advance(1);
    EXPECT_EQ(delegate->take(), (Calls{"should http://ads.test/a other", "start",
                                       "should http://ads.test/b other", "fail -999", "start", "finish"}));
    time.advance(10);
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_EQ(shownURL(), "http://ads.test/b");
}

// With no URL there is nothing to ask about, so the only report is fail -1000.
TEST_F(WebViewTest, ARequestWithoutURLFailsAsBadURL) {
    view->loadRequest(NSURLRequest(nullptr));
    time.advance(0);
    EXPECT_EQ(delegate->take(), (Calls{"fail -1000"}));
}

// Destroying the view after start silences both the finish due at 1 s and the navigation made on
// load.
TEST_F(WebViewTest, NothingIsReportedOnceTheViewIsGone) {
    engine->addPage("http://ads.test/a", {.loadDelay = 1, .navigateOnLoad = {"ravez://closecanvas"}});
    load("http://ads.test/a");
    time.advance(0);
    delegate->take();
    view.reset();
    time.advance(5);
    EXPECT_TRUE(delegate->calls.empty());
}

// Stopping and loading from inside the first start callback is allowed. The stop reports -999
// before the new load is asked about.
TEST_F(WebViewTest, ADelegateMayStopOrReplaceTheLoadFromItsCallbacks) {
    engine->addPage("http://ads.test/a", {.title = "A", .loadDelay = 1});
    engine->addPage("http://ads.test/b", {.title = "B"});
    struct Restarting : RecordingWebViewDelegate {
        UIWebView* view = nullptr;
        void webViewDidStartLoad(UIWebView& webView) override {
            RecordingWebViewDelegate::webViewDidStartLoad(webView);
            // Two calls means the first start; the new load's start comes at five calls, so the
            // restart happens once.
            if (calls.size() == 2) {
                webView.stopLoading();
                webView.loadRequest(NSURLRequest(NSURL::URLWithString("http://ads.test/b")));
            }
        }
    };
    auto restarting = std::make_shared<Restarting>();
    view->setDelegate(restarting);
    load("http://ads.test/a");
    time.advance(2);
    EXPECT_EQ(restarting->calls, (Calls{"should http://ads.test/a other", "start", "fail -999",
                                        "should http://ads.test/b other", "start", "finish"}));
    EXPECT_EQ(shownURL(), "http://ads.test/b");
}
