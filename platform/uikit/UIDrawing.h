#pragma once

#include "platform/graphics/CGContext.h"

// Drawing that several views share: the rounded rectangle of buttons, panels, keys and fields,
// and the two-colour vertical gradient of their glossy faces.
namespace UIDrawing {

// Adds `rect` with corners of `radius` (at most half its shorter side) to the current path as a
// closed subpath; what the path already holds stays, so callers that want it alone begin a path.
void addRoundedRect(const CGContextRef& context, CGRect rect, CGFloat radius);

// Paints the whole clip with a gradient from the first colour of `components` (red, green, blue,
// alpha) at the top of `rect` to the second at its bottom; above and below, the end colours go on.
void drawVerticalGradient(const CGContextRef& context, CGRect rect, const CGFloat (&components)[8]);
// The same gradient within `rect` only.
void fillRectWithVerticalGradient(const CGContextRef& context, CGRect rect, const CGFloat (&components)[8]);

} // namespace UIDrawing
