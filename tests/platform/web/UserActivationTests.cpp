/*
 * Checks that a UserActivation counts only for under five seconds after its latest grant and can
 * be consumed once. It also checks which events grant it on a UIWebView. A requested load grants
 * it, and so do touches that begin or end on the view, typed text and backspace. A finger moving,
 * touches outside the view and navigation started by the page's script do not.
 */
#include "platform/web/UserActivation.h"

#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"
#include "platform/web/ScriptedWebEngine.h"
#include "platform/web/ScriptedWebPage.h"
#include "platform/web/UIWebView.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(UserActivation, CountsForFiveSecondsAfterTheLatestGrantAndOnceOnly) {
    VirtualTime time;
    UserActivation activation;
    EXPECT_FALSE(activation.isActive()) << "nobody has done anything yet";
    EXPECT_FALSE(activation.consume());

    struct Case {
        double age;
        bool active;
    };
    // Grant at 100 and read at 104.99: active. Read at 105 or later: inactive, so the five-second
    // mark itself no longer counts. A read before the grant is inactive too.
    const Case cases[] = {{0, true}, {4.99, true}, {5.0, false}, {5.01, false}, {3600, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        // Each case grants anew, because the consume in the case before used the grant up.
        time.clock().set(100);
        activation.grant();
        // A negative age is a clock that went backwards.
        time.clock().set(100 + c.age);
        EXPECT_EQ(activation.isActive(), c.active);
        EXPECT_EQ(activation.consume(), c.active);
        EXPECT_FALSE(activation.isActive()) << "used up";
        EXPECT_FALSE(activation.consume());
    }

    // A later grant starts the time again: the latest counts.
    time.clock().set(200);
    activation.grant();
    time.clock().set(204);
    activation.grant();
    time.clock().set(208);
    // The latest grant was at 204, so at 208 only 4 seconds have passed, though 8 have passed
    // since the first grant.
    EXPECT_TRUE(activation.consume());
}

// A web view in a window of the application, on the scripted engine.
class WebViewActivationTest : public ::testing::Test {
protected:
    // The engine is shared and its home page is registered before any load. The view sits in a
    // key, visible window that the touch tests send their touches into.
    WebViewActivationTest() {
        UIApplication::resetSharedApplication();
        WebEngine::setShared(engine);
        engine->addPage("http://home.test/", {.title = "Home"});
        window->addSubview(view);
        window->makeKeyAndVisible();
    }
    // Clears the shared engine and application so that the next test starts from nothing.
    ~WebViewActivationTest() override {
        WebEngine::setShared(nullptr);
        UIApplication::resetSharedApplication();
    }
    // The default point (160, 200) falls inside the view, which spans y 44 to 436.
    void touch(UITouchPhase phase, CGPoint point = CGPointMake(160, 200)) {
        UIApplication::sharedApplication()->sendTouch(phase, point);
    }

    VirtualTime time;
    std::shared_ptr<ScriptedWebEngine> engine = ScriptedWebEngine::create();
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UIWebView> view = std::make_shared<UIWebView>(CGRectMake(0, 44, 320, 392));
};

TEST_F(WebViewActivationTest, TheUsersTouchesTypingAndLoadsGrantIt) {
    EXPECT_FALSE(view->userActivation().isActive());

    view->loadRequest(NSURLRequest(NSURL::URLWithString("http://home.test/")));
    EXPECT_TRUE(view->userActivation().consume()) << "the load the user's tap asked for";
    // Moves past the five-second window, so nothing left from one step can count in the next.
    time.advance(10);

    // A finger put down on the page, and one lifted from it, each count.
    touch(UITouchPhaseBegan);
    EXPECT_TRUE(view->userActivation().consume());
    time.advance(10);
    touch(UITouchPhaseMoved, CGPointMake(160, 260));
    EXPECT_FALSE(view->userActivation().isActive()) << "moving a finger over the page is no act";
    touch(UITouchPhaseEnded, CGPointMake(160, 260));
    EXPECT_TRUE(view->userActivation().consume());
    time.advance(10);

    view->insertText("a");
    EXPECT_TRUE(view->userActivation().consume());
    time.advance(10);
    view->deleteBackward();
    EXPECT_TRUE(view->userActivation().consume());
    time.advance(10);

    // Touches elsewhere on the screen are not the page's.
    touch(UITouchPhaseBegan, CGPointMake(160, 20));
    touch(UITouchPhaseEnded, CGPointMake(160, 20));
    EXPECT_FALSE(view->userActivation().isActive());
    // Nor is the page's own doing.
    auto page = ScriptedWebPage::of(*view);
    ASSERT_TRUE(page);
    page->navigateFromScript("http://home.test/");
    // One second lets the script's navigation run, yet stays inside the window, so any grant it
    // made would still show.
    time.advance(1);
    EXPECT_FALSE(view->userActivation().isActive());
}

} // namespace
