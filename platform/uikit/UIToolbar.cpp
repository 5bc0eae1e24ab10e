#include "UIToolbar.h"

#include "UIBarButtonItem.h"
#include "UIBarButtonItemView.h"
#include "platform/graphics/UIGraphics.h"

#include <algorithm>
#include <cmath>

UIToolbar::UIToolbar(CGRect frame) : UIView(frame) {
    setOpaque(false);
}

void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool /*animated*/) {
    for (const auto& view : itemViews_)
        if (view)
            view->removeFromSuperview();
    itemViews_.clear();
    items_.clear();
    for (auto& item : items) {
        if (!item)
            continue;
        std::shared_ptr<UIBarButtonItemView> view;
        if (!item->isSpace()) {
            view = std::make_shared<UIBarButtonItemView>(item, false);
            view->setBarLook(barStyle_, tintColor_);
            item->setView(view);
            addSubview(view);
        }
        itemViews_.push_back(view);
        items_.push_back(std::move(item));
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void UIToolbar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    for (const auto& view : itemViews_)
        if (view)
            view->setBarLook(barStyle_, tintColor_);
    setNeedsDisplay();
}

void UIToolbar::setTintColor(std::shared_ptr<UIColor> color) {
    tintColor_ = std::move(color);
    for (const auto& view : itemViews_)
        if (view)
            view->setBarLook(barStyle_, tintColor_);
    setNeedsDisplay();
}

std::vector<CGRect> UIToolbar::itemFrames() const {
    const CGRect b = bounds();
    std::vector<CGFloat> widths(items_.size(), 0);
    std::size_t flexibleCount = 0;
    CGFloat used = 2 * edgeMargin;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        if (item->systemItem() == UIBarButtonSystemItemFlexibleSpace)
            ++flexibleCount;
        else
            widths[i] = item->isSpace() ? item->width() : itemViews_[i]->preferredWidth();
        used += widths[i];
        // Buttons next to each other keep apart; a space is the distance itself.
        if (i > 0 && !item->isSpace() && !items_[i - 1]->isSpace())
            used += itemSpacing;
    }
    if (flexibleCount > 0) {
        CGFloat share = std::max<CGFloat>(0, (b.size.width - used) / static_cast<CGFloat>(flexibleCount));
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i]->systemItem() == UIBarButtonSystemItemFlexibleSpace)
                widths[i] = share;
    }
    std::vector<CGRect> frames;
    CGFloat x = b.origin.x + edgeMargin;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0 && !items_[i]->isSpace() && !items_[i - 1]->isSpace())
            x += itemSpacing;
        CGFloat left = std::round(x);
        x += widths[i];
        frames.push_back(CGRectMake(left, b.origin.y, std::round(x) - left, b.size.height));
    }
    return frames;
}

std::optional<CGRect> UIToolbar::frameForItem(const std::shared_ptr<UIBarButtonItem>& item) {
    auto found = std::find(items_.begin(), items_.end(), item);
    if (!item || found == items_.end())
        return std::nullopt;
    return itemFrames()[static_cast<std::size_t>(found - items_.begin())];
}

void UIToolbar::layoutSubviews() {
    auto frames = itemFrames();
    for (std::size_t i = 0; i < itemViews_.size(); ++i)
        if (itemViews_[i])
            itemViews_[i]->setFrame(frames[i]);
}

void UIToolbar::drawRect(CGRect /*rect*/) {
    UIBarDrawing::drawBackground(UIGraphicsGetCurrentContext(), bounds(), barStyle_, tintColor_);
}

CGSize UIToolbar::sizeThatFits(CGSize size) const {
    return {size.width, 44};
}
