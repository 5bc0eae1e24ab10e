#include "UINavigationBar.h"

#include "UIBarButtonItem.h"
#include "UIBarButtonItemView.h"
#include "UINavigationItem.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat titleGap = 8;

} // namespace

UINavigationBar::UINavigationBar(CGRect frame) : UIView(frame) {
    setOpaque(false);
}

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool /*animated*/) {
    auto self = std::dynamic_pointer_cast<UINavigationBar>(weak_from_this().lock());
    for (const auto& item : items_)
        if (item->navigationBar().get() == this)
            item->setNavigationBar(nullptr);
    items_.clear();
    for (auto& item : items)
        if (item) {
            item->setNavigationBar(self);
            items_.push_back(std::move(item));
        }
    showTopItem();
}

void UINavigationBar::pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool /*animated*/) {
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end())
        return;
    item->setNavigationBar(std::dynamic_pointer_cast<UINavigationBar>(weak_from_this().lock()));
    items_.push_back(item);
    showTopItem();
}

std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItemAnimated(bool /*animated*/) {
    if (items_.empty())
        return nullptr;
    auto item = items_.back();
    items_.pop_back();
    if (item->navigationBar().get() == this)
        item->setNavigationBar(nullptr);
    showTopItem();
    return item;
}

std::shared_ptr<UINavigationItem> UINavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<UINavigationItem> UINavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void UINavigationBar::setBarStyle(UIBarStyle style) {
    barStyle_ = style;
    showTopItem();
}

void UINavigationBar::setTintColor(std::shared_ptr<UIColor> color) {
    tintColor_ = std::move(color);
    showTopItem();
}

void UINavigationBar::navigationItemChanged(const UINavigationItem& item) {
    if (topItem().get() == &item)
        showTopItem();
}

std::shared_ptr<UIBarButtonItemView> UINavigationBar::makeView(const std::shared_ptr<UIBarButtonItem>& item) {
    if (!item || item->isSpace())
        return nullptr;
    auto view = std::make_shared<UIBarButtonItemView>(item, true);
    view->setBarLook(barStyle_, tintColor_);
    item->setView(view);
    addSubview(view);
    return view;
}

void UINavigationBar::showTopItem() {
    for (auto* view : {&leftView_, &rightView_})
        if (*view) {
            (*view)->removeFromSuperview();
            view->reset();
        }
    if (auto top = topItem()) {
        leftView_ = makeView(top->leftBarButtonItem());
        rightView_ = makeView(top->rightBarButtonItem());
    }
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsDisplay();
}

std::optional<CGRect> UINavigationBar::leftItemFrame() const {
    if (!leftView_)
        return std::nullopt;
    CGRect b = bounds();
    return CGRectMake(b.origin.x + edgeMargin, b.origin.y, leftView_->preferredWidth(), b.size.height);
}

std::optional<CGRect> UINavigationBar::rightItemFrame() const {
    if (!rightView_)
        return std::nullopt;
    CGRect b = bounds();
    CGFloat width = rightView_->preferredWidth();
    return CGRectMake(b.origin.x + b.size.width - edgeMargin - width, b.origin.y, width, b.size.height);
}

CGRect UINavigationBar::titleFrame() const {
    CGRect b = bounds();
    CGFloat left = b.origin.x + edgeMargin, right = b.origin.x + b.size.width - edgeMargin;
    if (auto frame = leftItemFrame())
        left = frame->origin.x + frame->size.width + titleGap;
    if (auto frame = rightItemFrame())
        right = frame->origin.x - titleGap;
    // Centred on the bar when there is room, else in the room there is.
    CGFloat half = std::max<CGFloat>(
        0, std::min(b.origin.x + b.size.width / 2 - left, right - (b.origin.x + b.size.width / 2)));
    return CGRectMake(b.origin.x + b.size.width / 2 - half, b.origin.y, 2 * half, b.size.height);
}

void UINavigationBar::layoutSubviews() {
    if (leftView_)
        leftView_->setFrame(*leftItemFrame());
    if (rightView_)
        rightView_->setFrame(*rightItemFrame());
}

void UINavigationBar::drawRect(CGRect /*rect*/) {
    auto context = UIGraphicsGetCurrentContext();
    UIBarDrawing::drawBackground(context, bounds(), barStyle_, tintColor_);
    auto top = topItem();
    if (!context || !top || top->title().empty())
        return;
    auto font = UIFont::boldSystemFontOfSize(titleFontSize);
    CGRect room = titleFrame();
    CGSize size = sizeWithFont(top->title(), font, room.size.width, UILineBreakModeTailTruncation);
    CGPoint at = {room.origin.x + (room.size.width - size.width) / 2,
                  std::round(room.origin.y + (room.size.height - size.height) / 2)};
    CGContextSetRGBFillColor(context, 0, 0, 0, 0.5);
    drawAtPoint(top->title(), {at.x, at.y - 1}, room.size.width, font, UILineBreakModeTailTruncation);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    drawAtPoint(top->title(), at, room.size.width, font, UILineBreakModeTailTruncation);
}

CGSize UINavigationBar::sizeThatFits(CGSize size) const {
    return {size.width, 44};
}
