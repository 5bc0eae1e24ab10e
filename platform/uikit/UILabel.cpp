#include "UILabel.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

#include <cmath>
#include <limits>

namespace {

constexpr CGFloat defaultFontSize = 17;

} // namespace

UILabel::UILabel(CGRect frame) : UIView(frame), font_(UIFont::systemFontOfSize(defaultFontSize)) {
    setUserInteractionEnabled(false);
    setBackgroundColor(UIColor::whiteColor());
    setOpaque(true);
}

void UILabel::changed() {
    setNeedsDisplay();
}

void UILabel::setText(std::string text) {
    if (text == text_)
        return;
    text_ = std::move(text);
    changed();
}

void UILabel::setFont(std::shared_ptr<UIFont> font) {
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(defaultFontSize);
    changed();
}

void UILabel::setTextColor(std::shared_ptr<UIColor> color) {
    textColor_ = std::move(color);
    changed();
}

void UILabel::setHighlightedTextColor(std::shared_ptr<UIColor> color) {
    highlightedTextColor_ = std::move(color);
    changed();
}

void UILabel::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    changed();
}

void UILabel::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    changed();
}

void UILabel::setShadowColor(std::shared_ptr<UIColor> color) {
    shadowColor_ = std::move(color);
    changed();
}

void UILabel::setShadowOffset(CGSize offset) {
    if (!std::isfinite(offset.width) || !std::isfinite(offset.height))
        return;
    shadowOffset_ = offset;
    changed();
}

void UILabel::setTextAlignment(UITextAlignment alignment) {
    textAlignment_ = alignment;
    changed();
}

void UILabel::setLineBreakMode(UILineBreakMode mode) {
    lineBreakMode_ = mode;
    changed();
}

void UILabel::setNumberOfLines(int lines) {
    numberOfLines_ = lines < 0 ? 0 : lines;
    changed();
}

void UILabel::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSizeToFitWidth_ = adjusts;
    changed();
}

void UILabel::setMinimumFontSize(CGFloat size) {
    minimumFontSize_ = std::isfinite(size) && size > 0 ? std::min(size, UIFont::kMaxPointSize) : 0;
    changed();
}

std::shared_ptr<UIFont> UILabel::fontForWidth(CGFloat width) const {
    if (!adjustsFontSizeToFitWidth_ || numberOfLines_ != 1 || text_.empty())
        return font_;
    CGFloat actual = font_->pointSize();
    sizeWithFont(text_, font_, minimumFontSize_, &actual, width, lineBreakMode_);
    if (!(actual < font_->pointSize()))
        return font_;
    return font_->fontWithSize(actual);
}

CGSize UILabel::textSize(const std::shared_ptr<UIFont>& font, CGSize limit, int numberOfLines) const {
    if (text_.empty())
        return CGSizeZero;
    if (numberOfLines == 1)
        return sizeWithFont(text_, font, limit.width, lineBreakMode_);
    CGFloat height = limit.height;
    if (numberOfLines > 0)
        height = std::min(height, numberOfLines * font->lineHeight());
    return sizeWithFont(text_, font, CGSizeMake(limit.width, height), lineBreakMode_);
}

CGRect UILabel::textRectForBounds(CGRect bounds, int numberOfLines) const {
    auto font = fontForWidth(bounds.size.width);
    CGSize size = textSize(font, bounds.size, numberOfLines);
    size.width = std::min(size.width, bounds.size.width);
    size.height = std::min(size.height, bounds.size.height);
    return CGRectMake(bounds.origin.x, bounds.origin.y, size.width, size.height);
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    constexpr CGFloat unlimited = 1e6;
    CGSize limit = {size.width > 0 ? size.width : unlimited, size.height > 0 ? size.height : unlimited};
    if (numberOfLines_ == 1)
        limit.width = unlimited;
    return textSize(font_, limit, numberOfLines_);
}

void UILabel::drawRect(CGRect /*rect*/) {
    CGRect b = bounds();
    CGRect textRect = textRectForBounds(b, numberOfLines_);
    // Vertically centred; the alignment places the lines within the full width.
    drawTextInRect(CGRectMake(b.origin.x, b.origin.y + (b.size.height - textRect.size.height) / 2,
                              b.size.width, textRect.size.height));
}

void UILabel::drawTextInRect(CGRect rect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || text_.empty())
        return;
    auto font = fontForWidth(rect.size.width);
    auto drawText = [&](CGPoint offset, const std::shared_ptr<UIColor>& color) {
        if (color)
            color->setFill();
        else
            CGContextSetRGBFillColor(context, 0, 0, 0, 1);
        CGRect r =
            CGRectMake(rect.origin.x + offset.x, rect.origin.y + offset.y, rect.size.width, rect.size.height);
        if (numberOfLines_ == 1) {
            CGSize size = sizeWithFont(text_, font, r.size.width, lineBreakMode_);
            CGFloat x = r.origin.x;
            if (textAlignment_ == UITextAlignmentCenter)
                x += (r.size.width - size.width) / 2;
            else if (textAlignment_ == UITextAlignmentRight)
                x += r.size.width - size.width;
            drawAtPoint(text_, CGPointMake(x, r.origin.y), r.size.width, font, lineBreakMode_);
        } else {
            drawInRect(text_, r, font, lineBreakMode_, textAlignment_);
        }
    };
    CGContextSaveGState(context);
    if (shadowColor_)
        drawText({shadowOffset_.width, shadowOffset_.height}, shadowColor_);
    std::shared_ptr<UIColor> color = textColor_;
    if (highlighted_ && highlightedTextColor_)
        color = highlightedTextColor_;
    if (!enabled_)
        color = UIColor::grayColor();
    drawText({0, 0}, color);
    CGContextRestoreGState(context);
}
