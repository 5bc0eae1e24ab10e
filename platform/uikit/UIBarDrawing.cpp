#include "UIBarDrawing.h"

#include "UIDrawing.h"
#include "platform/graphics/UIColor.h"

#include <cmath>
#include <numbers>

namespace {

CGFloat mix(CGFloat a, CGFloat b, CGFloat t) {
    return a + (b - a) * t;
}

// A vertical gradient over `rect` from the colour lightened by `lighten` to it darkened by
// `darken`.
void fillShaded(const CGContextRef& context, CGRect rect, const UIColor& color, CGFloat lighten,
                CGFloat darken) {
    const CGFloat r = color.red(), g = color.green(), b = color.blue(), a = color.alpha();
    const CGFloat components[] = {mix(r, 1, lighten), mix(g, 1, lighten), mix(b, 1, lighten), a,
                                  mix(r, 0, darken),  mix(g, 0, darken),  mix(b, 0, darken),  a};
    UIDrawing::fillRectWithVerticalGradient(context, rect, components);
}

void fillTriangle(const CGContextRef& context, CGPoint a, CGPoint b, CGPoint c) {
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, a.x, a.y);
    CGContextAddLineToPoint(context, b.x, b.y);
    CGContextAddLineToPoint(context, c.x, c.y);
    CGContextClosePath(context);
    CGContextFillPath(context);
}

void strokeLine(const CGContextRef& context, CGPoint a, CGPoint b) {
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, a.x, a.y);
    CGContextAddLineToPoint(context, b.x, b.y);
    CGContextStrokePath(context);
}

} // namespace

namespace UIBarDrawing {

std::shared_ptr<UIColor> baseColor(UIBarStyle style, const std::shared_ptr<UIColor>& tintColor) {
    if (tintColor)
        return tintColor;
    switch (style) {
    case UIBarStyleBlack:
        return UIColor::colorWithWhite(0.12, 1);
    case UIBarStyleBlackTranslucent:
        return UIColor::colorWithWhite(0, 0.6);
    case UIBarStyleDefault:
        break;
    }
    return UIColor::colorWithRed(0.43, 0.52, 0.64, 1);
}

void drawBackground(const CGContextRef& context, CGRect rect, UIBarStyle style,
                    const std::shared_ptr<UIColor>& tintColor) {
    if (!context || !(rect.size.width > 0) || !(rect.size.height > 0))
        return;
    auto base = baseColor(style, tintColor);
    // The upper half is glossier than the lower, as on the phone's bars.
    CGRect upper =
        CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, std::floor(rect.size.height / 2));
    CGRect lower = CGRectMake(rect.origin.x, upper.origin.y + upper.size.height, rect.size.width,
                              rect.size.height - upper.size.height);
    fillShaded(context, upper, *base, 0.45, -0.25);
    fillShaded(context, lower, *base, 0.1, 0.1);
    CGContextSetRGBFillColor(context, 1, 1, 1, 0.45);
    CGContextFillRect(context, CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, 1));
    CGContextSetRGBFillColor(context, 0, 0, 0, 0.5);
    CGContextFillRect(context,
                      CGRectMake(rect.origin.x, rect.origin.y + rect.size.height - 1, rect.size.width, 1));
}

void drawButtonBody(const CGContextRef& context, CGRect rect, bool done, bool highlighted, UIBarStyle style,
                    const std::shared_ptr<UIColor>& tintColor) {
    if (!context || !(rect.size.width > 2) || !(rect.size.height > 2))
        return;
    auto base = done ? UIColor::colorWithRed(0.16, 0.38, 0.85, 1) : baseColor(style, tintColor);
    CGRect r =
        CGRectMake(rect.origin.x + 0.5, rect.origin.y + 0.5, rect.size.width - 1, rect.size.height - 1);
    CGContextSaveGState(context);
    CGContextBeginPath(context);
    UIDrawing::addRoundedRect(context, r, 5);
    CGContextClip(context);
    fillShaded(context, r, *base, highlighted ? 0.05 : 0.3, highlighted ? 0.45 : 0.15);
    CGContextRestoreGState(context);
    CGContextBeginPath(context);
    UIDrawing::addRoundedRect(context, r, 5);
    CGContextSetRGBStrokeColor(context, 0, 0, 0, 0.55);
    CGContextSetLineWidth(context, 1);
    CGContextStrokePath(context);
}

bool hasGlyph(UIBarButtonSystemItem item) {
    switch (item) {
    case UIBarButtonSystemItemDone:
    case UIBarButtonSystemItemCancel:
    case UIBarButtonSystemItemEdit:
    case UIBarButtonSystemItemSave:
    case UIBarButtonSystemItemFlexibleSpace:
    case UIBarButtonSystemItemFixedSpace:
        return false;
    default:
        return true;
    }
}

void drawGlyph(const CGContextRef& context, UIBarButtonSystemItem item, CGPoint c) {
    if (!context)
        return;
    const CGFloat x = c.x, y = c.y;
    const CGFloat pi = std::numbers::pi_v<CGFloat>;
    CGContextSaveGState(context);
    CGContextSetLineWidth(context, 2.5);
    CGContextSetLineCap(context, kCGLineCapRound);
    CGContextSetLineJoin(context, kCGLineJoinRound);
    switch (item) {
    case UIBarButtonSystemItemAction:
        // A tray with an arrow leaving it, up and to the right.
        CGContextSetLineWidth(context, 2);
        CGContextBeginPath(context);
        CGContextMoveToPoint(context, x - 2, y - 4);
        CGContextAddLineToPoint(context, x - 8, y - 4);
        CGContextAddLineToPoint(context, x - 8, y + 8);
        CGContextAddLineToPoint(context, x + 6, y + 8);
        CGContextAddLineToPoint(context, x + 6, y + 3);
        CGContextStrokePath(context);
        CGContextBeginPath(context);
        CGContextMoveToPoint(context, x - 3, y + 4);
        CGContextAddQuadCurveToPoint(context, x - 2, y - 5, x + 5, y - 5);
        CGContextStrokePath(context);
        fillTriangle(context, {x + 4, y - 10}, {x + 10, y - 5}, {x + 4, y});
        break;
    case UIBarButtonSystemItemRefresh:
        // Most of a circle, its arrow head at the end pointing on clockwise.
        CGContextBeginPath(context);
        CGContextAddArc(context, x, y + 1, 7, -pi / 3, -pi / 3 + 1.7 * pi, 0);
        CGContextStrokePath(context);
        {
            CGFloat a = -pi / 3;
            CGPoint tip = {x + 7 * std::cos(a), y + 1 + 7 * std::sin(a)};
            fillTriangle(context, {tip.x - 6, tip.y - 4}, {tip.x + 4, tip.y - 5}, {tip.x + 1, tip.y + 5});
        }
        break;
    case UIBarButtonSystemItemStop:
        CGContextSetLineWidth(context, 3);
        strokeLine(context, {x - 7, y - 7}, {x + 7, y + 7});
        strokeLine(context, {x + 7, y - 7}, {x - 7, y + 7});
        break;
    case UIBarButtonSystemItemAdd:
        CGContextSetLineWidth(context, 3);
        strokeLine(context, {x, y - 8}, {x, y + 8});
        strokeLine(context, {x - 8, y}, {x + 8, y});
        break;
    case UIBarButtonSystemItemPlay:
        fillTriangle(context, {x - 6, y - 8}, {x + 8, y}, {x - 6, y + 8});
        break;
    case UIBarButtonSystemItemPause:
        CGContextFillRect(context, CGRectMake(x - 7, y - 8, 5, 16));
        CGContextFillRect(context, CGRectMake(x + 2, y - 8, 5, 16));
        break;
    case UIBarButtonSystemItemRewind:
        fillTriangle(context, {x, y - 7}, {x - 9, y}, {x, y + 7});
        fillTriangle(context, {x + 9, y - 7}, {x, y}, {x + 9, y + 7});
        break;
    case UIBarButtonSystemItemFastForward:
        fillTriangle(context, {x, y - 7}, {x + 9, y}, {x, y + 7});
        fillTriangle(context, {x - 9, y - 7}, {x, y}, {x - 9, y + 7});
        break;
    case UIBarButtonSystemItemSearch:
        CGContextBeginPath(context);
        CGContextAddEllipseInRect(context, CGRectMake(x - 8, y - 8, 12, 12));
        CGContextStrokePath(context);
        CGContextSetLineWidth(context, 3);
        strokeLine(context, {x + 3, y + 3}, {x + 8, y + 8});
        break;
    case UIBarButtonSystemItemReply:
        fillTriangle(context, {x - 9, y - 2}, {x - 2, y - 9}, {x - 2, y + 5});
        CGContextBeginPath(context);
        CGContextMoveToPoint(context, x - 3, y - 2);
        CGContextAddQuadCurveToPoint(context, x + 8, y - 2, x + 8, y + 8);
        CGContextStrokePath(context);
        break;
    case UIBarButtonSystemItemTrash:
        CGContextSetLineWidth(context, 2);
        strokeLine(context, {x - 8, y - 6}, {x + 8, y - 6});
        strokeLine(context, {x - 2, y - 9}, {x + 2, y - 9});
        CGContextStrokeRect(context, CGRectMake(x - 6, y - 4, 12, 13));
        break;
    case UIBarButtonSystemItemCamera:
        CGContextFillRect(context, CGRectMake(x - 9, y - 5, 18, 13));
        CGContextFillRect(context, CGRectMake(x - 3, y - 8, 6, 3));
        CGContextSetBlendMode(context, kCGBlendModeClear);
        CGContextFillEllipseInRect(context, CGRectMake(x - 4, y - 3, 8, 8));
        break;
    default:
        // Compose, Organize, Bookmarks: a page.
        CGContextSetLineWidth(context, 2);
        CGContextStrokeRect(context, CGRectMake(x - 7, y - 8, 14, 17));
        strokeLine(context, {x - 4, y - 3}, {x + 4, y - 3});
        strokeLine(context, {x - 4, y + 1}, {x + 4, y + 1});
        strokeLine(context, {x - 4, y + 5}, {x + 2, y + 5});
        break;
    }
    CGContextRestoreGState(context);
}

} // namespace UIBarDrawing

UIBarStyle UIBarStyleFromInteger(int value) {
    switch (value) {
    case UIBarStyleBlack:
        return UIBarStyleBlack;
    case UIBarStyleBlackTranslucent:
        return UIBarStyleBlackTranslucent;
    default:
        return UIBarStyleDefault;
    }
}
