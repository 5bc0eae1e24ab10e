#include "UIWindow.h"

#include "UIApplication.h"
#include "UIEvent.h"
#include "UITouch.h"

#include <cmath>

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    UIView::setHidden(true);
}

std::shared_ptr<UIWindow> UIWindow::window() const {
    return std::static_pointer_cast<UIWindow>(std::const_pointer_cast<NSObject>(weak_from_this().lock()));
}

void UIWindow::registerWithApplication() {
    if (registered_)
        return;
    if (auto self = window()) {
        UIApplication::sharedApplication()->registerWindow(self);
        registered_ = true;
    }
}

void UIWindow::makeKeyAndVisible() {
    auto self = window();
    if (!self)
        return;
    UIView::setHidden(false);
    registerWithApplication();
    UIApplication::sharedApplication()->orderFront(self);
    makeKeyWindow();
}

void UIWindow::makeKeyWindow() {
    auto self = window();
    if (!self)
        return;
    registerWithApplication();
    UIApplication::sharedApplication()->setKeyWindow(self);
}

bool UIWindow::isKeyWindow() const {
    return UIApplication::sharedApplication()->keyWindow().get() == this;
}

void UIWindow::setHidden(bool hidden) {
    bool wasHidden = isHidden();
    UIView::setHidden(hidden);
    if (wasHidden && !hidden) {
        if (auto self = window()) {
            registerWithApplication();
            UIApplication::sharedApplication()->orderFront(self);
        }
    }
}

void UIWindow::setWindowLevel(UIWindowLevel level) {
    if (!std::isfinite(level) || level == windowLevel_)
        return;
    windowLevel_ = level;
    registerWithApplication();
    UIApplication::sharedApplication()->windowLevelChanged();
}

void UIWindow::sendEvent(const std::shared_ptr<UIEvent>& event) {
    if (!event)
        return;
    auto self = window();
    for (const auto& touch : event->allTouches()) {
        auto view = touch->view();
        if (!view || touch->window().get() != this)
            continue;
        UITouchSet touches{touch};
        switch (touch->phase()) {
        case UITouchPhaseBegan:
            view->touchesBegan(touches, event);
            break;
        case UITouchPhaseMoved:
            view->touchesMoved(touches, event);
            break;
        case UITouchPhaseEnded:
            view->touchesEnded(touches, event);
            break;
        case UITouchPhaseCancelled:
            view->touchesCancelled(touches, event);
            break;
        case UITouchPhaseStationary:
            break;
        }
    }
}

CGPoint UIWindow::convertPointToScreen(CGPoint point) const {
    return pointToParent(point);
}

CGPoint UIWindow::convertPointFromScreen(CGPoint point) const {
    return pointFromParent(point);
}

std::shared_ptr<UIResponder> UIWindow::nextResponder() const {
    return UIApplication::sharedApplication();
}

bool UIWindow::makeFirstResponder(const std::shared_ptr<UIResponder>& responder) {
    auto current = firstResponder();
    if (current == responder)
        return true;
    if (current && !current->resignFirstResponder())
        return false;
    firstResponder_ = responder;
    return true;
}

void UIWindow::forgetFirstResponder(const UIResponder* responder) {
    if (firstResponder_.lock().get() == responder)
        firstResponder_.reset();
}

void UIWindow::viewLeavingWindow(const UIView& view) {
    auto current = firstResponder();
    auto* currentView = dynamic_cast<UIView*>(current.get());
    if (!currentView)
        return;
    auto leaving =
        std::const_pointer_cast<UIView>(std::static_pointer_cast<const UIView>(view.weak_from_this().lock()));
    if (currentView->isDescendantOfView(leaving))
        firstResponder_.reset();
}
