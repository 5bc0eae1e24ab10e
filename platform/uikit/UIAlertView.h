#pragma once

#include "platform/uikit/UIAlertViewDelegate.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIAlertButton;
class UILabel;
class UIWindow;

// A question in a rounded panel over a dimmed screen, with one or more buttons. The cancel
// button, when there is one, has index 0 and the other buttons follow in order; buttons added
// later come after them. Two buttons sit side by side, the cancel button on the left; any other
// number stand one above the other, the cancel button at the bottom.
//
// show() puts the alert in a full-screen window of its own above every other window and makes
// that window key; the application holds the window (and so the alert) until the alert is
// dismissed, when the window that was key before becomes key again. A tap on a button tells the
// delegate (see UIAlertViewDelegate) and dismisses the alert with a short fade.
//
// Subclasses may be their own delegate: make the alert, then setDelegate with a weak reference
// to itself.
class UIAlertView : public UIView {
public:
    static constexpr CGFloat panelWidth = 284;
    static constexpr CGFloat buttonHeight = 43;
    static constexpr double presentDuration = 0.2;
    static constexpr double dismissDuration = 0.25;

    // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:
    UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                std::weak_ptr<UIAlertViewDelegate> delegate, std::optional<std::string> cancelButtonTitle,
                const std::vector<std::string>& otherButtonTitles = {});
    UIAlertView() : UIAlertView(std::nullopt, std::nullopt, {}, std::nullopt) {}
    std::string className() const override { return "UIAlertView"; }

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    std::weak_ptr<UIAlertViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIAlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The new button's index.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    // None for an index out of range.
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    // -1 without a cancel button. Setting an index out of range makes it -1.
    int cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(int index);

    // Shows the alert (nothing when it is already shown).
    void show();
    // Takes the alert off the screen as if that button had been tapped, without
    // alertViewClickedButtonAtIndex. Nothing when it is not shown.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // From show() until a dismissal starts.
    bool isVisible() const { return visible_; }

    // The alerts on the screen, back-most first.
    static std::vector<std::shared_ptr<UIAlertView>> visibleAlerts();
    // Where a button is on the screen, for a finger to tap it; none when the alert is not shown
    // or there is no such button.
    std::optional<CGRect> screenFrameOfButtonAtIndex(int index) const;

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

private:
    void buttonTapped(int index);
    void finishDismissal(int buttonIndex);
    void rebuildButtons();
    CGFloat layoutContent(bool apply);

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::weak_ptr<UIAlertViewDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    int cancelButtonIndex_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;

    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> messageLabel_;
    std::vector<std::shared_ptr<UIAlertButton>> buttons_;
    std::weak_ptr<UIWindow> alertWindow_;
    std::weak_ptr<UIWindow> previousKeyWindow_;
};
