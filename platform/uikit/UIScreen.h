#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSObject.h"

#include <memory>

// Posted by the main screen when its scale changes (the desktop's window was resized or moved to
// a display of another density), so that what draws its own pixels draws them anew.
inline constexpr char UIScreenScaleDidChangeNotification[] = "UIScreenScaleDidChangeNotification";

// The phone's screen: 320 x 480 points. The application frame is the screen less the status bar,
// following the application's status bar settings (hidden, or turned sideways).
class UIScreen : public NSObject {
public:
    static std::shared_ptr<UIScreen> mainScreen();
    std::string className() const override { return "UIScreen"; }

    CGRect bounds() const { return CGRectMake(0, 0, 320, 480); }
    // The screen less the strip of the status bar along the edge it lies on; the whole screen
    // when the bar is hidden or lies along no edge.
    CGRect applicationFrame() const;
    // Pixels per point of the pictures the platform takes of views (transitions) and of the pages
    // web views show; the host sets the scale it shows the screen at. Out of (0, 8] or not finite:
    // ignored.
    CGFloat scale() const { return scale_; }
    void setScale(CGFloat scale);

private:
    CGFloat scale_ = 1;
};
