#include "UIKitTestSupport.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "platform/uikit/UIWindow.h"

#include <string>
#include <vector>

namespace {

class RecordingController : public UIViewController {
public:
    explicit RecordingController(std::vector<std::string>& log) : log_(log) {}
    RecordingController(std::vector<std::string>& log, const std::string& nib) : log_(log) {
        setNibName(nib);
    }
    void loadView() override {
        log_.push_back("loadView");
        UIViewController::loadView();
    }
    void viewDidLoad() override { log_.push_back("viewDidLoad"); }
    void viewDidUnload() override { log_.push_back("viewDidUnload"); }
    void viewWillAppear(bool) override { log_.push_back("viewWillAppear"); }
    void viewDidAppear(bool) override { log_.push_back("viewDidAppear"); }
    void viewWillDisappear(bool) override { log_.push_back("viewWillDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back("viewDidDisappear"); }

private:
    std::vector<std::string>& log_;
};

class UIViewControllerTest : public UIKitTest {
protected:
    std::vector<std::string> log;
    std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>(log);
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
};

using Log = std::vector<std::string>;

TEST_F(UIViewControllerTest, ViewIsLoadedOnceOnFirstUse) {
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(log, (Log{"loadView", "viewDidLoad"}));
    EXPECT_EQ(view->frame(), CGRectMake(0, 20, 320, 460));
    EXPECT_EQ(view->viewController(), controller);
}

TEST_F(UIViewControllerTest, InterfaceFileLoaderGivesTheView) {
    auto fromFile = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::vector<std::string> asked;
    UIViewController::setNibLoader([&](UIViewController& c, const std::string& name) {
        asked.push_back(name);
        if (name != "Soundboard")
            return false;
        c.setView(fromFile);
        return true;
    });
    auto withFile = std::make_shared<RecordingController>(log, "Soundboard");
    auto missing = std::make_shared<RecordingController>(log, "Missing");
    EXPECT_EQ(withFile->view(), fromFile);
    EXPECT_NE(missing->view(), nullptr);
    UIViewController::setNibLoader(nullptr);
    EXPECT_EQ(asked, (std::vector<std::string>{"Soundboard", "Missing"}));
}

TEST_F(UIViewControllerTest, AppearanceCallsFollowTheViewIntoAndOutOfAWindowWhoeverMovesIt) {
    // Directly into the window, as the application delegate does.
    window->addSubview(controller->view());
    window->makeKeyAndVisible();
    EXPECT_EQ(log, (Log{"loadView", "viewDidLoad", "viewWillAppear", "viewDidAppear"}));
    log.clear();
    controller->view()->removeFromSuperview();
    EXPECT_EQ(log, (Log{"viewWillDisappear", "viewDidDisappear"}));

    // Inside a container: nothing until the container reaches a window.
    log.clear();
    auto container = std::make_shared<UIView>();
    container->addSubview(controller->view());
    EXPECT_TRUE(log.empty());
    window->addSubview(container);
    EXPECT_EQ(log, (Log{"viewWillAppear", "viewDidAppear"}));
    log.clear();
    container->removeFromSuperview();
    EXPECT_EQ(log, (Log{"viewWillDisappear", "viewDidDisappear"}));

    // Moving within the window is no appearance.
    log.clear();
    window->addSubview(container);
    auto other = std::make_shared<UIView>();
    window->addSubview(other);
    log.clear();
    other->addSubview(controller->view());
    window->bringSubviewToFront(container);
    EXPECT_TRUE(log.empty());
}

TEST_F(UIViewControllerTest, MemoryWarningReleasesAViewThatIsNotShown) {
    auto view = controller->view();
    window->addSubview(view);
    UIApplication::sharedApplication()->sendMemoryWarning();
    EXPECT_TRUE(controller->isViewLoaded());

    view->removeFromSuperview();
    log.clear();
    UIApplication::sharedApplication()->sendMemoryWarning();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_EQ(view->viewController(), nullptr);
    controller->view();
    EXPECT_EQ(log, (Log{"viewDidUnload", "loadView", "viewDidLoad"}));
}

TEST_F(UIViewControllerTest, OnlyPortraitByDefault) {
    EXPECT_EQ(controller->interfaceOrientation(), UIInterfaceOrientationPortrait);
    EXPECT_TRUE(controller->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
    EXPECT_FALSE(controller->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
}

} // namespace
