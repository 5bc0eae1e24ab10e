#include "UIButton.h"

#include "UIDrawing.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

#include <algorithm>

namespace {

constexpr CGFloat titleFontSize = 15;
constexpr CGFloat roundedRectRadius = 9;

} // namespace

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
    return std::make_shared<UIButton>(CGRectZero, type);
}

UIButton::UIButton(CGRect frame, UIButtonType type)
    : UIControl(frame), type_(type), backgroundView_(std::make_shared<UIImageView>()),
      imageView_(std::make_shared<UIImageView>()), titleLabel_(std::make_shared<UILabel>()) {
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setOpaque(false);
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(titleFontSize));
    titleLabel_->setTextAlignment(UITextAlignmentCenter);
    titleLabel_->setLineBreakMode(UILineBreakModeMiddleTruncation);
    backgroundView_->setHidden(true);
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (type == UIButtonTypeRoundedRect) {
        setTitleColor(UIColor::colorWithRed(0.196, 0.310, 0.522, 1), UIControlStateNormal);
        setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    } else {
        setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    }
    refresh();
}

template <typename T> T UIButton::lookFor(unsigned state, T StateLook::*field) const {
    if (auto it = looks_.find(state); it != looks_.end() && it->second.*field)
        return it->second.*field;
    // A combined state falls back on its parts before the normal state.
    for (unsigned part : {unsigned(UIControlStateDisabled), unsigned(UIControlStateHighlighted),
                          unsigned(UIControlStateSelected)})
        if ((state & part) && state != part)
            if (auto it = looks_.find(part); it != looks_.end() && it->second.*field)
                return it->second.*field;
    if (auto it = looks_.find(UIControlStateNormal); it != looks_.end())
        return it->second.*field;
    return T{};
}

void UIButton::setTitle(std::optional<std::string> title, unsigned state) {
    looks_[state].title = std::move(title);
    refresh();
}

std::optional<std::string> UIButton::titleForState(unsigned state) const {
    return lookFor(state, &StateLook::title);
}

void UIButton::setTitleColor(std::shared_ptr<UIColor> color, unsigned state) {
    looks_[state].titleColor = std::move(color);
    refresh();
}

std::shared_ptr<UIColor> UIButton::titleColorForState(unsigned state) const {
    return lookFor(state, &StateLook::titleColor);
}

void UIButton::setTitleShadowColor(std::shared_ptr<UIColor> color, unsigned state) {
    looks_[state].titleShadowColor = std::move(color);
    refresh();
}

std::shared_ptr<UIColor> UIButton::titleShadowColorForState(unsigned state) const {
    return lookFor(state, &StateLook::titleShadowColor);
}

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state) {
    looks_[state].image = std::move(image);
    refresh();
}

std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const {
    return lookFor(state, &StateLook::image);
}

void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state) {
    looks_[state].backgroundImage = std::move(image);
    refresh();
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned state) const {
    return lookFor(state, &StateLook::backgroundImage);
}

std::shared_ptr<UIFont> UIButton::font() const {
    return titleLabel_->font();
}

void UIButton::setFont(std::shared_ptr<UIFont> font) {
    titleLabel_->setFont(std::move(font));
    setNeedsLayout();
}

void UIButton::stateDidChange() {
    refresh();
    if (type_ == UIButtonTypeRoundedRect)
        setNeedsDisplay();
}

void UIButton::refresh() {
    const unsigned s = state();
    auto title = titleForState(s);
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setHidden(!title || title->empty());
    titleLabel_->setTextColor(titleColorForState(s));
    titleLabel_->setShadowColor(titleShadowColorForState(s));
    imageView_->setImage(imageForState(s));
    auto background = backgroundImageForState(s);
    backgroundView_->setImage(background);
    backgroundView_->setHidden(!background);
    setNeedsLayout();
}

void UIButton::layoutSubviews() {
    CGRect b = bounds();
    backgroundView_->setFrame(b);
    CGSize imageSize = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
    CGSize titleSize = titleLabel_->isHidden() ? CGSizeZero : titleLabel_->sizeThatFits(b.size);
    imageSize.width = std::min(imageSize.width, b.size.width);
    titleSize.width = std::min(titleSize.width, b.size.width - imageSize.width);

    CGFloat total = imageSize.width + titleSize.width;
    CGFloat x = b.origin.x;
    switch (contentHorizontalAlignment()) {
    case UIControlContentHorizontalAlignmentCenter:
        x += (b.size.width - total) / 2;
        break;
    case UIControlContentHorizontalAlignmentRight:
        x += b.size.width - total;
        break;
    case UIControlContentHorizontalAlignmentFill:
        titleSize.width = b.size.width - imageSize.width;
        break;
    case UIControlContentHorizontalAlignmentLeft:
        break;
    }
    auto verticalOrigin = [&](CGFloat& height) {
        switch (contentVerticalAlignment()) {
        case UIControlContentVerticalAlignmentTop:
            return b.origin.y;
        case UIControlContentVerticalAlignmentBottom:
            return b.origin.y + b.size.height - height;
        case UIControlContentVerticalAlignmentFill:
            height = b.size.height;
            return b.origin.y;
        case UIControlContentVerticalAlignmentCenter:
            break;
        }
        return b.origin.y + (b.size.height - height) / 2;
    };
    CGFloat imageY = verticalOrigin(imageSize.height);
    CGFloat titleY = verticalOrigin(titleSize.height);
    imageView_->setFrame(CGRectMake(x, imageY, imageSize.width, imageSize.height));
    titleLabel_->setFrame(CGRectMake(x + imageSize.width, titleY, titleSize.width, titleSize.height));
}

CGSize UIButton::sizeThatFits(CGSize size) const {
    CGSize imageSize = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
    CGSize titleSize = titleLabel_->isHidden() ? CGSizeZero : titleLabel_->sizeThatFits(size);
    CGSize fit = {imageSize.width + titleSize.width, std::max(imageSize.height, titleSize.height)};
    if (auto background = backgroundImageForState(state())) {
        fit.width = std::max(fit.width, background->size().width);
        fit.height = std::max(fit.height, background->size().height);
    }
    return fit;
}

void UIButton::drawRect(CGRect rect) {
    auto context = UIGraphicsGetCurrentContext();
    if (type_ != UIButtonTypeRoundedRect || !context) {
        UIView::drawRect(rect);
        return;
    }
    CGRect r = bounds();
    r.origin.x += 0.5;
    r.origin.y += 0.5;
    r.size.width -= 1;
    r.size.height -= 1;
    if (!(r.size.width > 0) || !(r.size.height > 0))
        return;
    CGContextBeginPath(context);
    UIDrawing::addRoundedRect(context, r, roundedRectRadius);
    if (isHighlighted())
        CGContextSetRGBFillColor(context, 0.02, 0.45, 0.96, 1);
    else
        CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    CGContextSetRGBStrokeColor(context, 0.6, 0.6, 0.6, 1);
    CGContextSetLineWidth(context, 1);
    CGContextDrawPath(context, kCGPathFillStroke);
}
