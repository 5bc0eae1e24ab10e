#pragma once

#include "platform/foundation/NSObject.h"

#include <memory>
#include <string>

class UIBarButtonItem;
class UINavigationBar;

// What a navigation bar shows for one level: a title and the buttons to its left and right.
// A change shows at once on the bar that holds the item.
class UINavigationItem : public NSObject {
public:
    // initWithTitle:
    explicit UINavigationItem(std::string title = "") : title_(std::move(title)) {}
    std::string className() const override { return "UINavigationItem"; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIBarButtonItem>& leftBarButtonItem() const { return leftBarButtonItem_; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const { return rightBarButtonItem_; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);

    // For UINavigationBar: the bar the item is on.
    void setNavigationBar(const std::shared_ptr<UINavigationBar>& bar) { navigationBar_ = bar; }
    std::shared_ptr<UINavigationBar> navigationBar() const { return navigationBar_.lock(); }

private:
    void changed();

    std::string title_;
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem_;
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem_;
    std::weak_ptr<UINavigationBar> navigationBar_;
};
