#pragma once

#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Posted by the keyboard as it moves, by name, with no object. The user info holds, under
// UIKeyboardBoundsUserInfoKey, the keyboard's bounds (a boxed rectangle, (0, 0, 320, 216)); under
// the centre keys, its centre in screen points before and after the move (boxed points); under
// the duration key, the seconds the move takes (a number).
inline constexpr char UIKeyboardWillShowNotification[] = "UIKeyboardWillShowNotification";
inline constexpr char UIKeyboardDidShowNotification[] = "UIKeyboardDidShowNotification";
inline constexpr char UIKeyboardWillHideNotification[] = "UIKeyboardWillHideNotification";
inline constexpr char UIKeyboardDidHideNotification[] = "UIKeyboardDidHideNotification";
inline constexpr char UIKeyboardBoundsUserInfoKey[] = "UIKeyboardBoundsUserInfoKey";
inline constexpr char UIKeyboardCenterBeginUserInfoKey[] = "UIKeyboardCenterBeginUserInfoKey";
inline constexpr char UIKeyboardCenterEndUserInfoKey[] = "UIKeyboardCenterEndUserInfoKey";
inline constexpr char UIKeyboardAnimationDurationUserInfoKey[] = "UIKeyboardAnimationDurationUserInfoKey";

// The on-screen keyboard: a plain key area at the bottom of the screen, in a window of its own
// above the app's windows (below the status bar and alerts). It never becomes key, so what it
// types goes to the key window's first responder, as the desktop keyboard's keys do.
//
// A text-input view calls show() when it becomes first responder and hide() when it resigns.
// show() posts UIKeyboardWillShowNotification, slides the keyboard up over slideDuration and
// posts UIKeyboardDidShowNotification once it is up; hide() posts
// UIKeyboardWillHideNotification at once, slides it down and posts
// UIKeyboardDidHideNotification once it is gone. A move cut short by the opposite one posts no
// "did" notification; showing a keyboard that is up, or hiding one that is down, does nothing.
//
// Keys: three rows of letters (the third between shift and delete), then "123", space and
// "Search". A tap types the key under the finger where the finger lifts: a letter (upper case
// once after shift), a space, deleteBackward for delete, "\n" for Search (a text-input view's
// return key). "123" has no number plane to show and does nothing.
//
// Each application has its own keyboard (a fresh application starts with it down). Main thread
// only.
class UIKeyboard : public UIView {
public:
    static constexpr CGFloat keyboardWidth = 320;
    static constexpr CGFloat keyboardHeight = 216;
    static constexpr double slideDuration = 0.3;
    static constexpr UIWindowLevel keyboardWindowLevel = 1;

    // The application's keyboard, made on first use (its view does not need to be shown).
    static std::shared_ptr<UIKeyboard> sharedKeyboard();
    static void show();
    static void hide();
    // Up, or on its way up.
    static bool isVisible();
    // Where the keyboard is when up, in screen points.
    static CGRect frameWhenShown();

    UIKeyboard();
    std::string className() const override { return "UIKeyboard"; }

    // The window the keyboard shows in.
    std::shared_ptr<UIWindow> keyboardWindow() const { return window_.lock(); }

    // Key names: the letters "a"..."z", "shift", "delete", "123", "space", "search". A key's
    // frame is in the keyboard's bounds; none for a name that is no key.
    std::vector<std::string> keyNames() const;
    std::optional<CGRect> frameForKey(const std::string& key) const;
    // The key under a point of the keyboard's bounds, if any.
    std::optional<std::string> keyAtPoint(CGPoint point) const;
    bool isShifted() const { return shifted_; }
    // Types the key as a tap on it would.
    void pressKey(const std::string& key);

    void drawRect(CGRect rect) override;
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

private:
    enum class State { Hidden, Showing, Shown, Hiding };
    struct Key {
        std::string name;
        CGRect frame;
    };

    void slide(bool up);
    void post(const char* name, CGPoint beginCenter, CGPoint endCenter) const;
    void setPressedKey(std::optional<std::string> key);

    std::vector<Key> keys_;
    std::weak_ptr<UIWindow> window_;
    State state_ = State::Hidden;
    unsigned long generation_ = 0;
    bool shifted_ = false;
    std::optional<std::string> pressedKey_;
};
