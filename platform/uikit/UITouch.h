#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSObject.h"

#include <memory>

class UIView;
class UIWindow;

enum UITouchPhase {
    UITouchPhaseBegan = 0,
    UITouchPhaseMoved,
    UITouchPhaseStationary,
    UITouchPhaseEnded,
    UITouchPhaseCancelled
};

// One finger on the screen, from the moment it lands until it is lifted or cancelled. The same
// object is handed to every call for that finger; its view is the one hit when the finger landed
// and stays so however far the finger moves. Locations are kept in window coordinates.
class UITouch : public NSObject {
public:
    UITouch(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view, CGPoint locationInWindow,
            double timestamp, int tapCount);
    std::string className() const override { return "UITouch"; }

    // The location in `view`'s coordinates; a null view means the touch's window.
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const;
    CGPoint previousLocationInView(const std::shared_ptr<UIView>& view) const;

    UITouchPhase phase() const { return phase_; }
    // Steady seconds of the shared clock at the touch's last change.
    double timestamp() const { return timestamp_; }
    // 1 for a single tap, 2 for the second of a double tap, and so on.
    int tapCount() const { return tapCount_; }
    std::shared_ptr<UIView> view() const { return view_; }
    std::shared_ptr<UIWindow> window() const { return window_; }

    // For the application, as the finger moves on.
    void update(UITouchPhase phase, CGPoint locationInWindow, double timestamp);
    // Drops the view (a touch refused by exclusive touch or multiple-touch rules goes nowhere).
    void detachFromView() { view_.reset(); }

private:
    CGPoint convertFromWindow(CGPoint point, const std::shared_ptr<UIView>& view) const;

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> view_;
    CGPoint location_;
    CGPoint previousLocation_;
    double timestamp_;
    int tapCount_;
    UITouchPhase phase_ = UITouchPhaseBegan;
};
