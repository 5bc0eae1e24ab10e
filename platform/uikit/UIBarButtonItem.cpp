#include "UIBarButtonItem.h"

#include "UIBarButtonItemView.h"

#include <cmath>

namespace {

std::optional<std::string> wordOf(UIBarButtonSystemItem item) {
    switch (item) {
    case UIBarButtonSystemItemDone:
        return "Done";
    case UIBarButtonSystemItemCancel:
        return "Cancel";
    case UIBarButtonSystemItemEdit:
        return "Edit";
    case UIBarButtonSystemItemSave:
        return "Save";
    default:
        return std::nullopt;
    }
}

} // namespace

UIBarButtonItem::UIBarButtonItem(UIBarButtonSystemItem systemItem, const std::shared_ptr<NSObject>& target,
                                 Action action)
    : systemItem_(systemItem), title_(wordOf(systemItem)), target_(target), hasTarget_(target != nullptr),
      action_(std::move(action)) {
    if (systemItem == UIBarButtonSystemItemDone || systemItem == UIBarButtonSystemItemSave)
        style_ = UIBarButtonItemStyleDone;
    else if (title_)
        style_ = UIBarButtonItemStyleBordered;
}

UIBarButtonItem::UIBarButtonItem(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                 const std::shared_ptr<NSObject>& target, Action action)
    : image_(std::move(image)), style_(style), target_(target), hasTarget_(target != nullptr),
      action_(std::move(action)) {}

UIBarButtonItem::UIBarButtonItem(std::string title, UIBarButtonItemStyle style,
                                 const std::shared_ptr<NSObject>& target, Action action)
    : title_(std::move(title)), style_(style), target_(target), hasTarget_(target != nullptr),
      action_(std::move(action)) {}

bool UIBarButtonItem::isSpace() const {
    return systemItem_ == UIBarButtonSystemItemFlexibleSpace ||
           systemItem_ == UIBarButtonSystemItemFixedSpace;
}

void UIBarButtonItem::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    changed();
}

void UIBarButtonItem::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    changed();
}

void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
    style_ = style;
    changed();
}

void UIBarButtonItem::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    changed();
}

void UIBarButtonItem::setWidth(CGFloat width) {
    if (!std::isfinite(width) || width < 0)
        return;
    width_ = width;
    changed();
}

void UIBarButtonItem::setTarget(const std::shared_ptr<NSObject>& target) {
    target_ = target;
    hasTarget_ = target != nullptr;
}

void UIBarButtonItem::sendAction() {
    if (!enabled_ || !action_ || isSpace())
        return;
    auto target = target_.lock();
    if (hasTarget_ && !target)
        return;
    // The action may drop the last reference to this item (a bar rebuilding its items).
    auto self = weak_from_this().lock();
    auto action = action_;
    action(*this);
}

void UIBarButtonItem::changed() {
    if (auto view = std::dynamic_pointer_cast<UIBarButtonItemView>(view_.lock()))
        view->refresh();
}
