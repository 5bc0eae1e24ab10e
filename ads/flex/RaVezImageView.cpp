#include "RaVezImageView.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

#include <algorithm>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Draws the image upright, stretched into `rect`: the bitmap's first row goes to the rectangle's
// maximum y, so the context is flipped about the rectangle first.
void drawImageUpright(const CGContextRef& c, const std::shared_ptr<UIImage>& image, CGRect rect) {
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, 0, rect.origin.y + rect.size.height);
    CGContextScaleCTM(c, 1, -1);
    CGContextTranslateCTM(c, 0, -rect.origin.y);
    CGContextDrawImage(c, rect, image->CGImage());
    CGContextRestoreGState(c);
}

// Strokes the current path in `color`; without a colour the path is dropped undrawn.
void strokeIn(const CGContextRef& c, const std::shared_ptr<UIColor>& color) {
    if (!color) {
        CGContextBeginPath(c);
        return;
    }
    CGContextSetStrokeColorWithColor(c, color->CGColor());
    CGContextStrokePath(c);
}

} // namespace

RaVezImageView::BevelGeometry RaVezImageView::bevelGeometry(CGRect bounds, CGFloat bevelWidth,
                                                            CGFloat bevelRadius, CGFloat cornerMeetingPoint) {
    const CGFloat x = bounds.origin.x, y = bounds.origin.y, w = bounds.size.width, h = bounds.size.height;
    const CGFloat b = bevelWidth, r = bevelRadius;
    // Outside 0...1 the arcs would run backwards round the whole corner.
    const CGFloat m = std::clamp(cornerMeetingPoint, CGFloat(0), CGFloat(1));
    BevelGeometry geometry;
    geometry.inner = CGRectMake(x + b, y + b, w - 2 * b, h - 2 * b);
    geometry.innerCornerRadius = b + r;
    geometry.strokeLeft = x + b / 2;
    geometry.strokeTop = y + b / 2;
    geometry.strokeRight = x + (w - 2 * b) + 1.5 * b;
    geometry.strokeBottom = y + (h - 2 * b) + 1.5 * b;
    geometry.strokeCornerRadius = r;
    geometry.darkToLightAngle = (1 - m) * 3 * pi / 2 + m * 2 * pi;
    geometry.lightToDarkAngle = (1 - m) * pi / 2 + m * pi;
    return geometry;
}

RaVezImageView::RaVezImageView(CGRect frame) : RaVezTouchRecordingView(frame) {
    setBackgroundColor(UIColor::clearColor());
}

void RaVezImageView::drawRect(CGRect /*rect*/) {
    if (beveled_) {
        drawBeveled();
        return;
    }
    if (image_)
        drawImageUpright(UIGraphicsGetCurrentContext(), image_, bounds());
}

void RaVezImageView::drawBeveled() {
    const CGContextRef c = UIGraphicsGetCurrentContext();
    const BevelGeometry g = bevelGeometry(bounds(), bevelWidth_, bevelRadius_, bevelCornerMeetingPoint_);

    // The picture fills the rounded inner rectangle.
    {
        const CGFloat left = g.inner.origin.x, top = g.inner.origin.y;
        const CGFloat right = left + g.inner.size.width, bottom = top + g.inner.size.height;
        const CGFloat q = g.innerCornerRadius;
        CGContextSaveGState(c);
        CGContextMoveToPoint(c, left, top + q);
        CGContextAddArcToPoint(c, left, bottom, left + q, bottom, q);
        CGContextAddArcToPoint(c, right, bottom, right, bottom - q, q);
        CGContextAddArcToPoint(c, right, top, right - q, top, q);
        CGContextAddArcToPoint(c, left, top, left, top + q, q);
        CGContextClip(c);
        if (image_)
            drawImageUpright(c, image_, g.inner);
        CGContextRestoreGState(c);
    }

    // The frame: dark from the bottom-left corner over the top to the top-right meeting point,
    // light from there over the right and bottom to the bottom-left meeting point, dark again to
    // close the left side.
    const CGFloat sl = g.strokeLeft, st = g.strokeTop, sr = g.strokeRight, sb = g.strokeBottom;
    const CGFloat r = g.strokeCornerRadius;
    CGContextSetLineWidth(c, bevelWidth_);

    CGContextMoveToPoint(c, sl, sb - r);
    CGContextAddArcToPoint(c, sl, st, sl + r, st, r);
    CGContextAddArc(c, sr - r, st + r, r, 3 * pi / 2, g.darkToLightAngle, 0);
    strokeIn(c, bevelDarkColor_);

    CGContextAddArc(c, sr - r, st + r, r, g.darkToLightAngle, 2 * pi, 0);
    CGContextAddArcToPoint(c, sr, sb, sr - r, sb, r);
    CGContextAddArc(c, sl + r, sb - r, r, pi / 2, g.lightToDarkAngle, 0);
    strokeIn(c, bevelLightColor_);

    CGContextAddArc(c, sl + r, sb - r, r, g.lightToDarkAngle, pi, 0);
    strokeIn(c, bevelDarkColor_);
}
