#include "UIActionSheet.h"

#include "CGGeometry.h"
#include "UIDrawing.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIToolbar.h"
#include "UIWindow.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"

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
    : UIButtonPanel(CGRectMake(0, 0, 320, 0), "UIActionSheet", slideDuration, slideDuration),
      delegate_(std::move(delegate)), titleLabel_(std::make_shared<UILabel>()) {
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
    if (destructiveButtonTitle)
        destructiveButtonIndex_ = addButtonWithTitle(*destructiveButtonTitle);
    for (const auto& other : otherButtonTitles)
        addButtonWithTitle(other);
    if (cancelButtonTitle)
        setCancelButtonIndex(addButtonWithTitle(*cancelButtonTitle));
}

void UIActionSheet::setTitle(std::optional<std::string> title) {
    title_ = std::move(title);
    titleLabel_->setText(title_.value_or(""));
    setNeedsLayout();
}

void UIActionSheet::setDestructiveButtonIndex(int index) {
    destructiveButtonIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (isVisible())
        rebuildButtons();
}

std::vector<std::shared_ptr<UIActionSheet>> UIActionSheet::visibleActionSheets() {
    return visiblePanels<UIActionSheet>();
}

UIAlertButton::Look UIActionSheet::lookOfButtonAtIndex(int index) const {
    return index == cancelButtonIndex()       ? UIAlertButton::Look::SheetCancel
           : index == destructiveButtonIndex_ ? UIAlertButton::Look::SheetDestructive
                                              : UIAlertButton::Look::SheetDefault;
}

void UIActionSheet::fitFrameToContent() {
    CGRect frame = this->frame();
    frame.size.width = UIScreen::mainScreen()->bounds().size.width;
    frame.size.height = layoutContent(true);
    setFrame(frame);
}

CGFloat UIActionSheet::layoutContent(bool apply) {
    const CGFloat width = bounds().size.width - 2 * sideMargin;
    CGFloat y = topMargin;
    CGFloat titleHeight = textHeight(*titleLabel_, width, maximumTitleHeight);
    if (apply) {
        titleLabel_->setHidden(titleHeight == 0);
        titleLabel_->setFrame(CGRectMake(sideMargin, y, width, titleHeight));
    }
    if (titleHeight > 0)
        y += titleHeight + titleGap;
    const auto& buttons = this->buttons();
    bool first = true;
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (static_cast<int>(index) == cancelButtonIndex())
            continue;
        if (!first)
            y += buttonGap;
        first = false;
        if (apply)
            buttons[index]->setFrame(CGRectMake(sideMargin, y, width, buttonHeight));
        y += buttonHeight;
    }
    if (hasButtonAtIndex(cancelButtonIndex())) {
        if (!first)
            y += cancelGap;
        if (apply)
            buttons[static_cast<std::size_t>(cancelButtonIndex())]->setFrame(
                CGRectMake(sideMargin, y, width, buttonHeight));
        y += buttonHeight;
    }
    return y + bottomMargin;
}

void UIActionSheet::showFromToolbar(const std::shared_ptr<UIToolbar>& /*toolbar*/) {
    // The sheet covers the bottom of the screen, where the toolbar is, whichever it is.
    present();
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& /*view*/) {
    present();
}

void UIActionSheet::prepareWindow(UIWindow& window) {
    auto dimming = std::make_shared<UIView>(window.bounds());
    dimming->setTag(dimmingViewTag);
    dimming->setBackgroundColor(UIColor::blackColor());
    dimming->setAlpha(0);
    window.addSubview(dimming);
    CGRect below = frame();
    below.origin = {0, window.bounds().size.height};
    setFrame(below);
}

void UIActionSheet::animatePresentation(UIWindow& window) {
    CGRect up = frame();
    up.origin.y = window.bounds().size.height - up.size.height;
    setFrame(up);
    if (auto dimming = window.viewWithTag(dimmingViewTag))
        dimming->setAlpha(dimmedAlpha);
}

void UIActionSheet::animateDismissal(UIWindow& window) {
    CGRect below = frame();
    below.origin.y = window.bounds().size.height;
    setFrame(below);
    if (auto dimming = window.viewWithTag(dimmingViewTag))
        dimming->setAlpha(0);
}

void UIActionSheet::notifyDelegate(Event event, int buttonIndex) {
    auto delegate = delegate_.lock();
    if (!delegate)
        return;
    switch (event) {
    case Event::ClickedButton:
        delegate->actionSheetClickedButtonAtIndex(*this, buttonIndex);
        break;
    case Event::WillPresent:
        delegate->willPresentActionSheet(*this);
        break;
    case Event::DidPresent:
        delegate->didPresentActionSheet(*this);
        break;
    case Event::WillDismiss:
        delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
        break;
    case Event::DidDismiss:
        delegate->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
        break;
    }
}

void UIActionSheet::drawRect(CGRect /*rect*/) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGRect r = bounds();
    const CGFloat components[] = {0.32, 0.34, 0.40, 0.92, 0.08, 0.09, 0.12, 0.92};
    UIDrawing::fillRectWithVerticalGradient(context, r, components);
    CGContextSetRGBFillColor(context, 1, 1, 1, 0.35);
    CGContextFillRect(context, CGRectMake(r.origin.x, r.origin.y, r.size.width, 1));
}
