#include "UIAlertButton.h"

#include "UIDrawing.h"
#include "UILabel.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

namespace {

struct Palette {
    CGFloat top[4];
    CGFloat bottom[4];
    CGFloat border[4];
    CGFloat text;
};

Palette paletteFor(UIAlertButton::Look look, bool highlighted) {
    if (highlighted)
        return {{0.35, 0.60, 0.98, 1}, {0.02, 0.30, 0.85, 1}, {1, 1, 1, 0.6}, 1};
    switch (look) {
    case UIAlertButton::Look::AlertDefault:
        return {{0.62, 0.68, 0.80, 0.85}, {0.22, 0.29, 0.47, 0.85}, {1, 1, 1, 0.45}, 1};
    case UIAlertButton::Look::AlertCancel:
        return {{0.42, 0.46, 0.58, 0.85}, {0.10, 0.13, 0.24, 0.85}, {1, 1, 1, 0.45}, 1};
    case UIAlertButton::Look::SheetDefault:
        return {{1, 1, 1, 1}, {0.82, 0.83, 0.85, 1}, {0.25, 0.25, 0.28, 1}, 0.1};
    case UIAlertButton::Look::SheetCancel:
        return {{0.45, 0.46, 0.50, 1}, {0.16, 0.17, 0.20, 1}, {0.05, 0.05, 0.06, 1}, 1};
    case UIAlertButton::Look::SheetDestructive:
        return {{0.96, 0.42, 0.40, 1}, {0.75, 0.06, 0.05, 1}, {0.35, 0.02, 0.02, 1}, 1};
    }
    return {{1, 1, 1, 1}, {0.8, 0.8, 0.8, 1}, {0.3, 0.3, 0.3, 1}, 0.1};
}

bool onSheet(UIAlertButton::Look look) {
    return look != UIAlertButton::Look::AlertDefault && look != UIAlertButton::Look::AlertCancel;
}

} // namespace

UIAlertButton::UIAlertButton(Look look, const std::string& title) : UIButton(CGRectZero), look_(look) {
    setOpaque(false);
    setTitle(title, UIControlStateNormal);
    setFont(UIFont::boldSystemFontOfSize(onSheet(look) ? 20 : 18));
    Palette normal = paletteFor(look, false);
    setTitleColor(UIColor::colorWithWhite(normal.text, 1), UIControlStateNormal);
    setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    bool darkText = normal.text < 0.5;
    setTitleShadowColor(darkText ? UIColor::colorWithWhite(1, 0.8) : UIColor::colorWithWhite(0, 0.5),
                        UIControlStateNormal);
    titleLabel()->setShadowOffset(darkText ? CGSize{0, 1} : CGSize{0, -1});
}

void UIAlertButton::drawRect(CGRect /*rect*/) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGRect r = bounds();
    r.origin.x += 1;
    r.origin.y += 1;
    r.size.width -= 2;
    r.size.height -= 2;
    if (!(r.size.width > 0) || !(r.size.height > 0))
        return;
    const CGFloat radius = onSheet(look_) ? 8.0 : 6.0;
    Palette palette = paletteFor(look_, isHighlighted());

    CGContextSaveGState(context);
    CGContextBeginPath(context);
    UIDrawing::addRoundedRect(context, r, radius);
    CGContextClip(context);
    const CGFloat components[] = {palette.top[0],    palette.top[1],    palette.top[2],    palette.top[3],
                                  palette.bottom[0], palette.bottom[1], palette.bottom[2], palette.bottom[3]};
    UIDrawing::drawVerticalGradient(context, r, components);
    // The glass: a lighter upper half.
    CGContextSetRGBFillColor(context, 1, 1, 1, 0.18);
    CGContextFillRect(context, CGRectMake(r.origin.x, r.origin.y, r.size.width, r.size.height / 2));
    CGContextRestoreGState(context);

    CGContextBeginPath(context);
    UIDrawing::addRoundedRect(context, r, radius);
    CGContextSetRGBStrokeColor(context, palette.border[0], palette.border[1], palette.border[2],
                               palette.border[3]);
    CGContextSetLineWidth(context, 1.5);
    CGContextStrokePath(context);
}
