#include "UIAlertView.h"

#include "CGGeometry.h"
#include "UIAlertButton.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/NSStringDrawing.h"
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

std::shared_ptr<UILabel> makeLabel(const std::shared_ptr<UIFont>& font) {
    auto label = std::make_shared<UILabel>();
    label->setFont(font);
    label->setTextColor(UIColor::whiteColor());
    label->setShadowColor(UIColor::colorWithWhite(0, 0.6));
    label->setShadowOffset({0, -1});
    label->setTextAlignment(UITextAlignmentCenter);
    label->setLineBreakMode(UILineBreakModeWordWrap);
    label->setNumberOfLines(0);
    label->setBackgroundColor(nullptr);
    label->setOpaque(false);
    return label;
}

CGFloat textHeight(const std::shared_ptr<UILabel>& label, CGFloat width, CGFloat limit) {
    if (label->text().empty())
        return 0;
    return std::min(limit, sizeWithFont(label->text(), label->font(), CGSize{width, limit}).height);
}

} // namespace

UIAlertView::UIAlertView(std::optional<std::string> title, std::optional<std::string> message,
                         std::weak_ptr<UIAlertViewDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : UIView(CGRectMake(0, 0, panelWidth, 0)), delegate_(std::move(delegate)),
      titleLabel_(makeLabel(UIFont::boldSystemFontOfSize(18))),
      messageLabel_(makeLabel(UIFont::systemFontOfSize(16))) {
    setOpaque(false);
    addSubview(titleLabel_);
    addSubview(messageLabel_);
    setTitle(std::move(title));
    setMessage(std::move(message));
    if (cancelButtonTitle) {
        buttonTitles_.push_back(*cancelButtonTitle);
        cancelButtonIndex_ = 0;
    }
    for (const auto& other : otherButtonTitles)
        buttonTitles_.push_back(other);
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

int UIAlertView::addButtonWithTitle(std::string title) {
    buttonTitles_.push_back(std::move(title));
    if (visible_)
        rebuildButtons();
    return numberOfButtons() - 1;
}

std::optional<std::string> UIAlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return buttonTitles_[static_cast<std::size_t>(index)];
}

void UIAlertView::setCancelButtonIndex(int index) {
    cancelButtonIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (visible_)
        rebuildButtons();
}

std::vector<std::shared_ptr<UIAlertView>> UIAlertView::visibleAlerts() {
    std::vector<std::shared_ptr<UIAlertView>> alerts;
    for (const auto& window : UIApplication::sharedApplication()->presentedWindows())
        for (const auto& view : window->subviews())
            if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view); alert && alert->isVisible())
                alerts.push_back(alert);
    return alerts;
}

void UIAlertView::rebuildButtons() {
    for (const auto& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    std::weak_ptr<UIAlertView> weakSelf = sharedAs<UIAlertView>();
    for (int index = 0; index < numberOfButtons(); ++index) {
        auto look = index == cancelButtonIndex_ ? UIAlertButton::Look::AlertCancel
                                                : UIAlertButton::Look::AlertDefault;
        auto button = std::make_shared<UIAlertButton>(look, buttonTitles_[static_cast<std::size_t>(index)]);
        button->addTarget(
            nullptr,
            [weakSelf, index](UIControl&, const std::shared_ptr<UIEvent>&) {
                if (auto self = weakSelf.lock())
                    self->buttonTapped(index);
            },
            UIControlEventTouchUpInside);
        addSubview(button);
        buttons_.push_back(button);
    }
    CGRect frame = this->frame();
    frame.size.height = layoutContent(true);
    CGRect screen = UIScreen::mainScreen()->bounds();
    frame.origin.x = std::round((screen.size.width - frame.size.width) / 2);
    frame.origin.y = std::round((screen.size.height - frame.size.height) / 2);
    setFrame(frame);
    setNeedsDisplay();
}

// Places the texts and buttons for the panel's width; answers the panel's height.
CGFloat UIAlertView::layoutContent(bool apply) {
    const CGFloat width = panelWidth - 2 * sideMargin;
    CGFloat y = topMargin;
    CGFloat titleHeight = textHeight(titleLabel_, width, maximumTitleHeight);
    CGFloat messageHeight = textHeight(messageLabel_, width, maximumMessageHeight);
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

    if (buttons_.size() == 2) {
        // Side by side, the cancel button (when there is one) on the left.
        CGFloat half = (width - buttonGap) / 2;
        std::size_t left = cancelButtonIndex_ == 1 ? 1 : 0;
        if (apply) {
            buttons_[left]->setFrame(CGRectMake(sideMargin, y, half, buttonHeight));
            buttons_[1 - left]->setFrame(CGRectMake(sideMargin + half + buttonGap, y, half, buttonHeight));
        }
        y += buttonHeight;
    } else {
        // Stacked in index order, the cancel button at the bottom.
        std::vector<std::size_t> order;
        for (std::size_t index = 0; index < buttons_.size(); ++index)
            if (static_cast<int>(index) != cancelButtonIndex_)
                order.push_back(index);
        if (cancelButtonIndex_ >= 0 && static_cast<std::size_t>(cancelButtonIndex_) < buttons_.size())
            order.push_back(static_cast<std::size_t>(cancelButtonIndex_));
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i > 0)
                y += buttonGap;
            if (apply)
                buttons_[order[i]]->setFrame(CGRectMake(sideMargin, y, width, buttonHeight));
            y += buttonHeight;
        }
    }
    return y + bottomMargin;
}

void UIAlertView::layoutSubviews() {
    layoutContent(true);
}

void UIAlertView::show() {
    auto self = std::dynamic_pointer_cast<UIAlertView>(weak_from_this().lock());
    if (!self || visible_)
        return;
    if (dismissing_)
        finishDismissal(cancelButtonIndex_);

    auto application = UIApplication::sharedApplication();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setWindowLevel(UIWindowLevelAlert);
    window->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
    window->setOpaque(false);
    rebuildButtons();
    window->addSubview(self);
    previousKeyWindow_ = application->keyWindow();
    alertWindow_ = window;
    application->holdPresentedWindow(window);
    visible_ = true;

    if (auto delegate = delegate_.lock())
        delegate->willPresentAlertView(*this);
    if (!visible_)
        return;
    window->setAlpha(0);
    window->makeKeyAndVisible();
    UIView::beginAnimations("UIAlertViewPresent");
    UIView::setAnimationDuration(presentDuration);
    UIView::setAnimationDelegate(self);
    std::weak_ptr<UIAlertView> weakSelf = self;
    UIView::setAnimationDidStopSelector([weakSelf](const auto&, bool, const auto&) {
        auto alert = weakSelf.lock();
        if (!alert || !alert->visible_)
            return;
        if (auto delegate = alert->delegate_.lock())
            delegate->didPresentAlertView(*alert);
    });
    window->setAlpha(1);
    UIView::commitAnimations();
}

void UIAlertView::buttonTapped(int index) {
    if (!visible_)
        return;
    auto self = sharedAs<UIAlertView>();
    RunLoop::main().keepAlive(self);
    if (auto delegate = delegate_.lock())
        delegate->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void UIAlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
    if (!visible_)
        return;
    auto self = sharedAs<UIAlertView>();
    RunLoop::main().keepAlive(self);
    visible_ = false;
    dismissing_ = true;
    if (auto delegate = delegate_.lock())
        delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
    auto window = alertWindow_.lock();
    if (!dismissing_)
        return;
    if (!animated || !window) {
        finishDismissal(buttonIndex);
        return;
    }
    UIView::beginAnimations("UIAlertViewDismiss");
    UIView::setAnimationDuration(dismissDuration);
    UIView::setAnimationDelegate(self);
    std::weak_ptr<UIAlertView> weakSelf = self;
    UIView::setAnimationDidStopSelector([weakSelf, buttonIndex](const auto&, bool, const auto&) {
        if (auto alert = weakSelf.lock(); alert && alert->dismissing_)
            alert->finishDismissal(buttonIndex);
    });
    window->setAlpha(0);
    UIView::commitAnimations();
}

void UIAlertView::finishDismissal(int buttonIndex) {
    auto self = sharedAs<UIAlertView>();
    RunLoop::main().keepAlive(self);
    dismissing_ = false;
    auto application = UIApplication::sharedApplication();
    if (auto window = alertWindow_.lock()) {
        bool wasKey = window->isKeyWindow();
        window->setHidden(true);
        removeFromSuperview();
        if (wasKey) {
            auto previous = previousKeyWindow_.lock();
            application->setKeyWindow(previous && !previous->isHidden() ? previous : nullptr);
        }
        application->releasePresentedWindow(window.get());
    }
    alertWindow_.reset();
    previousKeyWindow_.reset();
    if (auto delegate = delegate_.lock())
        delegate->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

std::optional<CGRect> UIAlertView::screenFrameOfButtonAtIndex(int index) const {
    auto window = alertWindow_.lock();
    if (!visible_ || !window || index < 0 || static_cast<std::size_t>(index) >= buttons_.size())
        return std::nullopt;
    const auto& button = buttons_[static_cast<std::size_t>(index)];
    CGRect inWindow = button->convertRectToView(button->bounds(), nullptr);
    CGPoint origin = window->convertPointToScreen(inWindow.origin);
    return CGRectMake(origin.x, origin.y, inWindow.size.width, inWindow.size.height);
}

void UIAlertView::drawRect(CGRect /*rect*/) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGRect r = CGRectInset(bounds(), 1.5, 1.5);
    if (!(r.size.width > 0) || !(r.size.height > 0))
        return;
    CGFloat radius = std::min<CGFloat>({cornerRadius, r.size.width / 2, r.size.height / 2});
    auto addPanel = [&] {
        CGFloat x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
        CGContextBeginPath(context);
        CGContextMoveToPoint(context, x0 + radius, y0);
        CGContextAddArcToPoint(context, x1, y0, x1, y1, radius);
        CGContextAddArcToPoint(context, x1, y1, x0, y1, radius);
        CGContextAddArcToPoint(context, x0, y1, x0, y0, radius);
        CGContextAddArcToPoint(context, x0, y0, x1, y0, radius);
        CGContextClosePath(context);
    };
    CGContextSaveGState(context);
    addPanel();
    CGContextClip(context);
    const CGFloat components[] = {0.16, 0.24, 0.46, 0.92, 0.03, 0.08, 0.24, 0.92};
    auto gradient =
        CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, nullptr, 2);
    CGContextDrawLinearGradient(context, gradient, {0, r.origin.y}, {0, r.origin.y + r.size.height},
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    // The glass: a bright arc over the top of the panel.
    CGContextSetRGBFillColor(context, 1, 1, 1, 0.16);
    CGContextFillEllipseInRect(context,
                               CGRectMake(r.origin.x - r.size.width * 0.25, r.origin.y - 60,
                                          r.size.width * 1.5, 60 + std::min<CGFloat>(r.size.height, 60)));
    CGContextRestoreGState(context);
    addPanel();
    CGContextSetRGBStrokeColor(context, 1, 1, 1, 0.9);
    CGContextSetLineWidth(context, 2);
    CGContextStrokePath(context);
}
