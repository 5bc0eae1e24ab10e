#include "UIDrawing.h"

#include "platform/graphics/CGGradient.h"

#include <algorithm>

namespace UIDrawing {

void addRoundedRect(const CGContextRef& context, CGRect rect, CGFloat radius) {
    radius = std::min({radius, rect.size.width / 2, rect.size.height / 2});
    const CGFloat x0 = rect.origin.x, y0 = rect.origin.y;
    const CGFloat x1 = x0 + rect.size.width, y1 = y0 + rect.size.height;
    CGContextMoveToPoint(context, x0 + radius, y0);
    CGContextAddArcToPoint(context, x1, y0, x1, y1, radius);
    CGContextAddArcToPoint(context, x1, y1, x0, y1, radius);
    CGContextAddArcToPoint(context, x0, y1, x0, y0, radius);
    CGContextAddArcToPoint(context, x0, y0, x1, y0, radius);
    CGContextClosePath(context);
}

void drawVerticalGradient(const CGContextRef& context, CGRect rect, const CGFloat (&components)[8]) {
    auto gradient =
        CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, nullptr, 2);
    CGContextDrawLinearGradient(context, gradient, {0, rect.origin.y}, {0, rect.origin.y + rect.size.height},
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
}

void fillRectWithVerticalGradient(const CGContextRef& context, CGRect rect, const CGFloat (&components)[8]) {
    CGContextSaveGState(context);
    CGContextClipToRect(context, rect);
    drawVerticalGradient(context, rect, components);
    CGContextRestoreGState(context);
}

} // namespace UIDrawing
