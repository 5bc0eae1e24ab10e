#include "UITouch.h"

#include "UIView.h"
#include "UIWindow.h"

UITouch::UITouch(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view, CGPoint locationInWindow,
                 double timestamp, int tapCount)
    : window_(std::move(window)), view_(std::move(view)), location_(locationInWindow),
      previousLocation_(locationInWindow), timestamp_(timestamp), tapCount_(tapCount) {}

CGPoint UITouch::convertFromWindow(CGPoint point, const std::shared_ptr<UIView>& view) const {
    if (!view || view == window_)
        return point;
    if (window_)
        return view->convertPointFromView(point, window_);
    return point;
}

CGPoint UITouch::locationInView(const std::shared_ptr<UIView>& view) const {
    return convertFromWindow(location_, view);
}

CGPoint UITouch::previousLocationInView(const std::shared_ptr<UIView>& view) const {
    return convertFromWindow(previousLocation_, view);
}

void UITouch::update(UITouchPhase phase, CGPoint locationInWindow, double timestamp) {
    phase_ = phase;
    if (phase != UITouchPhaseStationary) {
        previousLocation_ = location_;
        location_ = locationInWindow;
        timestamp_ = timestamp;
    }
}
