#pragma once

#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class UIColor;
class UIFont;
class UILabel;
class UITableView;

enum UITableViewCellSelectionStyle {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2
};

// One row of a table: a line of text in a font on a white ground, with a thin separator at the
// bottom. While highlighted (a finger on it) or selected it shows the selection colour and its
// text turns white. A tap on it selects its row in its table.
class UITableViewCell : public UIView {
public:
    // initWithFrame:reuseIdentifier:
    explicit UITableViewCell(CGRect frame = CGRectZero,
                             std::optional<std::string> reuseIdentifier = std::nullopt);
    std::string className() const override { return "UITableViewCell"; }

    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }

    const std::string& text() const;
    void setText(std::string text);
    // Never none: setting none restores the default, the bold system font at 20 points.
    const std::shared_ptr<UIFont>& font() const;
    void setFont(std::shared_ptr<UIFont> font);
    // None draws black.
    const std::shared_ptr<UIColor>& textColor() const;
    void setTextColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UILabel>& textLabel() const { return label_; }

    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle style);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted, bool animated = false);

    // Called before the table hands the cell out again: clears highlight and selection.
    virtual void prepareForReuse();

    // The table the cell stands in; set by the table.
    std::shared_ptr<UITableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<UITableView> tableView) { tableView_ = std::move(tableView); }

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

private:
    bool showsSelection() const;
    void updateLook();
    bool touchInside(const UITouchSet& touches);

    std::optional<std::string> reuseIdentifier_;
    std::shared_ptr<UILabel> label_;
    std::weak_ptr<UITableView> tableView_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleBlue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
};
