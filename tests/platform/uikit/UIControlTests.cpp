#include "UIKitTestSupport.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"

#include <string>
#include <vector>

namespace {

std::string eventNames(unsigned events) {
    static const std::pair<unsigned, const char*> names[] = {
        {UIControlEventTouchDown, "down"},         {UIControlEventTouchDownRepeat, "repeat"},
        {UIControlEventTouchDragInside, "dragIn"}, {UIControlEventTouchDragOutside, "dragOut"},
        {UIControlEventTouchDragEnter, "enter"},   {UIControlEventTouchDragExit, "exit"},
        {UIControlEventTouchUpInside, "upInside"}, {UIControlEventTouchUpOutside, "upOutside"},
        {UIControlEventTouchCancel, "cancel"}};
    std::string text;
    for (const auto& [bit, name] : names)
        if (events & bit)
            text += std::string(text.empty() ? "" : "+") + name;
    return text;
}

// A window with a 100 x 40 control at (50, 50), with one action per event (they run in the order
// they were added).
class UIControlTest : public UIKitTest {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->addSubview(control);
        window->makeKeyAndVisible();
        static const unsigned each[] = {
            UIControlEventTouchDown,        UIControlEventTouchDownRepeat, UIControlEventTouchDragInside,
            UIControlEventTouchDragOutside, UIControlEventTouchDragEnter,  UIControlEventTouchDragExit,
            UIControlEventTouchUpInside,    UIControlEventTouchUpOutside,  UIControlEventTouchCancel};
        for (unsigned event : each)
            control->addTarget(
                target,
                [this, event](UIControl& sender, const std::shared_ptr<UIEvent>&) {
                    fired.push_back(eventNames(event) + (sender.isHighlighted() ? "(lit)" : ""));
                },
                event);
    }
    void touch(UITouchPhase phase, CGPoint p) { UIApplication::sharedApplication()->sendTouch(phase, p); }

    std::shared_ptr<UIControl> control = std::make_shared<UIControl>(CGRectMake(50, 50, 100, 40));
    std::shared_ptr<NSObject> target = std::make_shared<NSObject>();
    std::shared_ptr<UIWindow> window;
    std::vector<std::string> fired;
};

struct TrackingCase {
    const char* name;
    std::vector<std::pair<UITouchPhase, CGPoint>> touches;
    std::vector<std::string> expected;
};

class UIControlTrackingTest : public UIControlTest, public ::testing::WithParamInterface<TrackingCase> {};

TEST_P(UIControlTrackingTest, TouchesBecomeControlEvents) {
    for (const auto& [phase, point] : GetParam().touches)
        touch(phase, point);
    EXPECT_EQ(fired, GetParam().expected);
    EXPECT_FALSE(control->isHighlighted());
    EXPECT_FALSE(control->isTracking());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UIControlTrackingTest,
    ::testing::Values(TrackingCase{"tap",
                                   {{UITouchPhaseBegan, {60, 60}}, {UITouchPhaseEnded, {60, 60}}},
                                   {"down(lit)", "upInside"}},
                      // 69 points right of the control is still near enough.
                      TrackingCase{"withinSlop",
                                   {{UITouchPhaseBegan, {60, 60}},
                                    {UITouchPhaseMoved, {219, 60}},
                                    {UITouchPhaseEnded, {219, 60}}},
                                   {"down(lit)", "dragIn(lit)", "upInside"}},
                      TrackingCase{"dragAwayAndBack",
                                   {{UITouchPhaseBegan, {60, 60}},
                                    {UITouchPhaseMoved, {221, 60}},
                                    {UITouchPhaseMoved, {100, 60}},
                                    {UITouchPhaseMoved, {300, 300}},
                                    {UITouchPhaseEnded, {300, 300}}},
                                   {"down(lit)", "dragOut", "exit", "dragIn(lit)", "enter(lit)", "dragOut",
                                    "exit", "upOutside"}},
                      TrackingCase{"cancelled",
                                   {{UITouchPhaseBegan, {60, 60}}, {UITouchPhaseCancelled, {60, 60}}},
                                   {"down(lit)", "cancel"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIControlTest, SecondQuickTapRepeats) {
    touch(UITouchPhaseBegan, {60, 60});
    touch(UITouchPhaseEnded, {60, 60});
    touch(UITouchPhaseBegan, {60, 60});
    EXPECT_EQ(fired, (std::vector<std::string>{"down(lit)", "upInside", "down(lit)", "repeat(lit)"}));
}

TEST_F(UIControlTest, DisabledControlSwallowsTouches) {
    class Catcher : public UIView {
    public:
        using UIView::UIView;
        void touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { ++caught; }
        int caught = 0;
    };
    auto behind = std::make_shared<Catcher>(CGRectMake(0, 0, 320, 480));
    window->insertSubviewAtIndex(behind, 0);
    control->setEnabled(false);
    EXPECT_EQ(control->state(), unsigned(UIControlStateDisabled));
    touch(UITouchPhaseBegan, {60, 60});
    touch(UITouchPhaseEnded, {60, 60});
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(behind->caught, 0);
}

TEST_F(UIControlTest, ActionsNeedTheirTargetAndCanBeRemoved) {
    int untargeted = 0;
    control->addTarget(
        nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { ++untargeted; },
        UIControlEventTouchUpInside);
    target.reset();
    control->sendActionsForControlEvents(UIControlEventTouchUpInside | UIControlEventTouchDown);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(untargeted, 1);
    control->removeTarget(nullptr, UIControlEventTouchUpInside);
    control->sendActionsForControlEvents(UIControlEventAllEvents);
    EXPECT_EQ(untargeted, 1);
    EXPECT_EQ(control->allControlEvents() & UIControlEventTouchUpInside, 0u);
}

TEST_F(UIControlTest, ActionMayRemoveTheControl) {
    control->addTarget(
        nullptr,
        [this](UIControl& sender, const std::shared_ptr<UIEvent>&) {
            sender.removeFromSuperview();
            control.reset();
        },
        UIControlEventTouchUpInside);
    touch(UITouchPhaseBegan, {60, 60});
    touch(UITouchPhaseEnded, {60, 60});
    EXPECT_EQ(control, nullptr);
    EXPECT_TRUE(window->subviews().empty());
}

// ---- Buttons

TEST_F(UIControlTest, ButtonShowsEachStatesLookFallingBackOnNormal) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 200, 200, 40));
    window->addSubview(button);
    button->setTitle("Play", UIControlStateNormal);
    button->setTitle("Playing", UIControlStateHighlighted);
    button->setTitleColor(UIColor::redColor(), UIControlStateSelected);
    EXPECT_EQ(button->titleForState(UIControlStateDisabled), "Play");
    EXPECT_EQ(button->titleForState(UIControlStateHighlighted | UIControlStateSelected), "Playing");
    EXPECT_TRUE(button->titleColorForState(UIControlStateDisabled)->isEqual(*UIColor::whiteColor()));

    int taps = 0;
    button->addTarget(
        nullptr, [&](UIControl&, const std::shared_ptr<UIEvent>&) { ++taps; }, UIControlEventTouchUpInside);
    touch(UITouchPhaseBegan, {100, 220}); // the title label takes no touches: the button does
    EXPECT_EQ(button->titleLabel()->text(), "Playing");
    touch(UITouchPhaseEnded, {100, 220});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button->titleLabel()->text(), "Play");
    button->setSelected(true);
    EXPECT_TRUE(button->titleLabel()->textColor()->isEqual(*UIColor::redColor()));
}

TEST_F(UIControlTest, ButtonCentresItsTitleAndHidesAnEmptyOne) {
    auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 200, 40), UIButtonTypeRoundedRect);
    EXPECT_EQ(button->subviews().size(), 3u);
    button->setTitle("OK", UIControlStateNormal);
    button->layoutIfNeeded();
    CGRect title = button->titleLabel()->frame();
    EXPECT_GT(title.size.width, 0);
    EXPECT_NEAR(title.origin.x + title.size.width / 2, 100, 1e-9);
    EXPECT_NEAR(title.origin.y + title.size.height / 2, 20, 1e-9);
    button->setTitle(std::nullopt, UIControlStateNormal);
    EXPECT_TRUE(button->titleLabel()->isHidden());
}

// ---- Labels and image views

TEST_F(UIControlTest, LabelDefaultsAndShrinkingToFit) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 60, 20));
    EXPECT_FALSE(label->isUserInteractionEnabled());
    EXPECT_EQ(label->font()->pointSize(), 17);
    EXPECT_EQ(label->numberOfLines(), 1);
    label->setNumberOfLines(-3);
    EXPECT_EQ(label->numberOfLines(), 0);
    label->setNumberOfLines(1);

    label->setText("A rather long line of text");
    EXPECT_EQ(label->fontForWidth(60)->pointSize(), 17); // no shrinking asked for
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(8);
    EXPECT_EQ(label->fontForWidth(60)->pointSize(), 8); // as small as allowed, still too wide
    CGFloat fitting = label->fontForWidth(160)->pointSize();
    EXPECT_GT(fitting, 8);
    EXPECT_LT(fitting, 17);
    EXPECT_LE(sizeWithFont(label->text(), label->font()->fontWithSize(fitting)).width, 160);
    label->setText("Hi");
    EXPECT_EQ(label->fontForWidth(60)->pointSize(), 17);

    CGSize fits = label->sizeThatFits(CGSizeZero);
    EXPECT_EQ(fits, sizeWithFont("Hi", label->font()));
}

TEST_F(UIControlTest, ImageRectFollowsTheContentMode) {
    const CGRect bounds = CGRectMake(0, 0, 100, 50);
    const CGSize image = {20, 10};
    const struct {
        UIViewContentMode mode;
        CGRect expected;
    } cases[] = {{UIViewContentModeScaleToFill, bounds},
                 {UIViewContentModeScaleAspectFit, CGRectMake(0, 0, 100, 50)},
                 {UIViewContentModeCenter, CGRectMake(40, 20, 20, 10)},
                 {UIViewContentModeBottomRight, CGRectMake(80, 40, 20, 10)},
                 {UIViewContentModeLeft, CGRectMake(0, 20, 20, 10)}};
    for (const auto& c : cases)
        EXPECT_EQ(UIImageView::imageRect(image, bounds, c.mode), c.expected) << c.mode;
    EXPECT_EQ(UIImageView::imageRect({10, 10}, bounds, UIViewContentModeScaleAspectFit),
              CGRectMake(25, 0, 50, 50));
    EXPECT_EQ(UIImageView::imageRect({10, 10}, bounds, UIViewContentModeScaleAspectFill),
              CGRectMake(0, -25, 100, 100));
}

} // namespace
