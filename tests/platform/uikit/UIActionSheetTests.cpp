#include "UIKitTestSupport.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"

#include <string>
#include <vector>

namespace {

class RecordingSheetDelegate : public UIActionSheetDelegate {
public:
    void actionSheetClickedButtonAtIndex(UIActionSheet&, int index) override { add("clicked", index); }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, int index) override {
        add("willDismiss", index);
    }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, int index) override {
        add("didDismiss", index);
    }
    void add(const std::string& name, int index) { events.push_back(name + " " + std::to_string(index)); }
    std::vector<std::string> events;
};

class UIActionSheetTest : public UIKitTest {
protected:
    void SetUp() override { appWindow->makeKeyAndVisible(); }
    void tap(CGRect frame) {
        CGPoint p = {frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);
    }
    std::shared_ptr<UIActionSheet> browserSheet() {
        return std::make_shared<UIActionSheet>(std::nullopt, delegate, "Cancel", std::nullopt,
                                               std::vector<std::string>{"Launch Safari", "Email link"});
    }

    std::shared_ptr<UIWindow> appWindow = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<RecordingSheetDelegate> delegate = std::make_shared<RecordingSheetDelegate>();
    std::shared_ptr<UIToolbar> toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 436, 320, 44));
};

TEST_F(UIActionSheetTest, NumbersDestructiveThenOtherButtonsThenCancelLast) {
    auto sheet = browserSheet();
    EXPECT_EQ(sheet->numberOfButtons(), 3);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Launch Safari");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Email link");
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(sheet->destructiveButtonIndex(), -1);

    UIActionSheet withDestructive("Title", {}, "Cancel", "Delete", {"Keep"});
    EXPECT_EQ(withDestructive.destructiveButtonIndex(), 0);
    EXPECT_EQ(withDestructive.buttonTitleAtIndex(1), "Keep");
    EXPECT_EQ(withDestructive.cancelButtonIndex(), 2);
    EXPECT_EQ(withDestructive.buttonTitleAtIndex(3), std::nullopt);
}

TEST_F(UIActionSheetTest, SlidesUpFromTheBottomAndATapTellsTheDelegate) {
    std::weak_ptr<UIActionSheet> weak;
    {
        auto sheet = browserSheet();
        sheet->showFromToolbar(toolbar);
        weak = sheet;
        EXPECT_EQ(UIActionSheet::visibleActionSheets(), std::vector<std::shared_ptr<UIActionSheet>>{sheet});
    }
    auto sheet = weak.lock();
    CGRect up = sheet->frame();
    EXPECT_EQ(up.origin.y + up.size.height, 480) << "the model is already up";
    time.advance(UIActionSheet::slideDuration);

    auto safari = *sheet->screenFrameOfButtonAtIndex(0), mail = *sheet->screenFrameOfButtonAtIndex(1),
         cancel = *sheet->screenFrameOfButtonAtIndex(2);
    EXPECT_LT(safari.origin.y, mail.origin.y);
    EXPECT_LT(mail.origin.y, cancel.origin.y) << "cancel at the bottom";
    sheet.reset();

    tap(mail);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"clicked 1", "willDismiss 1"}));
    ASSERT_FALSE(weak.expired()) << "held by the application while it slides away";
    time.advance(1);
    EXPECT_EQ(delegate->events.back(), "didDismiss 1");
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(appWindow->isKeyWindow());
}

TEST_F(UIActionSheetTest, ATapOnTheDimmedScreenDoesNothing) {
    auto sheet = browserSheet();
    sheet->showInView(appWindow);
    time.advance(1);
    tap(CGRectMake(100, 50, 10, 10));
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(sheet->isVisible());
    tap(*sheet->screenFrameOfButtonAtIndex(sheet->cancelButtonIndex()));
    EXPECT_EQ(delegate->events.front(), "clicked 2");
}

TEST_F(UIActionSheetTest, AButtonAddedWhileTheSheetIsPresentedStillEndsFlushWithTheBottom) {
    class AddingDelegate : public UIActionSheetDelegate {
    public:
        void willPresentActionSheet(UIActionSheet& sheet) override { sheet.addButtonWithTitle("Extra"); }
    };
    auto adding = std::make_shared<AddingDelegate>();
    auto sheet = std::make_shared<UIActionSheet>("Title", adding, "Cancel", std::nullopt,
                                                 std::vector<std::string>{"One"});
    sheet->showInView(appWindow);
    time.advance(1);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    CGRect frame = sheet->frame();
    EXPECT_EQ(frame.origin.y + frame.size.height, 480);
    CGRect cancel = *sheet->screenFrameOfButtonAtIndex(sheet->cancelButtonIndex());
    EXPECT_LE(cancel.origin.y + cancel.size.height, 480) << "the cancel button, at the bottom, on the screen";
}

} // namespace
