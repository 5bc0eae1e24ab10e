#include "UIKitTestSupport.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIWindow.h"

#include <string>
#include <vector>

namespace {

// Writes down what an alert tells it.
class RecordingDelegate : public UIAlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(UIAlertView&, int index) override { add("clicked", index); }
    void didPresentAlertView(UIAlertView&) override { events.push_back("presented"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, int index) override { add("willDismiss", index); }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, int index) override { add("didDismiss", index); }
    void add(const std::string& name, int index) { events.push_back(name + " " + std::to_string(index)); }
    std::vector<std::string> events;
};

// An alert that answers itself, as the ad client's call and contact alerts do.
class SelfAnsweringAlert : public UIAlertView, public UIAlertViewDelegate {
public:
    SelfAnsweringAlert() : UIAlertView("Call 555?", std::nullopt, {}, "Cancel", {"Call"}) {}
    void alertViewClickedButtonAtIndex(UIAlertView&, int index) override { chosen->push_back(index); }
    std::shared_ptr<std::vector<int>> chosen = std::make_shared<std::vector<int>>();
};

class UIAlertViewTest : public UIKitTest {
protected:
    void SetUp() override {
        appWindow->setBackgroundColor(UIColor::whiteColor());
        appWindow->makeKeyAndVisible();
    }
    void tap(CGRect frame) {
        CGPoint p = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);
    }
    void tapButton(const std::shared_ptr<UIAlertView>& alert, int index) {
        auto frame = alert->screenFrameOfButtonAtIndex(index);
        ASSERT_TRUE(frame) << "button " << index;
        tap(*frame);
    }

    std::shared_ptr<UIWindow> appWindow = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

struct IndexCase {
    const char* name;
    std::optional<std::string> cancel;
    std::vector<std::string> others;
    std::vector<std::string> expectedTitles;
    int expectedCancelIndex;
};

class UIAlertViewIndexTest : public UIKitTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(UIAlertViewIndexTest, CancelComesFirstThenTheOthersThenAddedButtons) {
    const auto& c = GetParam();
    auto alert = std::make_shared<UIAlertView>("Title", "Message", std::weak_ptr<UIAlertViewDelegate>{},
                                               c.cancel, c.others);
    EXPECT_EQ(alert->cancelButtonIndex(), c.expectedCancelIndex);
    EXPECT_EQ(alert->addButtonWithTitle("Added"), static_cast<int>(c.expectedTitles.size()));
    auto titles = c.expectedTitles;
    titles.push_back("Added");
    ASSERT_EQ(alert->numberOfButtons(), static_cast<int>(titles.size()));
    for (int i = 0; i < alert->numberOfButtons(); ++i)
        EXPECT_EQ(alert->buttonTitleAtIndex(i), titles[static_cast<std::size_t>(i)]);
    EXPECT_EQ(alert->buttonTitleAtIndex(-1), std::nullopt);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->numberOfButtons()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, UIAlertViewIndexTest,
                         ::testing::Values(IndexCase{"cancelOnly", "Ok", {}, {"Ok"}, 0},
                                           IndexCase{
                                               "cancelAndOther", "Cancel", {"Call"}, {"Cancel", "Call"}, 0},
                                           IndexCase{"othersOnly", std::nullopt, {"A", "B"}, {"A", "B"}, -1},
                                           IndexCase{"none", std::nullopt, {}, {}, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIAlertViewTest, ATapOnAButtonTellsTheDelegateAndDismissesTheAlert) {
    auto alert = std::make_shared<UIAlertView>("Add Acme?", std::nullopt, delegate, "Cancel",
                                               std::vector<std::string>{"Add"});
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(UIAlertView::visibleAlerts(), std::vector<std::shared_ptr<UIAlertView>>{alert});
    EXPECT_FALSE(appWindow->isKeyWindow()) << "the alert's window takes over";
    time.advance(UIAlertView::presentDuration);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"presented"});

    auto cancelFrame = *alert->screenFrameOfButtonAtIndex(0);
    tapButton(alert, 1);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"presented", "clicked 1", "willDismiss 1"}));
    time.advance(UIAlertView::dismissDuration);
    EXPECT_EQ(delegate->events.back(), "didDismiss 1");
    EXPECT_TRUE(appWindow->isKeyWindow()) << "the window that was key before is key again";
    EXPECT_TRUE(UIApplication::sharedApplication()->presentedWindows().empty());

    // A second tap where the button was reaches the app's window, not the alert.
    tap(cancelFrame);
    EXPECT_EQ(delegate->events.size(), 4u);
}

TEST_F(UIAlertViewTest, TwoButtonsStandSideBySideWithCancelOnTheLeftMoreStandStacked) {
    auto two = std::make_shared<UIAlertView>("T", std::nullopt, delegate, "Cancel",
                                             std::vector<std::string>{"Call"});
    two->show();
    auto cancel = *two->screenFrameOfButtonAtIndex(0), other = *two->screenFrameOfButtonAtIndex(1);
    EXPECT_LT(cancel.origin.x + cancel.size.width, other.origin.x);
    EXPECT_EQ(cancel.origin.y, other.origin.y);
    EXPECT_NEAR(cancel.origin.x + cancel.size.width / 2 + other.origin.x + other.size.width / 2, 320, 1)
        << "the pair is centred";
    two->dismissWithClickedButtonIndex(0, false);

    auto three =
        std::make_shared<UIAlertView>("T", "M", delegate, "Cancel", std::vector<std::string>{"One", "Two"});
    three->show();
    auto c = *three->screenFrameOfButtonAtIndex(0), one = *three->screenFrameOfButtonAtIndex(1),
         second = *three->screenFrameOfButtonAtIndex(2);
    EXPECT_LT(one.origin.y, second.origin.y);
    EXPECT_LT(second.origin.y, c.origin.y) << "cancel at the bottom";
    EXPECT_EQ(one.origin.x, c.origin.x);
    EXPECT_EQ(three->screenFrameOfButtonAtIndex(3), std::nullopt);
}

TEST_F(UIAlertViewTest, TheApplicationHoldsAShownAlertUntilItIsDismissed) {
    std::weak_ptr<UIAlertView> weak;
    std::optional<CGRect> okFrame;
    {
        auto alert = std::make_shared<UIAlertView>("Whoops", "That page could not be loaded.",
                                                   std::weak_ptr<UIAlertViewDelegate>{}, "Ok");
        alert->show();
        weak = alert;
        okFrame = alert->screenFrameOfButtonAtIndex(0);
    }
    time.advance(10);
    ASSERT_FALSE(weak.expired()) << "nobody else holds it";
    tap(*okFrame);
    time.advance(1);
    EXPECT_TRUE(weak.expired()) << "gone once dismissed";
}

TEST_F(UIAlertViewTest, ASubclassCanAnswerItselfAndLivesUntilDismissed) {
    std::weak_ptr<SelfAnsweringAlert> weak;
    std::shared_ptr<std::vector<int>> chosen;
    {
        auto alert = std::make_shared<SelfAnsweringAlert>();
        alert->setDelegate(std::weak_ptr<UIAlertViewDelegate>(alert));
        chosen = alert->chosen;
        alert->show();
        weak = alert;
    }
    tapButton(weak.lock(), 1);
    EXPECT_EQ(*chosen, std::vector<int>{1});
    time.advance(1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(UIAlertViewTest, ADismissalInCodeSkipsTheClickAndTwoAlertsStack) {
    auto first = std::make_shared<UIAlertView>("One", std::nullopt, delegate, "Ok");
    auto second = std::make_shared<UIAlertView>("Two", std::nullopt, delegate, "Ok");
    first->show();
    second->show();
    second->show();
    EXPECT_EQ(UIAlertView::visibleAlerts(), (std::vector<std::shared_ptr<UIAlertView>>{first, second}));
    second->dismissWithClickedButtonIndex(0, false);
    first->dismissWithClickedButtonIndex(0, true);
    first->dismissWithClickedButtonIndex(0, true);
    time.advance(1);
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"willDismiss 0", "didDismiss 0", "willDismiss 0", "didDismiss 0"}));
    EXPECT_TRUE(appWindow->isKeyWindow());
}

// The window an alert took the key from may be hidden or gone by the time the alert is answered
// (a page that closed under it); the key then goes to the window in front, never to nobody.
TEST_F(UIAlertViewTest, AnAlertWhoseKeyWindowWentGivesTheKeyToTheWindowInFront) {
    enum class Under { HiddenWindow, ReleasedWindow, EarlierAlertDismissedFirst };
    struct Case {
        const char* name;
        Under under;
    };
    const Case cases[] = {
        {"the window under it was hidden", Under::HiddenWindow},
        {"the window under it was released", Under::ReleasedWindow},
        {"the alert under it went first", Under::EarlierAlertDismissedFirst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        auto earlier = std::make_shared<UIAlertView>("Earlier", std::nullopt, delegate, "Ok");
        if (c.under == Under::EarlierAlertDismissedFirst)
            earlier->show();
        else
            page->makeKeyAndVisible();
        auto alert = std::make_shared<UIAlertView>("Call 555?", std::nullopt, delegate, "Cancel");
        alert->show();
        time.advance(1);
        switch (c.under) {
        case Under::HiddenWindow:
            page->setHidden(true);
            break;
        case Under::ReleasedWindow:
            page.reset();
            break;
        case Under::EarlierAlertDismissedFirst:
            earlier->dismissWithClickedButtonIndex(0, true);
            time.advance(1);
            break;
        }
        EXPECT_TRUE(alert->window()->isKeyWindow()) << "the alert keeps the key while it is up";
        tapButton(alert, 0);
        time.advance(1);
        EXPECT_TRUE(appWindow->isKeyWindow());
    }
}

TEST_F(UIAlertViewTest, LongTextsKeepThePanelOnTheScreen) {
    auto alert = std::make_shared<UIAlertView>(std::string(2000, 'W'), std::string(3000, 'x') + " end",
                                               std::weak_ptr<UIAlertViewDelegate>{}, "Ok");
    alert->show();
    CGRect frame = alert->frame();
    EXPECT_GE(frame.origin.y, 0);
    EXPECT_LE(frame.origin.y + frame.size.height, 480);
    EXPECT_TRUE(alert->screenFrameOfButtonAtIndex(0));
}

} // namespace
