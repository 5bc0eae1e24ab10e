#pragma once

#include "platform/foundation/Geometry.h"

#include <optional>

// Where the phone's screen goes in a desktop window, and how big that window starts.
//
// Three kinds of unit meet here. Points are the phone's (320 x 480 of them). Window units are what
// the desktop measures windows, the display's usable area and mouse positions in. Pixels are what
// a frame is drawn in. On an ordinary display window units are pixels; a display with a scale
// factor has more pixels than window units (Wayland) or asks for bigger windows in pixels (X11's
// Xft.dpi), and the window keeps the same physical size as on an ordinary display either way.
namespace WindowLayout {

// The largest scale a window starts at, in window units (or, on X11, display-independent pixels)
// per point.
constexpr double kMaxStartScale = 2;
// Below this nothing of the screen can be made out; a window is never smaller.
constexpr double kMinScale = 0.25;
// What a title bar and borders usually take, for a window that is not decorated yet.
constexpr CGSize kDecorationAllowance{16, 40};

// The scale a window starts at so that it and its decorations fit the display's usable area
// (in window units): the largest up to kMaxStartScale, fractional, in steps that keep both sides
// whole pixels. `pixelsPerUnit` is the display's scale factor where windows are measured in
// pixels (X11), 1 elsewhere. An area that is missing or nonsensical gives 1.
double startScale(std::optional<CGSize> usableArea, CGSize decorations, double pixelsPerUnit);

// The window's size in window units for a scale.
CGSize windowSize(double scale, double pixelsPerUnit);

// The phone's screen drawn into a window: at `scale` pixels per point, its frame (of `frameSize`
// pixels) placed at `origin` in the window's drawable, centred with black bars on the longer
// side, never stretched.
struct Viewport {
    double scale = 1;
    CGPoint origin{0, 0};
    CGSize frameSize{320, 480};

    // The screen point under a mouse position in window units, for a window of `windowSize` units
    // whose drawable is `drawableSize` pixels; positions beyond the screen's edges are moved onto
    // them. None for a window with no size.
    std::optional<CGPoint> screenPoint(CGPoint windowPosition, CGSize windowSize, CGSize drawableSize) const;
    // Whether the mouse position falls on the screen rather than on the bars beside it.
    bool showsScreenAt(CGPoint windowPosition, CGSize windowSize, CGSize drawableSize) const;
};

// The largest scale at which the whole screen fits the drawable (no larger than `maxScale`),
// centred in it.
Viewport fit(CGSize drawableSize, double maxScale);

} // namespace WindowLayout
