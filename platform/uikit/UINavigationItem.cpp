#include "UINavigationItem.h"

#include "UINavigationBar.h"

void UINavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool /*animated*/) {
    leftBarButtonItem_ = std::move(item);
    changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool /*animated*/) {
    rightBarButtonItem_ = std::move(item);
    changed();
}

void UINavigationItem::changed() {
    if (auto bar = navigationBar_.lock())
        bar->navigationItemChanged(*this);
}
