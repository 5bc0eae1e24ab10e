#pragma once

#include "platform/uikit/UIBarDrawing.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <vector>

class UIBarButtonItem;
class UIBarButtonItemView;
class UIColor;

// A bar of buttons, normally 44 points high at the bottom of the screen. Items stand left to
// right, edgeMargin in from each end and itemSpacing apart; flexible spaces share the width
// left over equally (none when nothing is left) and fixed spaces take their width. Without a
// flexible space the items stand from the left.
class UIToolbar : public UIView {
public:
    static constexpr CGFloat edgeMargin = 6;
    static constexpr CGFloat itemSpacing = 8;

    explicit UIToolbar(CGRect frame = CGRectZero);
    std::string className() const override { return "UIToolbar"; }

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    // Null items are left out.
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);

    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    // None: the style's colour.
    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::shared_ptr<UIColor> color);

    // Where the item stands in the toolbar's bounds (spaces included); none for an item that is
    // not on the bar.
    std::optional<CGRect> frameForItem(const std::shared_ptr<UIBarButtonItem>& item);

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;

private:
    std::vector<CGRect> itemFrames() const;

    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
    std::vector<std::shared_ptr<UIBarButtonItemView>> itemViews_; // one per item, null for spaces
    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::shared_ptr<UIColor> tintColor_;
};
