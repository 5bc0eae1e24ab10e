#include "UIAlertView.h"

#include "CGGeometry.h"
#include "UIDrawing.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat sideMargin = 12;
constexpr CGFloat topMargin = 18;
constexpr CGFloat bottomMargin = 14;
constexpr CGFloat textGap = 8;
constexpr CGFloat textToButtons = 16;
constexpr CGFloat buttonGap = 8;
constexpr CGFloat cornerRadius = 10;
// However long the texts, the panel stays on the screen.
constexpr CGFloat maximumTitleHeight = 120;
constexpr CGFloat maximumMessageHeight = 200;

} // namespace

UIAlertView::UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                         std::weak_ptr<UIAlertViewDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : UIButtonPanel(CGRectMake(0, 0, panelWidth, 0), "UIAlertView", presentDuration, dismissDuration),
      delegate_(std::move(delegate)),
      titleLabel_(makeTextLabel(UIFont::boldSystemFontOfSize(18), UIColor::whiteColor())),
      messageLabel_(makeTextLabel(UIFont::systemFontOfSize(16), UIColor::whiteColor())) {
    setOpaque(false);
    addSubview(titleLabel_);
    addSubview(messageLabel_);
    setTitle(std::move(title));
    setMessage(std::move(message));
    if (cancelButtonTitle)
        setCancelButtonIndex(addButtonWithTitle(*cancelButtonTitle));
    for (const auto& other : otherButtonTitles)
        addButtonWithTitle(other);
}

void UIAlertView::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    titleLabel_->setText(title_.value_or(""));
    setNeedsLayout();
}

void UIAlertView::setMessage(std::optional<std::string> message) {
    message_ = std::move(message);
    messageLabel_->setText(message_.value_or(""));
    setNeedsLayout();
}

std::vector<std::shared_ptr<UIAlertView>> UIAlertView::visibleAlerts() {
    return visiblePanels<UIAlertView>();
}

UIAlertButton::Look UIAlertView::lookOfButtonAtIndex(int index) const {
    return index == cancelButtonIndex() ? UIAlertButton::Look::AlertCancel
                                        : UIAlertButton::Look::AlertDefault;
}

void UIAlertView::fitFrameToContent() {
    CGRect frame = this->frame();
    frame.size.height = layoutContent(true);
    CGRect screen = UIScreen::mainScreen()->bounds();
    frame.origin.x = std::round((screen.size.width - frame.size.width) / 2);
    frame.origin.y = std::round((screen.size.height - frame.size.height) / 2);
    setFrame(frame);
}

// Places the texts and buttons for the panel's width; answers the panel's height.
CGFloat UIAlertView::layoutContent(bool apply) {
    const CGFloat width = panelWidth - 2 * sideMargin;
    CGFloat y = topMargin;
    CGFloat titleHeight = textHeight(*titleLabel_, width, maximumTitleHeight);
    CGFloat messageHeight = textHeight(*messageLabel_, width, maximumMessageHeight);
    if (apply) {
        titleLabel_->setHidden(titleHeight == 0);
        titleLabel_->setFrame(CGRectMake(sideMargin, y, width, titleHeight));
    }
    y += titleHeight;
    if (titleHeight > 0 && messageHeight > 0)
        y += textGap;
    if (apply) {
        messageLabel_->setHidden(messageHeight == 0);
        messageLabel_->setFrame(CGRectMake(sideMargin, y, width, messageHeight));
    }
    y += messageHeight;
    if (titleHeight > 0 || messageHeight > 0)
        y += textToButtons;

    const auto& buttons = this->buttons();
    if (buttons.size() == 2) {
        // Side by side, the cancel button (when there is one) on the left.
        CGFloat half = (width - buttonGap) / 2;
        std::size_t left = cancelButtonIndex() == 1 ? 1 : 0;
        if (apply) {
            buttons[left]->setFrame(CGRectMake(sideMargin, y, half, buttonHeight));
            buttons[1 - left]->setFrame(CGRectMake(sideMargin + half + buttonGap, y, half, buttonHeight));
        }
        y += buttonHeight;
    } else {
        // Stacked in index order, the cancel button at the bottom.
        std::vector<std::size_t> order;
        for (std::size_t index = 0; index < buttons.size(); ++index)
            if (static_cast<int>(index) != cancelButtonIndex())
                order.push_back(index);
        if (hasButtonAtIndex(cancelButtonIndex()))
            order.push_back(static_cast<std::size_t>(cancelButtonIndex()));
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i > 0)
                y += buttonGap;
            if (apply)
                buttons[order[i]]->setFrame(CGRectMake(sideMargin, y, width, buttonHeight));
            y += buttonHeight;
        }
    }
    return y + bottomMargin;
}

void UIAlertView::prepareWindow(UIWindow& window) {
    window.setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
}

void UIAlertView::willBecomeVisible(UIWindow& window) {
    window.setAlpha(0);
}

void UIAlertView::animatePresentation(UIWindow& window) {
    window.setAlpha(1);
}

void UIAlertView::animateDismissal(UIWindow& window) {
    window.setAlpha(0);
}

void UIAlertView::notifyDelegate(Event event, int buttonIndex) {
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    switch (event) {
    case Event::ClickedButton:
        delegate->alertViewClickedButtonAtIndex(*this, buttonIndex);
        break;
    case Event::WillPresent:
        delegate->willPresentAlertView(*this);
        break;
    case Event::DidPresent:
        delegate->didPresentAlertView(*this);
        break;
    case Event::WillDismiss:
        delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
        break;
    case Event::DidDismiss:
        delegate->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
        break;
    }
}

void UIAlertView::drawRect(CGRect /*rect*/) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGRect r = CGRectInset(bounds(), 1.5, 1.5);
    if (!(r.size.width > 0) || !(r.size.height > 0))
        return;
    CGContextSaveGState(context);
    CGContextBeginPath(context);
    UIDrawing::addRoundedRect(context, r, cornerRadius);
    CGContextClip(context);
    const CGFloat components[] = {0.16, 0.24, 0.46, 0.92, 0.03, 0.08, 0.24, 0.92};
    UIDrawing::drawVerticalGradient(context, r, components);
    // The glass: a bright arc over the top of the panel.
    CGContextSetRGBFillColor(context, 1, 1, 1, 0.16);
    CGContextFillEllipseInRect(context,
                               CGRectMake(r.origin.x - r.size.width * 0.25, r.origin.y - 60,
                                          r.size.width * 1.5, 60 + std::min<CGFloat>(r.size.height, 60)));
    CGContextRestoreGState(context);
    CGContextBeginPath(context);
    UIDrawing::addRoundedRect(context, r, cornerRadius);
    CGContextSetRGBStrokeColor(context, 1, 1, 1, 0.9);
    CGContextSetLineWidth(context, 2);
    CGContextStrokePath(context);
}
