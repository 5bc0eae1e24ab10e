#include "HostTestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/http/TestHttpServer.h"

#include "platform/foundation/NSURL.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/host/CairoCompositor.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/net/NSURLRequest.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDisplay.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/BrowserProcess.h"
#include "platform/web/ChromiumWebEngine.h"
#include "platform/web/UIWebView.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A page on the real browser, shown by a web view among other views of a window, in the screen
// the hosts draw: its picture lands inside the view's frame, at the screen's scale, with the
// window's own views around it.
class WebViewCompositingTest : public ::testing::Test {
protected:
    WebViewCompositingTest() {
        UIApplication::resetSharedApplication();
        UIScreen::mainScreen()->setScale(2);
    }
    ~WebViewCompositingTest() override {
        UIScreen::mainScreen()->setScale(1);
        UIApplication::resetSharedApplication();
    }

    VirtualTime time;
    TestHttpServer server;
};

std::shared_ptr<UIView> solidView(CGRect frame, std::shared_ptr<UIColor> colour) {
    auto view = std::make_shared<UIView>(frame);
    view->setBackgroundColor(std::move(colour));
    return view;
}

TEST_F(WebViewCompositingTest, ThePagesPictureFillsTheViewsFrameInTheScreen) {
    if (access(BrowserProcess::defaultExecutable().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no browser at " << BrowserProcess::defaultExecutable();
    server.setReply("/blocks", {.status = 200,
                                .headers = {{"Content-Type", "text/html"}},
                                .body = "<!doctype html><html><head><style>"
                                        "html, body { margin: 0; height: 100%; }"
                                        "div { height: 50%; }</style></head><body>"
                                        "<div style='background:#ff0000'></div>"
                                        "<div style='background:#0000ff'></div></body></html>"});
    auto engine = ChromiumWebEngine::create();

    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->setBackgroundColor(UIColor::colorWithRed(0, 0.6, 0, 1));
    window->addSubview(solidView(CGRectMake(0, 0, 320, 60), UIColor::colorWithRed(1, 0.8, 0, 1)));
    const CGRect webFrame = CGRectMake(40, 100, 240, 200);
    auto web = std::make_shared<UIWebView>(webFrame, engine);
    window->addSubview(web);
    window->addSubview(solidView(CGRectMake(0, 420, 320, 60), UIColor::blackColor()));
    window->makeKeyAndVisible();

    web->loadRequest(NSURLRequest(NSURL::URLWithString(server.url("/blocks"))));
    // Loaded, and a picture of the painted page has come (a picture may also come before the
    // paint, and none comes while the page is still).
    std::shared_ptr<CGImage> picture;
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
            UIDisplay::shared().tick();
            picture = std::dynamic_pointer_cast<CGImage>(web->layer()->contents());
            return web->request() && !web->isLoading() && picture &&
                   near(picture->argbAt(picture->width() / 2, picture->height() / 4), opaque(255, 0, 0), 3);
        },
        15));
    // The whole view, at the screen's scale.
    EXPECT_EQ(picture->width(), 480u);
    EXPECT_EQ(picture->height(), 400u);

    UIApplicationScene scene;
    UIDisplay::shared().tick();
    CairoCompositor compositor(2);
    compositor.render(scene.rootLayers(), time.now());
    CGImageRef frame = compositor.snapshot();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), 640u);

    const std::uint32_t red = opaque(255, 0, 0), blue = opaque(0, 0, 255), green = opaque(0, 153, 0);
    struct Case {
        CGPoint point; // in screen points
        std::uint32_t colour;
        const char* what;
    };
    const Case cases[] = {
        {{160, 150}, red, "the page's top half"},
        {{41, 101}, red, "the page's top left corner"},
        {{279, 199}, red, "just above the middle"},
        {{160, 250}, blue, "the page's bottom half"},
        {{41, 201}, blue, "just below the middle"},
        {{279, 299}, blue, "the page's bottom right corner"},
        {{39, 200}, green, "the window, left of the view"},
        {{281, 200}, green, "the window, right of the view"},
        {{160, 99}, green, "the window, above the view"},
        {{160, 301}, green, "the window, below the view"},
        {{160, 30}, opaque(255, 204, 0), "the view above"},
        {{160, 450}, opaque(0, 0, 0), "the view below"},
    };
    for (const auto& [point, colour, what] : cases)
        EXPECT_TRUE(near(pixelAt(frame, 2 * point.x + 0.5, 2 * point.y + 0.5), colour, 3))
            << what << " at " << point.x << ", " << point.y;
}

} // namespace
