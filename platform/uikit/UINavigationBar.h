#pragma once

#include "platform/uikit/UIBarDrawing.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <vector>

class UIBarButtonItem;
class UIBarButtonItemView;
class UIColor;
class UINavigationItem;

// The bar at the top of a screen, 44 points high: it shows its top navigation item, the title
// centred in bold between the item's left and right buttons (each edgeMargin in from its end,
// drawn with a rounded body). The bar keeps a stack of items; only the top one shows (there is
// no back button).
class UINavigationBar : public UIView {
public:
    static constexpr CGFloat edgeMargin = 5;
    static constexpr CGFloat titleFontSize = 20;

    explicit UINavigationBar(CGRect frame = CGRectZero);
    std::string className() const override { return "UINavigationBar"; }

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    // Null items are left out.
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool animated = false);
    void pushNavigationItem(const std::shared_ptr<UINavigationItem>& item, bool animated = false);
    // The item taken off, none when the stack was empty.
    std::shared_ptr<UINavigationItem> popNavigationItemAnimated(bool animated = false);
    std::shared_ptr<UINavigationItem> topItem() const;
    std::shared_ptr<UINavigationItem> backItem() const;

    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    // None: the style's colour.
    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::shared_ptr<UIColor> color);

    // Where the top item's left and right buttons stand, in the bar's bounds; none without one.
    std::optional<CGRect> leftItemFrame() const;
    std::optional<CGRect> rightItemFrame() const;
    // The room the title is drawn in.
    CGRect titleFrame() const;

    // For UINavigationItem: one of the items changed.
    void navigationItemChanged(const UINavigationItem& item);

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    CGSize sizeThatFits(CGSize size) const override;

private:
    void showTopItem();
    std::shared_ptr<UIBarButtonItemView> makeView(const std::shared_ptr<UIBarButtonItem>& item);

    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::shared_ptr<UIBarButtonItemView> leftView_;
    std::shared_ptr<UIBarButtonItemView> rightView_;
    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::shared_ptr<UIColor> tintColor_;
};
