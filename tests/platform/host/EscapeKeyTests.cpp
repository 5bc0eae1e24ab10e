#include "tests/platform/uikit/UIKitTestSupport.h"
#include "tests/support/TestSupport.h"

#include "platform/host/HeadlessHost.h"
#include "platform/host/HostKeyResponder.h"
#include "platform/host/InputScript.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A view of the app that takes every key it is offered, and typed text while it is edited.
class KeyTakingView : public UIView, public HostKeyResponder {
public:
    using UIView::UIView;
    bool keyPressed(const std::string& key) override {
        keys.push_back(key);
        return true;
    }
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& text) override { typed += text; }

    std::vector<std::string> keys;
    std::string typed;
};

// Writes down the buttons its alerts and action sheets were answered with.
class AnswerRecorder : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    void alertViewClickedButtonAtIndex(UIAlertView& /*alertView*/, int index) override {
        answers.push_back(index);
    }
    void actionSheetClickedButtonAtIndex(UIActionSheet& /*actionSheet*/, int index) override {
        answers.push_back(index);
    }
    std::vector<int> answers;
};

// The app's window with a view that takes keys, and the scene handing keys on as the app's main
// does.
class EscapeKeyTest : public UIKitTest {
protected:
    EscapeKeyTest() {
        window->addSubview(view);
        window->makeKeyAndVisible();
        scene.setKeyHandler([](const std::string& key) { HostKeyResponder::deliverToKeyWindow(key); });
    }
    static std::size_t panelsShown() {
        return UIAlertView::visibleAlerts().size() + UIActionSheet::visibleActionSheets().size();
    }

    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<KeyTakingView> view = std::make_shared<KeyTakingView>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<AnswerRecorder> recorder = std::make_shared<AnswerRecorder>();
    UIApplicationScene scene;
};

TEST_F(EscapeKeyTest, APanelThatIsUpTakesEscapeAsItsCancelButtonFirst) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<UIButtonPanel>(const std::shared_ptr<AnswerRecorder>&)> show;
        std::vector<int> answers; // what Escape answers it with
    };
    const Case cases[] = {
        {"alert",
         [](const auto& recorder) {
             auto alert = std::make_shared<UIAlertView>("Leave?", std::nullopt, recorder, "Cancel",
                                                        std::vector<std::string>{"Leave"});
             alert->show();
             return alert;
         },
         {0}},
        {"action sheet with its cancel button last",
         [](const auto& recorder) {
             auto sheet = std::make_shared<UIActionSheet>(std::nullopt, recorder, "Cancel", std::nullopt,
                                                          std::vector<std::string>{"Launch", "Mail"});
             sheet->showInView(nullptr);
             return sheet;
         },
         {2}},
        // With no cancel button the question must be answered: Escape does nothing, and nothing
        // under the alert hears of it either.
        {"alert without a cancel button",
         [](const auto& recorder) {
             auto alert = std::make_shared<UIAlertView>("Go on?", std::nullopt, recorder, std::nullopt,
                                                        std::vector<std::string>{"OK"});
             alert->show();
             return alert;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->keys.clear();
        recorder->answers.clear();
        auto panel = c.show(recorder);
        time.advance(1);
        ASSERT_EQ(panelsShown(), 1u);

        scene.keyDown("escape");
        time.advance(1);
        EXPECT_EQ(recorder->answers, c.answers);
        EXPECT_EQ(panelsShown(), c.answers.empty() ? 1u : 0u);
        EXPECT_TRUE(view->keys.empty()) << "the app under the panel does not hear of it";
        if (!c.answers.empty()) {
            scene.keyDown("escape");
            EXPECT_EQ(view->keys, std::vector<std::string>{"escape"})
                << "once the panel has gone, the app does";
        }
        panel->dismissWithClickedButtonIndex(0, false);
        time.advance(1);
    }
}

TEST_F(EscapeKeyTest, StackedAlertsAreAnsweredFrontMostFirst) {
    auto back = std::make_shared<UIAlertView>("Back", std::nullopt, recorder, "Cancel");
    auto front = std::make_shared<UIAlertView>("Front", std::nullopt, recorder, "Cancel");
    back->show();
    front->show();
    time.advance(1);
    scene.keyDown("escape");
    time.advance(1);
    EXPECT_FALSE(front->isVisible());
    EXPECT_TRUE(back->isVisible());
    scene.keyDown("escape");
    time.advance(1);
    EXPECT_FALSE(back->isVisible());
    EXPECT_TRUE(view->keys.empty());
}

// A field being edited takes typed keys, but Escape is still the way out.
TEST_F(EscapeKeyTest, EscapeGoesOnWhileAFieldIsEdited) {
    ASSERT_TRUE(view->becomeFirstResponder());
    scene.keyDown("a");
    scene.insertText("a");
    scene.keyDown("escape");
    EXPECT_EQ(view->typed, "a");
    EXPECT_EQ(view->keys, std::vector<std::string>{"escape"});
}

// The headless host's script presses Escape as the desktop's keyboard does.
TEST_F(EscapeKeyTest, AScriptsEscapeKeyAnswersTheAlert) {
    auto alert = std::make_shared<UIAlertView>("Leave?", std::nullopt, recorder, "Cancel",
                                               std::vector<std::string>{"Leave"});
    alert->show();
    auto appScene = std::make_shared<UIApplicationScene>();
    appScene->setKeyHandler([](const std::string& key) { HostKeyResponder::deliverToKeyWindow(key); });
    TemporaryDirectory output;
    HeadlessHost::Configuration configuration;
    configuration.scale = 1;
    configuration.outputDirectory = output.path();
    configuration.script = std::get<InputScript>(InputScript::parse("at 1 key escape\nat 2 quit\n"));
    configuration.virtualClock = true;
    HeadlessHost host(appScene, std::move(configuration));
    testing::internal::CaptureStdout();
    const int status = host.run();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(recorder->answers, std::vector<int>{0});
    EXPECT_FALSE(alert->isVisible());
}

} // namespace
