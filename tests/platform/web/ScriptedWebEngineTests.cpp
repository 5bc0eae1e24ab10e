/*
 * Tests the scripted engine that UIWebView tests load pages into. addPage registers an address
 * with a title, fixed script answers, an evaluate hook, a redirect or a navigation made after
 * load. The view's page then reports the scripts, inputs and history it saw. Loads and their
 * delegate reports happen only when the fixture's virtual time is advanced. The delegate records
 * them as strings such as "should <url> <type>", "start" and "finish".
 */
#include "WebViewTestSupport.h"

#include "platform/animation/CALayer.h"
#include "platform/graphics/CGImage.h"

#include <cairo.h>

using Calls = std::vector<std::string>;

TEST_F(WebViewTest, ScriptsAnswerFromThePageShown) {
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("typeof(ravez)"), "undefined");

    std::vector<std::string> calledBack;
    // The evaluate hook sees every script. Returning nullopt leaves the answer to the title and
    // scriptResults, which match the script text exactly. So typeof ravez without parentheses
    // answers undefined, and an unknown script answers the empty string.
    engine->addPage(
        "http://content.test/canvas.html",
        {.title = "Canvas",
         .scriptResults = {{"typeof(ravez)", "object"}},
         .evaluate = [&](ScriptedWebPage&, const std::string& script) -> std::optional<std::string> {
             if (script.starts_with("cb("))
                 calledBack.push_back(script);
             return std::nullopt;
         }});
    engine->addPage("http://other.test/", {.title = "Other"});
    show("http://content.test/canvas.html");
    struct Case {
        const char* script;
        const char* result;
    };
    const Case cases[] = {
        {"document.title", "Canvas"}, {"typeof(ravez)", "object"}, {"typeof ravez", "undefined"},
        {"cb('a', 'b')", ""},         {"window.unknown", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(c.script), c.result) << c.script;
    EXPECT_EQ(calledBack, (std::vector<std::string>{"cb('a', 'b')"}));
    // The two scripts run before the page was shown are counted too, so the record belongs to the
    // view's page across addresses.
    EXPECT_EQ(page()->evaluatedScripts().size(), std::size(cases) + 2);

    show("http://other.test/");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("typeof(ravez)"), "undefined");
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Other");
}

// After loading, the page navigates to the bridge address, which the delegate is asked about and
// refuses. It then goes to the relative address closed, resolved against the page's own address.
// With no delays, advance(0) runs the whole chain.
TEST_F(WebViewTest, APageMayCallABridgeURLOnceLoaded) {
    engine->addPage(
        "http://content.test/canvas.html",
        {.title = "Canvas", .navigateOnLoad = {"ravez://launch?url=http%3A%2F%2Fa.test%2F", "closed"}});
    engine->addPage("http://content.test/closed", {.title = "Closed"});
    delegate->policy = [](const NSURLRequest& r) { return r.URL()->scheme() != "ravez"; };
    load("http://content.test/canvas.html");
    time.advance(0);
    EXPECT_EQ(delegate->take(), (Calls{"should http://content.test/canvas.html other", "start", "finish",
                                       "should ravez://launch?url=http%3A%2F%2Fa.test%2F other",
                                       "should http://content.test/closed other", "start", "finish"}));
}

TEST_F(WebViewTest, TheEngineDrawsAPlainPageWithItsTitle) {
    engine->addPage("http://ads.test/a", {.title = "Hello"});
    // Before any load, display draws a blank image at twice the view's frame in pixels, as the
    // 100-point frame drawn 200 wide later confirms.
    view->layer()->display();
    auto blank = std::dynamic_pointer_cast<CGImage>(view->layer()->contents());
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->width(), 640u);
    EXPECT_EQ(blank->height(), 832u);

    show("http://ads.test/a");
    auto shown = std::dynamic_pointer_cast<CGImage>(view->layer()->contents());
    ASSERT_TRUE(shown);
    ASSERT_NE(shown, blank);
    // Flushing lets cairo finish its drawing into the surface memory before the bytes are read
    // directly.
    cairo_surface_flush(shown->surface());
    const unsigned char* data = cairo_image_surface_get_data(shown->surface());
    int stride = cairo_image_surface_get_stride(shown->surface());
    auto pixel = [&](int x, int y) {
        // Each pixel is one 32-bit word, and rows lie stride bytes apart.
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    };
    EXPECT_EQ(pixel(630, 820), 0xffffffffu) << "white page";
    int dark = 0;
    // Counts pixels whose low byte is below 0x80 in the top-left area where the title is drawn.
    for (int y = 16; y < 50; ++y)
        for (int x = 16; x < 200; ++x)
            dark += (pixel(x, y) & 0xff) < 0x80;
    EXPECT_GT(dark, 20) << "the title is drawn at the top left";

    // The new frame takes effect only at the next display, hence the explicit call.
    view->setFrame(CGRectMake(0, 0, 100, 50));
    view->layer()->display();
    auto resized = std::dynamic_pointer_cast<CGImage>(view->layer()->contents());
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width(), 200u);
}

TEST_F(WebViewTest, InputAndScalingReachThePage) {
    view->setScalesPageToFit(true);
    EXPECT_TRUE(view->scalesPageToFit());
    EXPECT_TRUE(page()->scalesPageToFit());
    view->insertText("hello");
    ASSERT_EQ(page()->inputs().size(), 1u);
    EXPECT_TRUE(page()->inputs()[0].isText);
    EXPECT_EQ(page()->inputs()[0].text, "hello");
}

TEST(WebEngineRegistry, WebViewsTakeTheInstalledEngineAndTheDefaultShowsAnyAddress) {
    VirtualTime time;
    auto engine = ScriptedWebEngine::create();
    WebEngine::setShared(engine);
    // A view built without an engine takes the shared one and creates its page there.
    auto installed = std::make_shared<UIWebView>(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(engine->pages().size(), 1u);
    EXPECT_EQ(engine->pages()[0], ScriptedWebPage::of(*installed));

    // Once cleared, the shared engine is a different one that loads any address without addPage.
    WebEngine::setShared(nullptr);
    EXPECT_NE(WebEngine::shared(), engine);
    auto delegate = std::make_shared<RecordingWebViewDelegate>();
    auto view = std::make_shared<UIWebView>(CGRectMake(0, 0, 10, 10));
    view->setDelegate(delegate);
    view->loadRequest(NSURLRequest(NSURL::URLWithString("http://anywhere.test/page")));
    time.advance(0);
    EXPECT_EQ(delegate->take(), (Calls{"should http://anywhere.test/page other", "start", "finish"}));
}

TEST(WebEngineRegistry, AViewWithoutDelegateLoadsEverything) {
    VirtualTime time;
    auto engine = ScriptedWebEngine::create();
    engine->addPage("http://a.test/", {.title = "A", .redirectTo = "http://b.test/"});
    engine->addPage("http://b.test/", {.title = "B"});
    // With no delegate nothing is asked, and the redirect to b is followed.
    auto view = std::make_shared<UIWebView>(CGRectMake(0, 0, 10, 10), engine);
    view->loadRequest(NSURLRequest(NSURL::URLWithString("http://a.test/")));
    time.advance(0);
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "B");
}
