#pragma once

#include "platform/uikit/UIView.h"

#include <memory>

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;

// The root of a view tree shown on the screen. A window's frame is in screen points; a new window
// is hidden until it is made visible. Windows stack by level, then by the order they were last
// ordered front; the key window takes keyboard input through its first responder.
class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectZero);
    std::string className() const override { return "UIWindow"; }

    std::shared_ptr<UIWindow> window() const override;

    // Shows the window in front of the others of its level and makes it key.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Hooks, called when the window gains and loses key status.
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    // Showing a hidden window orders it front.
    void setHidden(bool hidden) override;

    UIWindowLevel windowLevel() const { return windowLevel_; }
    void setWindowLevel(UIWindowLevel level);

    // Delivers the event's touches of this window that changed (not stationary) to their views.
    virtual void sendEvent(const std::shared_ptr<UIEvent>& event);

    // Between window (screen) points and this window's own coordinates.
    CGPoint convertPointToScreen(CGPoint point) const;
    CGPoint convertPointFromScreen(CGPoint point) const;

    std::shared_ptr<UIResponder> firstResponder() const { return firstResponder_.lock(); }
    std::shared_ptr<UIResponder> nextResponder() const override;

    // For UIResponder and UIView.
    bool makeFirstResponder(const std::shared_ptr<UIResponder>& responder);
    void forgetFirstResponder(const UIResponder* responder);
    void viewLeavingWindow(const UIView& view);

private:
    void registerWithApplication();

    UIWindowLevel windowLevel_ = UIWindowLevelNormal;
    std::weak_ptr<UIResponder> firstResponder_;
    bool registered_ = false;
};
