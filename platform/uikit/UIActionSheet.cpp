#include "UIActionSheet.h"

#include "CGGeometry.h"
#include "UIAlertButton.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIToolbar.h"
#include "UIWindow.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

#include <algorithm>

namespace {

constexpr CGFloat sideMargin = 20;
constexpr CGFloat topMargin = 16;
constexpr CGFloat bottomMargin = 18;
constexpr CGFloat titleGap = 12;
constexpr CGFloat buttonGap = 8;
constexpr CGFloat cancelGap = 16;
constexpr CGFloat maximumTitleHeight = 80;
constexpr CGFloat dimmedAlpha = 0.4;

// A tag so that the dimming view can be told from the sheet in the window.
constexpr int dimmingViewTag = 0x5ee7;

} // namespace

UIActionSheet::UIActionSheet(std::optional<std::string> title, std::weak_ptr<UIActionSheetDelegate> delegate,
                             std::optional<std::string> cancelButtonTitle,
                             std::optional<std::string> destructiveButtonTitle,
                             const std::vector<std::string>& otherButtonTitles)
    : UIView(CGRectMake(0, 0, 320, 0)), delegate_(std::move(delegate)),
      titleLabel_(std::make_shared<UILabel>()) {
    setOpaque(false);
    titleLabel_->setFont(UIFont::systemFontOfSize(13));
    titleLabel_->setTextColor(UIColor::colorWithWhite(0.85, 1));
    titleLabel_->setShadowColor(UIColor::colorWithWhite(0, 0.6));
    titleLabel_->setTextAlignment(UITextAlignmentCenter);
    titleLabel_->setLineBreakMode(UILineBreakModeWordWrap);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setBackgroundColor(nullptr);
    titleLabel_->setOpaque(false);
    addSubview(titleLabel_);
    setTitle(std::move(title));
    if (destructiveButtonTitle) {
        destructiveButtonIndex_ = numberOfButtons();
        buttonTitles_.push_back(*destructiveButtonTitle);
    }
    for (const auto& other : otherButtonTitles)
        buttonTitles_.push_back(other);
    if (cancelButtonTitle) {
        cancelButtonIndex_ = numberOfButtons();
        buttonTitles_.push_back(*cancelButtonTitle);
    }
}

void UIActionSheet::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    titleLabel_->setText(title_.value_or(""));
    setNeedsLayout();
}

int UIActionSheet::addButtonWithTitle(std::string title) {
    buttonTitles_.push_back(std::move(title));
    if (visible_)
        rebuildButtons();
    return numberOfButtons() - 1;
}

std::optional<std::string> UIActionSheet::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return buttonTitles_[static_cast<std::size_t>(index)];
}

void UIActionSheet::setCancelButtonIndex(int index) {
    cancelButtonIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (visible_)
        rebuildButtons();
}

void UIActionSheet::setDestructiveButtonIndex(int index) {
    destructiveButtonIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (visible_)
        rebuildButtons();
}

std::vector<std::shared_ptr<UIActionSheet>> UIActionSheet::visibleActionSheets() {
    std::vector<std::shared_ptr<UIActionSheet>> sheets;
    for (const auto& window : UIApplication::sharedApplication()->presentedWindows())
        for (const auto& view : window->subviews())
            if (auto sheet = std::dynamic_pointer_cast<UIActionSheet>(view); sheet && sheet->isVisible())
                sheets.push_back(sheet);
    return sheets;
}

void UIActionSheet::rebuildButtons() {
    for (const auto& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    std::weak_ptr<UIActionSheet> weakSelf = sharedAs<UIActionSheet>();
    for (int index = 0; index < numberOfButtons(); ++index) {
        auto look = index == cancelButtonIndex_        ? UIAlertButton::Look::SheetCancel
                    : index == destructiveButtonIndex_ ? UIAlertButton::Look::SheetDestructive
                                                       : UIAlertButton::Look::SheetDefault;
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
    frame.size.width = UIScreen::mainScreen()->bounds().size.width;
    frame.size.height = layoutContent(true);
    setFrame(frame);
    setNeedsDisplay();
}

CGFloat UIActionSheet::layoutContent(bool apply) {
    const CGFloat width = bounds().size.width - 2 * sideMargin;
    CGFloat y = topMargin;
    CGFloat titleHeight =
        titleLabel_->text().empty()
            ? 0
            : std::min(maximumTitleHeight, sizeWithFont(titleLabel_->text(), titleLabel_->font(),
                                                        CGSize{width, maximumTitleHeight})
                                               .height);
    if (apply) {
        titleLabel_->setHidden(titleHeight == 0);
        titleLabel_->setFrame(CGRectMake(sideMargin, y, width, titleHeight));
    }
    if (titleHeight > 0)
        y += titleHeight + titleGap;
    bool first = true;
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        if (static_cast<int>(index) == cancelButtonIndex_)
            continue;
        if (!first)
            y += buttonGap;
        first = false;
        if (apply)
            buttons_[index]->setFrame(CGRectMake(sideMargin, y, width, buttonHeight));
        y += buttonHeight;
    }
    if (cancelButtonIndex_ >= 0 && static_cast<std::size_t>(cancelButtonIndex_) < buttons_.size()) {
        if (!first)
            y += cancelGap;
        if (apply)
            buttons_[static_cast<std::size_t>(cancelButtonIndex_)]->setFrame(
                CGRectMake(sideMargin, y, width, buttonHeight));
        y += buttonHeight;
    }
    return y + bottomMargin;
}

void UIActionSheet::layoutSubviews() {
    layoutContent(true);
}

void UIActionSheet::showFromToolbar(const std::shared_ptr<UIToolbar>& /*toolbar*/) {
    // The sheet covers the bottom of the screen, where the toolbar is, whichever it is.
    show();
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& /*view*/) {
    show();
}

void UIActionSheet::show() {
    auto self = std::dynamic_pointer_cast<UIActionSheet>(weak_from_this().lock());
    if (!self || visible_)
        return;
    if (dismissing_)
        finishDismissal(cancelButtonIndex_);

    auto application = UIApplication::sharedApplication();
    CGRect screen = UIScreen::mainScreen()->bounds();
    auto window = std::make_shared<UIWindow>(screen);
    window->setWindowLevel(UIWindowLevelAlert);
    window->setOpaque(false);
    auto dimming = std::make_shared<UIView>(screen);
    dimming->setTag(dimmingViewTag);
    dimming->setBackgroundColor(UIColor::blackColor());
    dimming->setAlpha(0);
    window->addSubview(dimming);
    rebuildButtons();
    CGRect below = frame();
    below.origin = {0, screen.size.height};
    setFrame(below);
    window->addSubview(self);
    previousKeyWindow_ = application->keyWindow();
    sheetWindow_ = window;
    application->holdPresentedWindow(window);
    visible_ = true;

    if (auto delegate = delegate_.lock())
        delegate->willPresentActionSheet(*this);
    if (!visible_)
        return;
    window->makeKeyAndVisible();
    UIView::beginAnimations("UIActionSheetPresent");
    UIView::setAnimationDuration(slideDuration);
    UIView::setAnimationDelegate(self);
    std::weak_ptr<UIActionSheet> weakSelf = self;
    UIView::setAnimationDidStopSelector([weakSelf](const auto&, bool, const auto&) {
        auto sheet = weakSelf.lock();
        if (!sheet || !sheet->visible_)
            return;
        if (auto delegate = sheet->delegate_.lock())
            delegate->didPresentActionSheet(*sheet);
    });
    CGRect up = below;
    up.origin.y = screen.size.height - below.size.height;
    setFrame(up);
    dimming->setAlpha(dimmedAlpha);
    UIView::commitAnimations();
}

void UIActionSheet::buttonTapped(int index) {
    if (!visible_)
        return;
    auto self = sharedAs<UIActionSheet>();
    RunLoop::main().keepAlive(self);
    if (auto delegate = delegate_.lock())
        delegate->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void UIActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
    if (!visible_)
        return;
    auto self = sharedAs<UIActionSheet>();
    RunLoop::main().keepAlive(self);
    visible_ = false;
    dismissing_ = true;
    if (auto delegate = delegate_.lock())
        delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
    auto window = sheetWindow_.lock();
    if (!dismissing_)
        return;
    if (!animated || !window) {
        finishDismissal(buttonIndex);
        return;
    }
    UIView::beginAnimations("UIActionSheetDismiss");
    UIView::setAnimationDuration(slideDuration);
    UIView::setAnimationDelegate(self);
    std::weak_ptr<UIActionSheet> weakSelf = self;
    UIView::setAnimationDidStopSelector([weakSelf, buttonIndex](const auto&, bool, const auto&) {
        if (auto sheet = weakSelf.lock(); sheet && sheet->dismissing_)
            sheet->finishDismissal(buttonIndex);
    });
    CGRect below = frame();
    below.origin.y = window->bounds().size.height;
    setFrame(below);
    if (auto dimming = window->viewWithTag(dimmingViewTag))
        dimming->setAlpha(0);
    UIView::commitAnimations();
}

void UIActionSheet::finishDismissal(int buttonIndex) {
    auto self = sharedAs<UIActionSheet>();
    RunLoop::main().keepAlive(self);
    dismissing_ = false;
    auto application = UIApplication::sharedApplication();
    if (auto window = sheetWindow_.lock()) {
        bool wasKey = window->isKeyWindow();
        window->setHidden(true);
        removeFromSuperview();
        if (wasKey) {
            auto previous = previousKeyWindow_.lock();
            application->setKeyWindow(previous && !previous->isHidden() ? previous : nullptr);
        }
        application->releasePresentedWindow(window.get());
    }
    sheetWindow_.reset();
    previousKeyWindow_.reset();
    if (auto delegate = delegate_.lock())
        delegate->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
}

std::optional<CGRect> UIActionSheet::screenFrameOfButtonAtIndex(int index) const {
    auto window = sheetWindow_.lock();
    if (!visible_ || !window || index < 0 || static_cast<std::size_t>(index) >= buttons_.size())
        return std::nullopt;
    const auto& button = buttons_[static_cast<std::size_t>(index)];
    CGRect inWindow = button->convertRectToView(button->bounds(), nullptr);
    CGPoint origin = window->convertPointToScreen(inWindow.origin);
    return CGRectMake(origin.x, origin.y, inWindow.size.width, inWindow.size.height);
}

void UIActionSheet::drawRect(CGRect /*rect*/) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGRect r = bounds();
    const CGFloat components[] = {0.32, 0.34, 0.40, 0.92, 0.08, 0.09, 0.12, 0.92};
    auto gradient =
        CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, nullptr, 2);
    CGContextSaveGState(context);
    CGContextClipToRect(context, r);
    CGContextDrawLinearGradient(context, gradient, {0, r.origin.y}, {0, r.origin.y + r.size.height},
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(context);
    CGContextSetRGBFillColor(context, 1, 1, 1, 0.35);
    CGContextFillRect(context, CGRectMake(r.origin.x, r.origin.y, r.size.width, 1));
}
