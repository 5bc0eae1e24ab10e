/*
 * Tests UISearchBar's typing and its begin/end editing handshake with the delegate. It also covers
 * the shared keyboard that rises and falls as the bar gains and loses first responder, and the
 * layout of the field and cancel button. The fixture puts the bar near the top of a key window and
 * attaches a SearchBarRecorder that logs delegate calls and answers the should-begin and
 * should-end questions as told. It also records every keyboard notification with its clock time
 * and the bounds it carried. Typing is driven both through insertText and deleteBackward directly
 * and by tapping the keyboard's own keys through the application's touch path.
 */
#include "UIKitTestSupport.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UISearchBar.h"
#include "platform/uikit/UISearchBarDelegate.h"
#include "platform/uikit/UIWindow.h"

#include <string>
#include <vector>

namespace {

// Logs the delegate calls; answers the questions as told.
class SearchBarRecorder : public UISearchBarDelegate {
public:
    // An empty optional stands for a delegate that gives no answer, which the bar treats as yes.
    std::optional<bool> searchBarShouldBeginEditing(UISearchBar&) override {
        log.push_back("shouldBegin");
        return allowBegin;
    }
    void searchBarTextDidBeginEditing(UISearchBar&) override { log.push_back("didBegin"); }
    std::optional<bool> searchBarShouldEndEditing(UISearchBar&) override {
        log.push_back("shouldEnd");
        return allowEnd;
    }
    void searchBarTextDidEndEditing(UISearchBar&) override { log.push_back("didEnd"); }
    void searchBarTextDidChange(UISearchBar&, const std::string& text) override {
        log.push_back("change " + text);
    }
    // onSearch lets a test act on the bar from inside the search callback.
    void searchBarSearchButtonClicked(UISearchBar& bar) override {
        log.push_back("search " + bar.text());
        if (onSearch)
            onSearch(bar);
    }
    void searchBarCancelButtonClicked(UISearchBar&) override { log.push_back("cancel"); }

    std::vector<std::string> log;
    std::optional<bool> allowBegin;
    std::optional<bool> allowEnd;
    std::function<void(UISearchBar&)> onSearch;
};

// Keyboard notifications, with the time each came and the bounds it carried.
struct KeyboardEvent {
    std::string name;
    double at;
    CGRect bounds;
};

class UISearchBarTest : public UIKitTest {
protected:
    UISearchBarTest() {
        window->addSubview(bar);
        window->makeKeyAndVisible();
        bar->setDelegate(recorder);
        for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification,
                                 UIKeyboardWillHideNotification, UIKeyboardDidHideNotification})
            NSNotificationCenter::defaultCenter().addObserver(
                observer,
                [this](const NSNotification& n) {
                    // Notifications without a CGRect under the bounds key are recorded with
                    // CGRectZero.
                    CGRect bounds = CGRectZero;
                    if (auto* box = n.userInfo()[UIKeyboardBoundsUserInfoKey].asGeometry())
                        if (auto* rect = std::get_if<CGRect>(box))
                            bounds = *rect;
                    keyboardEvents.push_back({n.name(), time.now(), bounds});
                },
                name);
    }
    void tap(CGPoint pointInScreen) {
        auto application = UIApplication::sharedApplication();
        application->sendTouch(UITouchPhaseBegan, pointInScreen);
        application->sendTouch(UITouchPhaseEnded, pointInScreen);
    }
    std::vector<std::string> keyboardNames() const {
        std::vector<std::string> names;
        for (const auto& e : keyboardEvents)
            names.push_back(e.name);
        return names;
    }

    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UISearchBar> bar = std::make_shared<UISearchBar>(CGRectMake(0, 20, 320, 44));
    std::shared_ptr<SearchBarRecorder> recorder = std::make_shared<SearchBarRecorder>();
    // The object passed to the notification center as the observer for all four registrations.
    std::shared_ptr<int> observer = std::make_shared<int>(0);
    std::vector<KeyboardEvent> keyboardEvents;
};

TEST_F(UISearchBarTest, TypingEditsTheTextAndTellsTheDelegate) {
    bar->insertText("ignored");
    EXPECT_EQ(bar->text(), "") << "not first responder: no typing";
    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_EQ(UIApplication::sharedApplication()->firstResponder(), bar);
    bar->insertText("hé");
    bar->insertText("\t"); // control characters are dropped, and change nothing
    // "é" is two bytes in UTF-8 but one character, so a single deleteBackward removes it whole and
    // leaves "h".
    bar->deleteBackward();
    bar->deleteBackward();
    bar->deleteBackward(); // nothing left: no change
    bar->insertText("a b");
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"shouldBegin", "didBegin", "change hé", "change h",
                                                       "change ", "change a b"}));
    recorder->log.clear();
    bar->setText("set");
    // setText changes the text without sending any change events.
    EXPECT_TRUE(recorder->log.empty()) << "setText is not typing";
    // A newline inside inserted text acts as the search key. The text before it is reported as a
    // change, search fires, and then the rest is typed.
    bar->insertText("!\nafter");
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"change set!", "search set!", "change set!after"}));
}

TEST_F(UISearchBarTest, TheSearchKeyStopsTypingThatTheDelegateSwitchedOff) {
    bar->becomeFirstResponder();
    // The search callback disables the bar, so the rest of "q\nlost" is dropped, and the later
    // delete and newline do nothing.
    recorder->onSearch = [](UISearchBar& b) { b.setUserInteractionEnabled(false); };
    bar->insertText("q\nlost");
    bar->deleteBackward();
    bar->insertText("\n");
    EXPECT_EQ(bar->text(), "q");
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"shouldBegin", "didBegin", "change q", "search q"}));
}

TEST_F(UISearchBarTest, TheDelegateCanRefuseToBeginOrEndEditing) {
    recorder->allowBegin = false;
    // A refused begin leaves the bar unfocused and the keyboard down.
    EXPECT_FALSE(bar->becomeFirstResponder());
    EXPECT_FALSE(UIKeyboard::isVisible());
    recorder->allowBegin = std::nullopt; // not implemented counts as yes
    EXPECT_TRUE(bar->becomeFirstResponder());
    recorder->allowEnd = false;
    // A refused end keeps the bar first responder. shouldEnd is asked on every try, but didEnd
    // comes only on success.
    EXPECT_FALSE(bar->resignFirstResponder());
    EXPECT_TRUE(bar->isFirstResponder());
    recorder->allowEnd = true;
    EXPECT_TRUE(bar->resignFirstResponder());
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"shouldBegin", "shouldBegin", "didBegin", "shouldEnd",
                                                       "shouldEnd", "didEnd"}));
    auto loose = std::make_shared<UISearchBar>(CGRectMake(0, 0, 320, 44));
    EXPECT_FALSE(loose->becomeFirstResponder()) << "in no window";
}

TEST_F(UISearchBarTest, KeyboardRisesAfterBecomingFirstResponderAndPostsItsBounds) {
    const double start = time.now();
    bar->becomeFirstResponder();
    auto keyboard = UIKeyboard::sharedKeyboard();
    auto keyboardWindow = keyboard->keyboardWindow();
    // The keyboard window appears and WillShow is posted at once, but DidShow waits for the slide
    // to finish.
    EXPECT_FALSE(keyboardWindow->isHidden());
    EXPECT_FALSE(keyboardWindow->isKeyWindow()) << "typing still goes to the app's window";
    EXPECT_EQ(keyboardNames(), std::vector<std::string>{UIKeyboardWillShowNotification});
    time.advance(UIKeyboard::slideDuration / 2);
    EXPECT_EQ(keyboardEvents.size(), 1u) << "not up yet";
    time.advance(UIKeyboard::slideDuration);
    ASSERT_EQ(keyboardNames(),
              (std::vector<std::string>{UIKeyboardWillShowNotification, UIKeyboardDidShowNotification}));
    EXPECT_NEAR(keyboardEvents[1].at - start, UIKeyboard::slideDuration, 0.05);
    EXPECT_EQ(keyboardEvents[1].bounds, CGRectMake(0, 0, 320, 216));
    // The keyboard is 216 tall, so it rests at 480 − 216 = 264, at the bottom of the 480-point
    // screen.
    EXPECT_EQ(keyboardWindow->frame(), CGRectMake(0, 264, 320, 216));
    EXPECT_GT(keyboardWindow->windowLevel(), window->windowLevel());

    keyboardEvents.clear();
    bar->resignFirstResponder();
    // Lowering posts WillHide at once with the same bounds. After the slide the window is hidden
    // below the screen at y 480.
    EXPECT_EQ(keyboardNames(), std::vector<std::string>{UIKeyboardWillHideNotification}) << "at once";
    EXPECT_EQ(keyboardEvents[0].bounds, CGRectMake(0, 0, 320, 216));
    time.advance(1);
    EXPECT_EQ(keyboardNames(),
              (std::vector<std::string>{UIKeyboardWillHideNotification, UIKeyboardDidHideNotification}));
    EXPECT_TRUE(keyboardWindow->isHidden());
    EXPECT_EQ(keyboardWindow->frame().origin.y, 480);
}

TEST_F(UISearchBarTest, AKeyboardMoveCutShortPostsNoDidNotification) {
    bar->becomeFirstResponder();
    time.advance(0.1);
    // Resigning 0.1 s into the rise and then focusing again cuts two slides short. Only the last
    // slide, which completes, posts a Did notification.
    bar->resignFirstResponder();
    bar->becomeFirstResponder();
    time.advance(1);
    EXPECT_EQ(keyboardNames(),
              (std::vector<std::string>{UIKeyboardWillShowNotification, UIKeyboardWillHideNotification,
                                        UIKeyboardWillShowNotification, UIKeyboardDidShowNotification}));
    EXPECT_TRUE(UIKeyboard::isVisible());
    keyboardEvents.clear();
    bar->becomeFirstResponder(); // already: nothing moves
    time.advance(1);
    EXPECT_TRUE(keyboardEvents.empty());
}

TEST_F(UISearchBarTest, LeavingTheWindowLowersTheKeyboard) {
    bar->becomeFirstResponder();
    time.advance(1);
    // Removing the focused bar from its window resigns it: the keyboard goes, no first responder
    // remains, and the delegate hears didEnd.
    bar->removeFromSuperview();
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_FALSE(UIApplication::sharedApplication()->firstResponder());
    EXPECT_EQ(recorder->log.back(), "didEnd");
}

TEST_F(UISearchBarTest, KeyboardKeysTypeIntoTheFirstResponder) {
    bar->becomeFirstResponder();
    time.advance(1);
    auto keyboard = UIKeyboard::sharedKeyboard();
    const CGPoint origin = keyboard->keyboardWindow()->frame().origin;
    auto tapKey = [&](const std::string& key) {
        // Key frames are in the keyboard window's coordinates, so the window's origin is added to
        // reach screen points.
        CGRect k = *keyboard->frameForKey(key);
        tap({origin.x + k.origin.x + k.size.width / 2, origin.y + k.origin.y + k.size.height / 2});
    };
    // shift capitalises only the next letter, so shift, h, i, space, x types "Hi x". The two
    // deletes remove x and the space, leaving "Hi" for search.
    for (const char* key : {"shift", "h", "i", "space", "x", "delete", "delete", "search"})
        tapKey(key);
    EXPECT_EQ(bar->text(), "Hi");
    EXPECT_EQ(recorder->log.back(), "search Hi");
    // frameForKey is empty for a key the keyboard lacks.
    EXPECT_FALSE(keyboard->frameForKey("é"));
    tapKey("123"); // no number plane: nothing
    EXPECT_EQ(bar->text(), "Hi");
}

TEST_F(UISearchBarTest, TappingTheFieldBeginsEditingAndTheCancelButtonTellsTheDelegate) {
    // Without a cancel button, the field fills the bar less a 5-point inset at each side: 320 − 2
    // × 5 = 310, placed at y 7 and 31 tall.
    EXPECT_FALSE(bar->cancelButtonFrame());
    expectRectNear(bar->searchFieldFrame(), CGRectMake(5, 7, 310, 31));
    bar->setShowsCancelButton(true);
    CGRect cancel = *bar->cancelButtonFrame();
    // The cancel button ends 5 points from the right edge, and the field stops 5 points before the
    // button.
    EXPECT_NEAR(cancel.origin.x + cancel.size.width, 315, 1e-9);
    EXPECT_NEAR(bar->searchFieldFrame().origin.x + bar->searchFieldFrame().size.width, cancel.origin.x - 5,
                1e-9);
    // Window y 40 is bar y 20, which lies inside the field's 7 to 38.
    tap({100, 40});
    EXPECT_TRUE(bar->isFirstResponder());
    // The cancel frame is in the bar's coordinates, and the bar sits at window y 20, hence the
    // added 20.
    tap({cancel.origin.x + cancel.size.width / 2, 20 + cancel.origin.y + cancel.size.height / 2});
    EXPECT_EQ(recorder->log.back(), "cancel");
    EXPECT_TRUE(bar->isFirstResponder()) << "the delegate decides what cancel does";
}

TEST_F(UISearchBarTest, KeepsItsSettingsAndTakesTheStandardHeight) {
    bar->setPlaceholder("Search the web");
    bar->setAutocorrectionType(UITextAutocorrectionTypeNo);
    bar->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    bar->setBarStyle(UIBarStyleBlack);
    auto red = UIColor::redColor();
    bar->setTintColor(red);
    EXPECT_EQ(bar->placeholder(), "Search the web");
    EXPECT_EQ(bar->autocorrectionType(), UITextAutocorrectionTypeNo);
    EXPECT_EQ(bar->autocapitalizationType(), UITextAutocapitalizationTypeNone);
    EXPECT_EQ(bar->barStyle(), UIBarStyleBlack);
    EXPECT_EQ(bar->tintColor(), red);
    // A requested height of 0 is replaced with defaultHeight.
    EXPECT_EQ(std::make_shared<UISearchBar>(CGRectMake(0, 0, 200, 0))->frame().size.height,
              UISearchBar::defaultHeight);
    // A bar too small for its field still lays out without negative sizes.
    auto flat = std::make_shared<UISearchBar>(CGRectMake(0, 0, 20, 3));
    flat->setShowsCancelButton(true);
    EXPECT_GE(flat->searchFieldFrame().size.width, 0);
    EXPECT_GE(flat->searchFieldFrame().size.height, 0);
}

} // namespace
