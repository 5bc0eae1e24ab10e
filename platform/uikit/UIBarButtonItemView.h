#pragma once

#include "platform/uikit/UIBarDrawing.h"
#include "platform/uikit/UIControl.h"

#include <memory>

class UIBarButtonItem;

// The view a bar makes for one of its items: it draws the item (its glyph, image or title, in a
// rounded body when bordered) in the bar's look, and a tap on it sends the item's action. Made
// and placed by UIToolbar and UINavigationBar.
class UIBarButtonItemView : public UIControl {
public:
    static constexpr CGFloat borderedHeight = 30;

    // `alwaysBordered`: the navigation bar shows every button with a body, plain ones too.
    UIBarButtonItemView(std::shared_ptr<UIBarButtonItem> item, bool alwaysBordered);
    std::string className() const override { return "UIBarButtonItemView"; }

    const std::shared_ptr<UIBarButtonItem>& item() const { return item_; }
    void setBarLook(UIBarStyle style, std::shared_ptr<UIColor> tintColor);

    // The width the item takes in a bar (its own width when it has one).
    CGFloat preferredWidth() const;
    // Follows the item's enabled state.
    void refresh();

    void drawRect(CGRect rect) override;

private:
    bool isBordered() const;
    CGSize contentSize() const;

    std::shared_ptr<UIBarButtonItem> item_;
    bool alwaysBordered_;
    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::shared_ptr<UIColor> tintColor_;
};
