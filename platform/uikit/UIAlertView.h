#pragma once

#include "platform/uikit/UIAlertViewDelegate.h"
#include "platform/uikit/UIButtonPanel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UILabel;

// A question in a rounded panel over a dimmed screen, with one or more buttons. The cancel
// button, when there is one, has index 0 and the other buttons follow in order; buttons added
// later come after them. Two buttons sit side by side, the cancel button on the left; any other
// number stand one above the other, the cancel button at the bottom.
//
// show() puts the alert in a full-screen window of its own above every other window and makes
// that window key; the application holds the window (and so the alert) until the alert is
// dismissed, when the window that was key before becomes key again. A tap on a button tells the
// delegate (see UIAlertViewDelegate) and dismisses the alert with a short fade. The buttons, the
// window and the dismissal are those of every UIButtonPanel.
//
// Subclasses may be their own delegate: make the alert, then setDelegate with a weak reference
// to itself.
class UIAlertView : public UIButtonPanel {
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

    // Shows the alert (nothing when it is already shown).
    void show() { present(); }

    // The alerts on the screen, back-most first.
    static std::vector<std::shared_ptr<UIAlertView>> visibleAlerts();

    void drawRect(CGRect rect) override;

private:
    UIAlertButton::Look lookOfButtonAtIndex(int index) const override;
    CGFloat layoutContent(bool apply) override;
    void fitFrameToContent() override;
    void prepareWindow(UIWindow& window) override;
    void willBecomeVisible(UIWindow& window) override;
    void animatePresentation(UIWindow& window) override;
    void animateDismissal(UIWindow& window) override;
    void notifyDelegate(Event event, int buttonIndex) override;

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::weak_ptr<UIAlertViewDelegate> delegate_;

    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> messageLabel_;
};
