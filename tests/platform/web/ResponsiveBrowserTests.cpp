// Landing pages are pages from anywhere: whatever one does, the app's main thread waits for it only
// briefly, and what it hands the app is bounded.
//
// How long a call keeps the main thread is measured around the call itself, with margins of ten
// times the bound and more: a busy machine stretches a wait now and then, but never from a bound of
// 50 ms to the seconds the browser took before. Where a wait must be seen to end early (a navigation,
// a dialog), the engine's bound is set to 30 s, so that an early end shows as such on any machine.

#include "platform/web/DevToolsConnection.h"
#include "tests/platform/web/BrowserTestSupport.h"

#include <chrono>

namespace {

using Calls = std::vector<std::string>;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Notes the page's title at the moment each load finishes, which is when a browser's bar reads it.
class TitleAtFinishDelegate : public RecordingWebViewDelegate {
public:
    void webViewDidFinishLoad(UIWebView& webView) override {
        RecordingWebViewDelegate::webViewDidFinishLoad(webView);
        titles.push_back(webView.pageTitle());
    }
    std::vector<std::string> titles;
};

class ResponsiveBrowserTest : public BrowserTest {
protected:
    static constexpr double longBound = 30;

    // The app's own bound, unless a test says otherwise.
    void SetUp() override {
        BrowserTest::SetUp();
        if (sharedEngine())
            sharedEngine()->setScriptWaitBound(ChromiumWebPage::defaultScriptWaitBound);
    }
    void TearDown() override {
        if (sharedEngine())
            sharedEngine()->setScriptWaitBound(scriptAnswerWait);
        // A page still held in a synchronous request lets go before its view closes.
        server.releaseHeld();
        BrowserTest::TearDown();
    }

    // The script's result and how long the call took.
    std::pair<std::string, double> timedScript(const std::string& script) {
        const auto start = std::chrono::steady_clock::now();
        std::string result = view->stringByEvaluatingJavaScriptFromString(script);
        return {result, secondsSince(start)};
    }
    // Asks the page every tenth of a second (each call bounded) until the script answers
    // `expected`. Every call made while the page is busy runs once it is free again.
    bool waitForScript(const std::string& script, const std::string& expected, double seconds = 15) {
        const auto start = std::chrono::steady_clock::now();
        while (secondsSince(start) < seconds) {
            if (view->stringByEvaluatingJavaScriptFromString(script) == expected)
                return true;
            settle(0.1);
        }
        return false;
    }
    // A script that keeps the page's main thread in a synchronous request until the server is told
    // to let go: a page that does not answer, however long we wait.
    void serveHold() { server.setReply("/hold", {.status = 204, .hold = true}); }
    static std::string holdThePage() {
        return "var request = new XMLHttpRequest(); request.open('GET', '/hold', false); request.send();";
    }
    // Waits until the page's held request has reached the server (so that a release lets it go).
    bool waitUntilHeld() {
        return RunLoop::main().runUntil(
            [&] {
                auto requests = server.requests();
                return std::any_of(
                    requests.begin(), requests.end(),
                    [](const TestHttpServer::Request& request) { return request.path == "/hold"; });
            },
            15);
    }
};

// Each call costs at most the bound, whatever the page does; a page that does not answer the last
// call is not waited for again until it has answered, so it costs the bound once, not per call.
TEST_F(ResponsiveBrowserTest, ACallWaitsOnlyBrieflyWhateverThePageDoes) {
    serveHold();
    struct Case {
        const char* name;
        std::string body;
        std::string script;
        bool heldByItself;
    };
    const Case cases[] = {
        {"a title that never returns",
         "<script>Object.defineProperty(document, 'title', {get() { while (true) {} }});</script>",
         "document.title", false},
        {"a title that alerts for ever",
         "<script>Object.defineProperty(document, 'title', {get() { for (;;) alert('again'); }});</script>",
         "document.title", false},
        {"a page held by its own script",
         "<script>addEventListener('load', () => setTimeout(() => { " + holdThePage() + " }, 0));</script>",
         "1 + 1", true},
    };
    const double bound = ChromiumWebPage::defaultScriptWaitBound;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/hostile" + std::to_string(&c - cases);
        serve(path, page("Hostile", c.body));
        show(server.url(path));
        if (c.heldByItself) {
            ASSERT_TRUE(waitUntilHeld());
        }

        double longest = 0, total = 0;
        const int calls = 4;
        for (int i = 0; i < calls; ++i) {
            auto [result, seconds] = timedScript(c.script);
            EXPECT_EQ(result, "");
            longest = std::max(longest, seconds);
            total += seconds;
        }
        EXPECT_LT(longest, bound + 0.45);
        EXPECT_LT(total, 2 * bound + 0.9) << "a page that does not answer is waited for once";

        // The page is itself again once our script is ended (it ran too long) or its request is
        // answered, and it answers as before.
        server.releaseHeld();
        EXPECT_TRUE(waitForScript("1 + 1", "2", 60));
        EXPECT_EQ(delegate->take(), Calls{});
    }
}

// A navigation ends the wait at once; it is asked about and loads after the call, as always.
TEST_F(ResponsiveBrowserTest, ANavigationEndsTheWaitAtOnce) {
    serveHold();
    serve("/a", page("A"));
    serve("/b", page("B"));
    show(server.url("/a"));
    sharedEngine()->setScriptWaitBound(longBound);

    auto [result, seconds] = timedScript("location.href = '/b'; " + holdThePage() + " 'late'");
    EXPECT_EQ(result, "");
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(delegate->take(), Calls{});

    ASSERT_TRUE(waitUntilHeld());
    server.releaseHeld();
    ASSERT_TRUE(waitForLoadEnd());
    EXPECT_EQ(delegate->take(), (Calls{"should " + server.url("/b") + " other", "start", "finish"}));
    EXPECT_EQ(view->pageTitle(), "B");
}

// Dialogs that a script opens are answered while the call waits, so that the script can go on and
// answer; they are answered once, and the page's later dialogs are answered too.
TEST_F(ResponsiveBrowserTest, DialogsAreAnsweredWhileACallWaits) {
    serve("/a", page("A", "<script>Object.defineProperty(document, 'title', {get() { alert('one'); "
                          "return confirm('two') ? 'Answered' : 'Refused'; }});</script>"));
    show(server.url("/a"));
    sharedEngine()->setScriptWaitBound(longBound);

    auto [result, seconds] = timedScript("document.title");
    EXPECT_EQ(result, "Answered");
    EXPECT_LT(seconds, longBound / 3);

    view->stringByEvaluatingJavaScriptFromString(
        "setTimeout(() => { window.after = confirm('later') ? 'accepted' : 'refused'; }, 50)");
    EXPECT_TRUE(waitForScript("window.after", "accepted"));
}

// The title is the browser's own knowledge of the page, there when the load finishes: the page's
// script is never asked, and a title of any length arrives cut to the bound.
TEST_F(ResponsiveBrowserTest, TheTitleIsKnownWithoutAskingThePage) {
    auto titles = std::make_shared<TitleAtFinishDelegate>();
    view->setDelegate(titles);
    struct Case {
        const char* name;
        std::string html;
        std::string expected;
    };
    const Case cases[] = {
        {"a title", page("Drum Studio"), "Drum Studio"},
        {"no title", "<!doctype html><html><body>untitled</body></html>", ""},
        {"set by the page's script", page("First", "<script>document.title = 'Second';</script>"), "Second"},
        {"a title whose getter never returns",
         page("Spinning",
              "<script>Object.defineProperty(document, 'title', {get() { while (true) {} }});</script>"),
         "Spinning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/titled" + std::to_string(&c - cases);
        serve(path, c.html);
        titles->titles.clear();
        load(server.url(path));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !titles->titles.empty(); }, 15));
        EXPECT_EQ(titles->titles, std::vector<std::string>{c.expected});
        EXPECT_EQ(view->pageTitle(), c.expected);
    }

    // Four million two-byte characters: the app gets a whole number of them, within the bound.
    std::string two = "\xC3\xA9";
    serve("/huge", page("start", "<script>document.title = '\\u00e9'.repeat(4000000);</script>"));
    titles->titles.clear();
    load(server.url("/huge"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !titles->titles.empty(); }, 30));
    const std::string title = titles->titles.at(0);
    EXPECT_FALSE(title.empty());
    EXPECT_LE(title.size(), ChromiumWebPage::maximumTitleBytes);
    EXPECT_EQ(title.size() % two.size(), 0u);
    EXPECT_EQ(title.find_first_not_of(two), std::string::npos);
}

// A script's result is bounded: objects are turned into text in the page, and only a text within the
// bound comes back; a longer one answers "". Even one beyond the pipe's own bound leaves the browser
// running for every page.
TEST_F(ResponsiveBrowserTest, ScriptResultsBeyondTheBoundAnswerNothing) {
    serve("/a", page("A"));
    show(server.url("/a"));
    const pid_t browser = sharedEngine()->browserPid();
    sharedEngine()->setScriptWaitBound(longBound);
    const std::size_t bound = ChromiumWebPage::maximumScriptResultBytes;
    struct Case {
        std::string script;
        std::size_t expectedBytes;
    };
    const Case cases[] = {
        {"'\\u00e9'.repeat(" + std::to_string(bound / 2) + ")", bound},
        {"'\\u00e9'.repeat(" + std::to_string(bound / 2 + 1) + ")", 0},
        {"['x'.repeat(" + std::to_string(bound) + ")]", bound},
        {"['x'.repeat(" + std::to_string(bound + 1) + ")]", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(c.script).size(), c.expectedBytes) << c.script;

    sharedEngine()->setScriptWaitBound(ChromiumWebPage::defaultScriptWaitBound);
    const std::string beyondThePipe =
        "'z'.repeat(" + std::to_string(DevToolsConnection::maximumMessageSize + 1024) + ")";
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(beyondThePipe), "");
    EXPECT_TRUE(waitForScript("document.title", "A", 60));
    EXPECT_EQ(sharedEngine()->browserPid(), browser);
    EXPECT_EQ(delegate->take(), Calls{});
}

} // namespace
