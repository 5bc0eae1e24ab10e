/*
 * Drives a web view on the shared real browser through whole loads and checks, in order, the
 * delegate's calls as strings: "should <url> <kind>", "start", "finish" or "fail <code>". Most
 * tests first call show() to land on a known page with a cleared record. They then act by loading,
 * clicking through a script, touching, or killing a process, and wait on calls or a run-loop
 * condition with a real-time bound. settle() after the expected calls shows that nothing more
 * arrives. The last test builds its own engine on a path with no executable, so it runs even where
 * the fixture skips.
 */
#include "platform/animation/CALayer.h"
#include "platform/graphics/CGImage.h"
#include "platform/net/NSURLConnection.h"
#include "platform/uikit/UIScreen.h"
#include "platform/web/DevToolsConnection.h"
#include "tests/platform/web/BrowserTestSupport.h"
#include "tests/support/http/RefusedPort.h"

#include <signal.h>

namespace {

using Calls = std::vector<std::string>;

// A load the host starts is asked about with kind "other", then reported as start and finish.
// Afterwards the view is idle and its request holds the URL that was loaded.
TEST_F(BrowserTest, LoadsAPageAndAnswersScriptsAboutIt) {
    serve("/a", page("First page"));
    load(server.url("/a"));
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/a") + " other", "start", "finish"}));
    EXPECT_TRUE(delegate->loadingAtStart);
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(title(), "First page");
    ASSERT_TRUE(view->request());
    EXPECT_EQ(view->request()->URL()->absoluteString(), server.url("/a"));
}

TEST_F(BrowserTest, ScriptResultsReadAsThePageWritesThem) {
    serve("/a", page("Scripts"));
    show(server.url("/a"));
    const std::pair<const char*, const char*> cases[] = {
        {"1 + 2", "3"},
        {"0.5", "0.5"},
        {"-0", "0"},
        {"'text'", "text"},
        {"true", "true"},
        {"null", ""},
        {"undefined", ""},
        {"({})", "[object Object]"},
        {"[1, 2]", "1,2"},
        {"throw new Error('x')", ""},
        {"typeof(ravez)", "undefined"},
        {"'\\u00e9\\u2028'", "\xc3\xa9\xe2\x80\xa8"},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(script), expected) << script;
}

// A 404 with an HTML body is no failure: the load finishes and its title can be read.
TEST_F(BrowserTest, A404IsAnOrdinaryLoad) {
    server.setReply("/missing",
                    {.status = 404, .headers = {{"Content-Type", "text/html"}}, .body = page("Not here")});
    load(server.url("/missing"));
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/missing") + " other", "start", "finish"}));
    EXPECT_EQ(title(), "Not here");
}

// The policy is asked again for a redirect's target. Refusing /c there ends the load with fail
// -999 after start, nothing follows, and the earlier page stays. Allowing it finishes, and the
// view's request then names /c, not /b.
TEST_F(BrowserTest, EveryRedirectTargetIsAskedAboutAndARefusalCancelsTheLoad) {
    serve("/a", page("First"));
    serve("/c", page("Third"));
    server.setRedirect("/b", "/c");
    show(server.url("/a"));

    // Allows everything but the redirect target, so the first ask, for /b, passes.
    delegate->policy = [](const NSURLRequest& request) { return request.URL()->path() != "/c"; };
    load(server.url("/b"));
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/b") + " other", "start",
                                       "should " + server.url("/c") + " other", "fail -999"}));
    settle();
    EXPECT_EQ(delegate->take(), Calls{});
    EXPECT_EQ(title(), "First");

    delegate->policy = nullptr;
    load(server.url("/b"));
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/b") + " other", "start",
                                       "should " + server.url("/c") + " other", "finish"}));
    EXPECT_EQ(view->request()->URL()->absoluteString(), server.url("/c"));
}

TEST_F(BrowserTest, LinksAndFormsAreAskedAboutWithTheirKind) {
    serve("/a", page("Start", "<a id='link' href='/b'>b</a>"
                              "<form id='form' method='post' action='/c'><input name='q' value='1'></form>"));
    serve("/b", page("Linked"));
    serve("/c", page("Posted"));
    show(server.url("/a"));

    // Refused: nothing loads and the page stays.
    delegate->policy = [](const NSURLRequest&) { return false; };
    // The click is made by a script, so the navigation is asked about as a link, the same as a tap
    // would be.
    view->stringByEvaluatingJavaScriptFromString("document.getElementById('link').click()");
    ASSERT_TRUE(waitForCalls(1));
    settle();
    EXPECT_EQ(delegate->take(), Calls{"should " + server.url("/b") + " link"});
    EXPECT_EQ(title(), "Start");
    // This fails only if a request beyond the first page's reached the server and the last one was
    // for /b, that is, if the refused link still went out.
    EXPECT_FALSE(server.requestCount() > 1 && server.requests().back().path == "/b");

    delegate->policy = nullptr;
    view->stringByEvaluatingJavaScriptFromString("document.getElementById('form').submit()");
    ASSERT_TRUE(waitForLoadEnd());
    // A form submission is asked about with kind "form" and goes out as a POST.
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/c") + " form", "start", "finish"}));
    EXPECT_EQ(title(), "Posted");
    EXPECT_EQ(server.requests().back().method, "POST");
}

TEST_F(BrowserTest, OtherSchemesAreAskedAboutOnceAndLoadNothing) {
    serve("/a", page("Links", "<a id='tel' href='tel:5551234'>call</a>"
                              "<a id='mail' href='mailto:a@example.com'>mail</a>"
                              "<a id='bridge' href='ravez://closecanvas'>close</a>"));
    show(server.url("/a"));
    // Each of the three schemes gives exactly one should call of kind link and no start, so the
    // page and its request stay on /a.
    for (const char* id : {"tel", "mail", "bridge"}) {
        view->stringByEvaluatingJavaScriptFromString(std::string("document.getElementById('") + id +
                                                     "').click()");
        ASSERT_TRUE(waitForCalls(1)) << id;
        settle();
        Calls calls = delegate->take();
        ASSERT_EQ(calls.size(), 1u) << id;
        // rfind at position 0 is a prefix check: the call must begin with "should ".
        EXPECT_EQ(calls[0].rfind("should ", 0), 0u);
        EXPECT_NE(calls[0].find(" link"), std::string::npos) << calls[0];
    }
    EXPECT_EQ(title(), "Links");
    EXPECT_EQ(view->request()->URL()->absoluteString(), server.url("/a"));

    // The host's own load of another scheme, allowed, is handed over: no load, no failure.
    load("tel:5551234");
    ASSERT_TRUE(waitForCalls(1));
    settle();
    // A single call: no start and no fail follow an allowed load of a scheme the browser does not
    // load.
    EXPECT_EQ(delegate->take(), Calls{"should tel:5551234 other"});
}

// Each ask carries the top document's URL as mainDocumentURL. This holds for the page itself, its
// iframe, and a navigation the iframe's script starts, which are asked about in that order.
TEST_F(BrowserTest, SubFrameNavigationsCarryTheMainDocument) {
    serve("/a", page("Outer", "<iframe src='/frame'></iframe>"));
    serve("/frame", page("Inner", "<script>location.href = 'ravez://launch?url=x';</script>"));
    std::vector<std::pair<std::string, std::string>> asked;
    delegate->policy = [&](const NSURLRequest& request) {
        asked.emplace_back(request.URL()->absoluteString(),
                           request.mainDocumentURL() ? request.mainDocumentURL()->absoluteString() : "");
        return true;
    };
    load(server.url("/a"));
    ASSERT_TRUE(waitForLoadEnd());
    // The frame's script may navigate after the outer page has finished, so the third ask is
    // waited for on its own.
    RunLoop::main().runUntil([&] { return asked.size() >= 3; }, 10);
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], std::make_pair(server.url("/a"), server.url("/a")));
    EXPECT_EQ(asked[1], std::make_pair(server.url("/frame"), server.url("/a")));
    EXPECT_EQ(asked[2], std::make_pair(std::string("ravez://launch?url=x"), server.url("/a")));
}

// A link with target _blank is asked about as a link, and refused it opens nothing. window.open,
// once allowed, loads into this same view, so its title changes.
TEST_F(BrowserTest, PopupsAreAskedAboutAndOpenInTheSameView) {
    serve("/a", page("Opener", "<a id='blank' target='_blank' href='/b'>b</a>"));
    serve("/b", page("Popped"));
    show(server.url("/a"));

    delegate->policy = [](const NSURLRequest&) { return false; };
    view->stringByEvaluatingJavaScriptFromString("document.getElementById('blank').click()");
    ASSERT_TRUE(waitForCalls(1));
    settle();
    EXPECT_EQ(delegate->take(), Calls{"should " + server.url("/b") + " link"});
    EXPECT_EQ(title(), "Opener");

    delegate->policy = nullptr;
    view->stringByEvaluatingJavaScriptFromString("window.open('/b')");
    ASSERT_TRUE(waitForLoadEnd());
    Calls calls = delegate->take();
    ASSERT_FALSE(calls.empty());
    // Only the two ends of the call list are pinned; what lies between is not checked.
    EXPECT_EQ(calls.front(), "should " + server.url("/b") + " link");
    EXPECT_EQ(calls.back(), "finish");
    EXPECT_EQ(title(), "Popped");
}

TEST_F(BrowserTest, NetworkFailuresMapToURLLoadingCodes) {
    RefusedPort refused;
    struct Case {
        std::string url;
        long code;
    };
    // A port that refuses connections and a host under .invalid, each paired with the URL loading
    // code its failure must carry.
    const Case cases[] = {
        {refused.url("/x"), NSURLErrorCannotConnectToHost},
        {"http://nowhere.invalid/", NSURLErrorCannotFindHost},
    };
    serve("/a", page("Before"));
    for (const Case& test : cases) {
        // Returns to a good page before each case, so the failure is the only thing recorded.
        show(server.url("/a"));
        load(test.url);
        ASSERT_TRUE(waitForLoadEnd()) << test.url;
        EXPECT_EQ(delegate->take(),
                  (Calls{"should " + test.url + " other", "start", "fail " + std::to_string(test.code)}));
        settle(0.2);
        EXPECT_EQ(delegate->take(), Calls{}) << "the error page reports nothing";
        ASSERT_FALSE(delegate->errors.empty());
        EXPECT_EQ(delegate->errors.back().domain(), NSURLErrorDomain);
    }
}

// The reply to /slow is held, so the browser waits. The 5-second time-out runs on virtual time: at
// 4.9 s nothing has failed, and at 5.1 s the load fails with -1001. Then stopLoading ends a second
// load with -999. Releasing the held reply afterwards brings no late call.
TEST_F(BrowserTest, TimeOutsAndStopsAreOurs) {
    server.setReply(
        "/slow",
        {.status = 200, .headers = {{"Content-Type", "text/html"}}, .body = page("Late"), .hold = true});
    load(server.url("/slow"), 5);
    ASSERT_TRUE(waitForCalls(2));
    // The time-out is only advanced once the server has the request, so it fires on a load
    // actually in flight.
    RunLoop::main().runUntil([&] { return server.requestCount() > 0; }, 10);
    time.advance(4.9);
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/slow") + " other", "start"}));
    time.advance(0.2);
    EXPECT_EQ(delegate->take(), Calls{"fail -1001"});

    load(server.url("/slow"));
    ASSERT_TRUE(waitForCalls(2));
    view->stopLoading();
    // isLoading is already false on return from stopLoading, before the failure is delivered
    // through the run loop.
    EXPECT_FALSE(view->isLoading());
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/slow") + " other", "start", "fail -999"}));
    server.releaseHeld();
    settle();
    EXPECT_EQ(delegate->take(), Calls{});
}

TEST_F(BrowserTest, HistoryGoesBackAndForward) {
    serve("/a", page("A"));
    serve("/b", page("B"));
    show(server.url("/a"));
    EXPECT_FALSE(view->canGoBack());
    show(server.url("/b"));
    // canGoBack can turn true after the load has finished, so it is waited for rather than read at
    // once.
    RunLoop::main().runUntil([&] { return view->canGoBack(); }, 15);
    EXPECT_TRUE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());

    view->goBack();
    ASSERT_TRUE(waitForLoadEnd());
    // Going back is asked about with kind "backforward" and reload below with kind "reload", each
    // then a normal start and finish.
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/a") + " backforward", "start", "finish"}));
    EXPECT_EQ(title(), "A");
    RunLoop::main().runUntil([&] { return view->canGoForward(); }, 15);
    EXPECT_TRUE(view->canGoForward());

    view->reload();
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/a") + " reload", "start", "finish"}));
}

TEST_F(BrowserTest, APageIsDrawnAtItsViewSizeAndFollowsTheScreensScale) {
    serve("/a", page("Scaled", "<input id='field' style='position:absolute;left:100px;top:80px;"
                               "width:100px;height:40px;border:0;padding:0'>"));
    show(server.url("/a"));
    auto page = ChromiumWebPage::of(*view);
    ASSERT_TRUE(page);
    // A picture taken while the browser was still taking on a new size or scale may come first.
    std::shared_ptr<CGImage> image;
    // Polls the layer's contents until a picture of exactly this size shows up or 15 seconds pass,
    // then asserts on the last one seen.
    auto pictureOfSize = [&](unsigned width, unsigned height) {
        RunLoop::main().runUntil(
            [&] {
                image = std::static_pointer_cast<CGImage>(view->layer()->contents());
                return image && image->width() == width && image->height() == height;
            },
            15);
        ASSERT_TRUE(image) << "no picture";
        EXPECT_EQ(image->width(), width);
        EXPECT_EQ(image->height(), height);
    };
    pictureOfSize(320, 416);

    // A window made larger shows the screen at a larger scale: the page draws anew at it.
    struct ScreenScale {
        // Puts the scale back to 1 however the test ends, so later tests start at scale 1.
        ~ScreenScale() { UIScreen::mainScreen()->setScale(1); }
    } restored;
    UIScreen::mainScreen()->setScale(2.5);
    pictureOfSize(800, 1040);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("String(window.devicePixelRatio)"), "2.5")
        << "laid out and drawn for the new scale, not a picture enlarged";
    // Touches still land where the page shows under them: on the field, not on what lies at the
    // same place counted in the window's pixels.
    view->page()->dispatchTouch(WebTouchPhase::Began, CGPointMake(150, 100));
    view->page()->dispatchTouch(WebTouchPhase::Ended, CGPointMake(150, 100));
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] { return view->stringByEvaluatingJavaScriptFromString("document.activeElement.id") == "field"; },
        15));
}

// A tap at (20,20) lies inside the field at the page's top left and focuses it. "horn", a
// backspace and a newline give the value "hor", and the page's Enter handler copies it into the
// title.
TEST_F(BrowserTest, TouchesAndTypingReachThePage) {
    serve("/a",
          page("Input", "<input id='field' style='position:absolute;left:0;top:0;width:200px;height:40px'>"
                        "<script>document.getElementById('field').addEventListener('keydown', function (e) {"
                        "  if (e.key === 'Enter') document.title = 'Entered ' + this.value; });</script>"));
    show(server.url("/a"));
    view->page()->dispatchTouch(WebTouchPhase::Began, CGPointMake(20, 20));
    view->page()->dispatchTouch(WebTouchPhase::Ended, CGPointMake(20, 20));
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return view->stringByEvaluatingJavaScriptFromString("document.activeElement.id") == "field"; },
        15));
    view->insertText("horn");
    view->deleteBackward();
    view->insertText("\n");
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return title() == "Entered hor"; }, 15)) << title();
}

TEST_F(BrowserTest, ARendererCrashIsALoadFailureAndTheViewGoesOn) {
    serve("/a", page("A"));
    show(server.url("/a"));
    auto page = ChromiumWebPage::of(*view);
    std::string error;
    // Page.crash goes through the engine's own DevTools connection to this page's session. The
    // view reports it as fail -1, and a fresh load into the same view works afterwards.
    sharedEngine()->connection(error)->send("Page.crash", Value::dictionary({}), page->sessionId());
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take(), Calls{"fail -1"});

    show(server.url("/a"));
    EXPECT_EQ(title(), "A");
}

TEST_F(BrowserTest, ABrowserThatDiesIsReplacedByTheNextLoad) {
    serve("/a", page("A"));
    show(server.url("/a"));
    pid_t first = sharedEngine()->browserPid();
    ASSERT_GT(first, 0);
    // The page had finished, yet the browser's death is still reported as a failure (-1). The next
    // load starts a browser with a new pid.
    kill(first, SIGKILL);
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take(), Calls{"fail -1"});

    load(server.url("/a"));
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take().back(), "finish");
    EXPECT_EQ(title(), "A");
    EXPECT_NE(sharedEngine()->browserPid(), first);
}

TEST(BrowserEngineWithoutBrowser, LoadsFailAndNothingElseHappens) {
    VirtualTime time;
    // An executable that does not exist: the load is still asked about and started, then fails
    // with -1, scripts read as empty, and browserPid stays -1.
    auto engine = ChromiumWebEngine::create({.executable = "/nonexistent/browser"});
    auto delegate = std::make_shared<RecordingWebViewDelegate>();
    auto view = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 416), engine);
    view->setDelegate(delegate);
    view->loadRequest(NSURLRequest(NSURL::URLWithString("http://127.0.0.1:9/")));
    RunLoop::main().runUntil([&] { return delegate->calls.size() >= 3; }, 15);
    EXPECT_EQ(delegate->take(), (Calls{"should http://127.0.0.1:9/ other", "start", "fail -1"}));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("1"), "");
    EXPECT_EQ(engine->browserPid(), -1);
}

// A reply sent as an attachment is not saved and not shown: after should and start, the load ends
// with fail -999 and the first page stays.
TEST_F(BrowserTest, AFileToSaveIsNotSavedAndItsLoadEnds) {
    serve("/a", page("A"));
    server.setReply("/file", {.status = 200,
                              .headers = {{"Content-Type", "application/octet-stream"},
                                          {"Content-Disposition", "attachment; filename=\"x.bin\""}},
                              .body = std::string(4096, 'x')});
    show(server.url("/a"));
    load(server.url("/file"));
    ASSERT_TRUE(waitForLoadEnd());
    Calls calls = delegate->take();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], "fail -999");
    EXPECT_EQ(title(), "A");
}

} // namespace
