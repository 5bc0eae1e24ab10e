#include "UIKitTestSupport.h"
#include "platform/animation/CALayer.h"
#include "platform/foundation/NSURL.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIApplicationDelegate.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

#include <string>
#include <vector>

namespace {

class UIApplicationTest : public UIKitTest {
protected:
    std::shared_ptr<UIApplication> application = UIApplication::sharedApplication();
};

TEST_F(UIApplicationTest, OpenURLRecordsEveryURLAndReturnsTheHandlersAnswer) {
    EXPECT_FALSE(application->openURL(NSURL::URLWithString("http://example.com/a")));
    std::vector<std::string> handed;
    application->setOpenURLHandler([&](const std::shared_ptr<NSURL>& url) {
        handed.push_back(url->absoluteString());
        return *url->scheme() == "tel";
    });
    EXPECT_TRUE(application->openURL(NSURL::URLWithString("tel:5551234")));
    EXPECT_FALSE(application->openURL(NSURL::URLWithString("file:///etc/passwd")));
    EXPECT_FALSE(application->openURL(nullptr));
    EXPECT_EQ(application->openedURLs(),
              (std::vector<std::string>{"http://example.com/a", "tel:5551234", "file:///etc/passwd"}));
    EXPECT_EQ(handed, (std::vector<std::string>{"tel:5551234", "file:///etc/passwd"}));
}

struct StatusBarCase {
    const char* name;
    bool hidden;
    CGRect statusBar;
    CGRect expectedStatusBarFrame;
    CGRect expectedApplicationFrame;
};

class StatusBarTest : public UIApplicationTest, public ::testing::WithParamInterface<StatusBarCase> {};

TEST_P(StatusBarTest, ApplicationFrameFollowsTheStatusBar) {
    const StatusBarCase& c = GetParam();
    application->setStatusBarFrame(c.statusBar);
    application->setStatusBarHidden(c.hidden, true);
    auto screen = UIScreen::mainScreen();
    EXPECT_EQ(screen->bounds(), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(application->statusBarFrame(), c.expectedStatusBarFrame);
    EXPECT_EQ(screen->applicationFrame(), c.expectedApplicationFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusBarTest,
    ::testing::Values(StatusBarCase{"standard", false, CGRectMake(0, 0, 320, 20), CGRectMake(0, 0, 320, 20),
                                    CGRectMake(0, 20, 320, 460)},
                      StatusBarCase{"hidden", true, CGRectMake(0, 0, 320, 20), CGRectZero,
                                    CGRectMake(0, 0, 320, 480)},
                      StatusBarCase{"sidewaysLeft", false, CGRectMake(0, 0, 20, 480),
                                    CGRectMake(0, 0, 20, 480), CGRectMake(20, 0, 300, 480)},
                      StatusBarCase{"sidewaysRight", false, CGRectMake(300, 0, 20, 480),
                                    CGRectMake(300, 0, 20, 480), CGRectMake(0, 0, 300, 480)},
                      StatusBarCase{"bottom", false, CGRectMake(0, 460, 320, 20), CGRectMake(0, 460, 320, 20),
                                    CGRectMake(0, 0, 320, 460)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIApplicationTest, StatusBarSettingsStartAsThePhonesAndRejectNonsense) {
    EXPECT_EQ(application->statusBarFrame(), CGRectMake(0, 0, 320, 20));
    EXPECT_FALSE(application->isStatusBarHidden());
    application->setStatusBarFrame(CGRectMake(0, 0, std::numeric_limits<double>::infinity(), 20));
    EXPECT_EQ(application->statusBarFrame(), CGRectMake(0, 0, 320, 20));
    application->setStatusBarStyle(UIStatusBarStyleBlackOpaque);
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyleBlackOpaque);
}

TEST_F(UIApplicationTest, WindowsStackByLevelThenByOrderingFront) {
    auto main = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto modal = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto alert = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    alert->setWindowLevel(UIWindowLevelAlert);
    main->makeKeyAndVisible();
    modal->makeKeyAndVisible();
    alert->setHidden(false);
    EXPECT_EQ(application->windows(), (std::vector<std::shared_ptr<UIWindow>>{main, modal, alert}));
    EXPECT_EQ(application->keyWindow(), modal);
    EXPECT_TRUE(modal->isKeyWindow());
    EXPECT_FALSE(main->isKeyWindow());

    main->makeKeyAndVisible();
    EXPECT_EQ(application->windows(), (std::vector<std::shared_ptr<UIWindow>>{modal, main, alert}));
    EXPECT_EQ(application->keyWindow(), main);

    // The application does not keep its windows.
    modal.reset();
    EXPECT_EQ(application->windows(), (std::vector<std::shared_ptr<UIWindow>>{main, alert}));
    main.reset();
    EXPECT_EQ(application->keyWindow(), nullptr);
}

TEST_F(UIApplicationTest, NewWindowsAreHiddenAndAreTheirOwnWindow) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(window->window(), window);
    auto view = std::make_shared<UIView>();
    window->addSubview(view);
    EXPECT_EQ(view->window(), window);
}

class LaunchDelegate : public UIApplicationDelegate {
public:
    void applicationDidFinishLaunching(UIApplication&) override { ++launched; }
    void applicationDidReceiveMemoryWarning(UIApplication&) override { ++warnings; }
    int launched = 0;
    int warnings = 0;
};

TEST_F(UIApplicationTest, DelegateIsToldOfLaunchAndMemoryWarningsWhileItLives) {
    auto delegate = std::make_shared<LaunchDelegate>();
    application->setDelegate(delegate);
    application->finishLaunching();
    application->sendMemoryWarning();
    EXPECT_EQ(delegate->launched, 1);
    EXPECT_EQ(delegate->warnings, 1);
    delegate.reset();
    application->finishLaunching(); // a delegate that is gone is not called
}

// ---- The display tick

class UIDisplayTest : public UIApplicationTest {
protected:
    void SetUp() override {
        // Like the compositor, a frame displays what needs it.
        UIDisplay::shared().setFrameHandler([this] {
            ++frames;
            for (const auto& w : application->windows())
                displayTree(*w->layer());
        });
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
        window->addSubview(view);
        window->makeKeyAndVisible();
        time.advance(0);
        frames = 0;
    }
    static void displayTree(CALayer& layer) {
        layer.displayIfNeeded();
        for (const auto& sublayer : layer.sublayers())
            displayTree(*sublayer);
    }

    int frames = 0;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> view;
};

TEST_F(UIDisplayTest, IdleScreenDrawsNothingAndSetsNoTimer) {
    time.advance(10);
    EXPECT_EQ(frames, 0);
    EXPECT_FALSE(UIDisplay::shared().needsRedraw());
    EXPECT_FALSE(UIDisplay::shared().nextChangeTime());
}

TEST_F(UIDisplayTest, EachChangeDrawsOneFrame) {
    std::shared_ptr<UIWindow> other;
    const std::vector<std::function<void()>> changes = {
        [&] { view->setBackgroundColor(UIColor::redColor()); },
        [&] {
            view->setCenter({10, 10});
        },
        [&] { view->setNeedsDisplay(); },
        [&] { view->addSubview(std::make_shared<UIView>()); },
        [&] { view->setHidden(true); },
        [&] {
            other = std::make_shared<UIWindow>(CGRectMake(0, 0, 10, 10));
            other->makeKeyAndVisible();
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        EXPECT_TRUE(UIDisplay::shared().needsRedraw()) << i;
        time.advance(1);
        EXPECT_EQ(frames, static_cast<int>(i + 1)) << i;
    }
}

TEST_F(UIDisplayTest, AnimationDrawsFramesUntilItEnds) {
    UIView::beginAnimations("fade");
    UIView::setAnimationDuration(0.5);
    view->setAlpha(0);
    UIView::commitAnimations();
    time.advance(0.25);
    EXPECT_TRUE(UIDisplay::shared().isAttached());
    EXPECT_GE(frames, 10); // woken every sixtieth of a second
    time.advance(1);
    int afterEnd = frames;
    EXPECT_LE(afterEnd, 35);
    time.advance(5);
    EXPECT_EQ(frames, afterEnd);
    EXPECT_FALSE(UIDisplay::shared().nextChangeTime());
}

TEST_F(UIDisplayTest, BusyLoopDrawsAnimationFramesNoFasterThanTheInterval) {
    UIView::beginAnimations();
    UIView::setAnimationDuration(1);
    view->setAlpha(0);
    UIView::commitAnimations();
    time.advance(0);
    int start = frames;
    for (int i = 0; i < 10; ++i)
        time.advance(0.001);
    EXPECT_LE(frames - start, 1);
}

TEST_F(UIDisplayTest, DelayedAnimationWakesTheLoopWhenItBegins) {
    UIView::beginAnimations();
    UIView::setAnimationDelay(2);
    UIView::setAnimationDuration(0.5);
    view->setAlpha(0);
    UIView::commitAnimations();
    time.advance(0);
    auto next = UIDisplay::shared().nextChangeTime();
    ASSERT_TRUE(next);
    EXPECT_NEAR(*next, time.now() + 2, 1e-9);
    int before = frames;
    time.advance(1.9);
    EXPECT_LE(frames, before + 1);
}

} // namespace
