/*
 * Draws a table row: a label inset from the edges, a plain white background or a banded selection
 * colour, and a 1-point separator at the bottom. The selected and highlighted flags are combined
 * in showsSelection, which drives both the label's highlighted colour and the background. A touch
 * highlights the cell while the finger stays inside. Lifting inside calls the table's
 * cellWasTapped, and the table then selects the cell through setSelected. The table calls
 * prepareForReuse when it hands the cell out again.
 */
#include "UITableViewCell.h"

#include "CGGeometry.h"
#include "UILabel.h"
#include "UITableView.h"
#include "UITouch.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

#include <cmath>

namespace {

constexpr CGFloat kTextInset = 10;

std::shared_ptr<UIFont> defaultFont() {
    return UIFont::boldSystemFontOfSize(20);
}

} // namespace

UITableViewCell::UITableViewCell(CGRect frame, std::optional<std::string> reuseIdentifier)
    : UIView(frame), reuseIdentifier_(std::move(reuseIdentifier)),
      label_(std::make_shared<UILabel>(CGRectZero)) {
    setOpaque(true);
    label_->setFont(defaultFont());
    label_->setHighlightedTextColor(UIColor::whiteColor());
    label_->setShadowOffset({0, 0});
    addSubview(label_);
    // Laying out here gives the label its frame at once, before any layout pass.
    layoutSubviews();
}

const std::string& UITableViewCell::text() const {
    return label_->text();
}

void UITableViewCell::setText(std::string text) {
    label_->setText(std::move(text));
}

const std::shared_ptr<UIFont>& UITableViewCell::font() const {
    return label_->font();
}

void UITableViewCell::setFont(std::shared_ptr<UIFont> font) {
    // A null font puts back the default bold 20-point font.
    label_->setFont(font ? std::move(font) : defaultFont());
}

const std::shared_ptr<UIColor>& UITableViewCell::textColor() const {
    return label_->textColor();
}

void UITableViewCell::setTextColor(std::shared_ptr<UIColor> color) {
    label_->setTextColor(std::move(color));
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    updateLook();
}

void UITableViewCell::setSelected(bool selected, bool /*animated*/) {
    // Unchanged values return early, so repeated calls cause no redraw.
    if (selected == selected_)
        return;
    selected_ = selected;
    updateLook();
}

void UITableViewCell::setHighlighted(bool highlighted, bool /*animated*/) {
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    updateLook();
}

bool UITableViewCell::showsSelection() const {
    // Style None hides both selection and highlight.
    return selectionStyle_ != UITableViewCellSelectionStyleNone && (selected_ || highlighted_);
}

void UITableViewCell::updateLook() {
    label_->setHighlighted(showsSelection());
    setNeedsDisplay();
}

void UITableViewCell::prepareForReuse() {
    tracking_ = false;
    setHighlighted(false);
    setSelected(false);
}

void UITableViewCell::layoutSubviews() {
    const CGRect b = bounds();
    // For a 320 × 44 cell the label is at (10, 0), 300 × 43. The point left at the bottom keeps
    // the separator clear.
    label_->setFrame(CGRectMake(b.origin.x + kTextInset, b.origin.y,
                                std::max<CGFloat>(0, b.size.width - 2 * kTextInset),
                                std::max<CGFloat>(0, b.size.height - 1)));
}

void UITableViewCell::drawRect(CGRect) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    const CGRect b = bounds();
    if (showsSelection()) {
        // The selection colour, lighter at the top.
        const bool blue = selectionStyle_ == UITableViewCellSelectionStyleBlue;
        const int bands = 8;
        // f runs from 0 at the top band to 1 at the bottom. Blue goes from green 0.55 and blue
        // 0.96 down to 0.35 and 0.86, and grey from 0.6 down to 0.45. Flooring both edges makes
        // the bands meet without gaps: at 44 points, band 0 covers 0 to 5 and band 1 covers 5 to
        // 11.
        for (int i = 0; i < bands; ++i) {
            double f = static_cast<double>(i) / (bands - 1);
            if (blue)
                CGContextSetRGBFillColor(c, 0.02 + 0.0 * f, 0.55 - 0.2 * f, 0.96 - 0.1 * f, 1);
            else
                CGContextSetRGBFillColor(c, 0.6 - 0.15 * f, 0.6 - 0.15 * f, 0.6 - 0.15 * f, 1);
            CGFloat y0 = std::floor(b.size.height * i / bands),
                    y1 = std::floor(b.size.height * (i + 1) / bands);
            CGContextFillRect(c, CGRectMake(b.origin.x, b.origin.y + y0, b.size.width, y1 - y0));
        }
    } else {
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        CGContextFillRect(c, b);
    }
    CGContextSetRGBFillColor(c, 0.88, 0.88, 0.88, 1);
    // The separator is drawn last, over either background.
    CGContextFillRect(c, CGRectMake(b.origin.x, b.origin.y + b.size.height - 1, b.size.width, 1));
}

bool UITableViewCell::touchInside(const UITouchSet& touches) {
    auto touch = touches.anyObject();
    // With no touch the cell counts the finger as outside.
    if (!touch)
        return false;
    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    return CGRectContainsPoint(bounds(), touch->locationInView(self));
}

void UITableViewCell::touchesBegan(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
    tracking_ = true;
    // Any touch start highlights, wherever it lands in the cell.
    setHighlighted(true);
}

void UITableViewCell::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    if (tracking_)
        setHighlighted(touchInside(touches));
}

void UITableViewCell::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    if (!tracking_)
        return;
    tracking_ = false;
    bool inside = touchInside(touches);
    // The highlight goes off whether or not the lift is inside; only a lift inside reaches the
    // table.
    setHighlighted(false);
    if (!inside)
        return;
    // Kept alive because the table's delegate may reload and let go of the cell.
    auto self = shared_from_this(); // the table's delegate may reload and let go of the cell
    if (auto table = tableView())
        table->cellWasTapped(*this);
}

void UITableViewCell::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) {
    tracking_ = false;
    setHighlighted(false);
}
