#include "UIBarButtonItemView.h"

#include "UIBarButtonItem.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat plainPadding = 8;
constexpr CGFloat borderedPadding = 10;
constexpr CGFloat minimumBorderedWidth = 48;
constexpr CGFloat disabledAlpha = 0.35;

std::shared_ptr<UIFont> titleFont(bool bordered) {
    return UIFont::boldSystemFontOfSize(bordered ? 12 : 14);
}

} // namespace

UIBarButtonItemView::UIBarButtonItemView(std::shared_ptr<UIBarButtonItem> item, bool alwaysBordered)
    : UIControl(CGRectZero), item_(std::move(item)), alwaysBordered_(alwaysBordered) {
    setOpaque(false);
    std::weak_ptr<UIBarButtonItem> weakItem = item_;
    addTarget(
        nullptr,
        [weakItem](UIControl&, const std::shared_ptr<UIEvent>&) {
            if (auto item = weakItem.lock())
                item->sendAction();
        },
        UIControlEventTouchUpInside);
    UIControl::setEnabled(item_ && item_->isEnabled());
}

void UIBarButtonItemView::setBarLook(UIBarStyle style, std::shared_ptr<UIColor> tintColor) {
    barStyle_ = style;
    tintColor_ = std::move(tintColor);
    setNeedsDisplay();
}

void UIBarButtonItemView::refresh() {
    setEnabled(item_ && item_->isEnabled());
    setNeedsDisplay();
    if (auto bar = superview())
        bar->setNeedsLayout();
}

bool UIBarButtonItemView::isBordered() const {
    return item_ && (alwaysBordered_ || item_->style() != UIBarButtonItemStylePlain);
}

CGSize UIBarButtonItemView::contentSize() const {
    if (!item_)
        return CGSizeZero;
    if (item_->systemItem() && UIBarDrawing::hasGlyph(*item_->systemItem()))
        return {UIBarDrawing::glyphSize, UIBarDrawing::glyphSize};
    if (item_->image())
        return item_->image()->size();
    if (item_->title())
        return sizeWithFont(*item_->title(), titleFont(isBordered()));
    return CGSizeZero;
}

CGFloat UIBarButtonItemView::preferredWidth() const {
    if (!item_)
        return 0;
    if (item_->width() > 0)
        return item_->width();
    CGFloat content = contentSize().width;
    if (isBordered())
        return std::max(minimumBorderedWidth, std::ceil(content + 2 * borderedPadding));
    return std::ceil(content + 2 * plainPadding);
}

void UIBarButtonItemView::drawRect(CGRect /*rect*/) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !item_)
        return;
    CGRect b = bounds();
    CGContextSaveGState(context);
    if (!isEnabled())
        CGContextSetAlpha(context, disabledAlpha);
    const bool bordered = isBordered();
    if (bordered) {
        CGRect body = CGRectMake(b.origin.x, b.origin.y + std::round((b.size.height - borderedHeight) / 2),
                                 b.size.width, borderedHeight);
        UIBarDrawing::drawButtonBody(context, body, item_->style() == UIBarButtonItemStyleDone,
                                     isHighlighted(), barStyle_, tintColor_);
    } else if (isHighlighted()) {
        // A plain item glows where the finger is.
        CGContextSetRGBFillColor(context, 1, 1, 1, 0.35);
        CGFloat d = std::min<CGFloat>(b.size.height - 4, 36);
        CGContextFillEllipseInRect(context, CGRectMake(b.origin.x + (b.size.width - d) / 2,
                                                       b.origin.y + (b.size.height - d) / 2, d, d));
    }

    CGSize content = contentSize();
    CGPoint center = {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    auto shadowed = [&](auto&& draw) {
        // Content is white with a dark shadow above it, as the phone's bars draw theirs.
        CGContextSetRGBFillColor(context, 0, 0, 0, 0.5);
        CGContextSetRGBStrokeColor(context, 0, 0, 0, 0.5);
        draw(CGPoint{center.x, center.y - 1});
        CGContextSetRGBFillColor(context, 1, 1, 1, 1);
        CGContextSetRGBStrokeColor(context, 1, 1, 1, 1);
        draw(center);
    };
    if (item_->systemItem() && UIBarDrawing::hasGlyph(*item_->systemItem())) {
        auto systemItem = *item_->systemItem();
        shadowed([&](CGPoint c) { UIBarDrawing::drawGlyph(context, systemItem, c); });
    } else if (item_->image()) {
        item_->image()->drawInRect(CGRectMake(std::round(center.x - content.width / 2),
                                              std::round(center.y - content.height / 2), content.width,
                                              content.height));
    } else if (item_->title()) {
        auto font = titleFont(bordered);
        const std::string& title = *item_->title();
        CGFloat width = std::min(content.width, b.size.width - 4);
        shadowed([&](CGPoint c) {
            drawAtPoint(title, CGPoint{c.x - width / 2, std::round(c.y - content.height / 2)}, width, font,
                        UILineBreakModeTailTruncation);
        });
    }
    CGContextRestoreGState(context);
}
