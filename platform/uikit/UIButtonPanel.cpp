#include "UIButtonPanel.h"

#include "UIApplication.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UIWindow.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

#include <algorithm>

UIButtonPanel::UIButtonPanel(CGRect frame, std::string animationName, double presentDuration,
                             double dismissDuration)
    : UIView(frame), animationName_(std::move(animationName)), presentDuration_(presentDuration),
      dismissDuration_(dismissDuration) {}

int UIButtonPanel::addButtonWithTitle(std::string title) {
    buttonTitles_.push_back(std::move(title));
    if (visible_)
        rebuildButtons();
    return numberOfButtons() - 1;
}

std::optional<std::string> UIButtonPanel::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons())
        return std::nullopt;
    return buttonTitles_[static_cast<std::size_t>(index)];
}

void UIButtonPanel::setCancelButtonIndex(int index) {
    cancelButtonIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    if (visible_)
        rebuildButtons();
}

std::shared_ptr<UILabel> UIButtonPanel::makeTextLabel(const std::shared_ptr<UIFont>& font,
                                                      std::shared_ptr<UIColor> textColor) {
    auto label = std::make_shared<UILabel>();
    label->setFont(font);
    label->setTextColor(std::move(textColor));
    label->setShadowColor(UIColor::colorWithWhite(0, 0.6));
    label->setShadowOffset({0, -1});
    label->setTextAlignment(UITextAlignmentCenter);
    label->setLineBreakMode(UILineBreakModeWordWrap);
    label->setNumberOfLines(0);
    label->setBackgroundColor(nullptr);
    label->setOpaque(false);
    return label;
}

CGFloat UIButtonPanel::textHeight(const UILabel& label, CGFloat width, CGFloat limit) {
    if (label.text().empty())
        return 0;
    return std::min(limit, sizeWithFont(label.text(), label.font(), CGSize{width, limit}).height);
}

std::vector<std::shared_ptr<UIView>> UIButtonPanel::viewsInPresentedWindows() {
    std::vector<std::shared_ptr<UIView>> views;
    for (const auto& window : UIApplication::sharedApplication()->presentedWindows())
        for (const auto& view : window->subviews())
            views.push_back(view);
    return views;
}

void UIButtonPanel::rebuildButtons() {
    for (const auto& button : buttons_)
        button->removeFromSuperview();
    buttons_.clear();
    std::weak_ptr<UIButtonPanel> weakSelf = sharedAs<UIButtonPanel>();
    for (int index = 0; index < numberOfButtons(); ++index) {
        auto button = std::make_shared<UIAlertButton>(lookOfButtonAtIndex(index),
                                                      buttonTitles_[static_cast<std::size_t>(index)]);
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
    fitFrameToContent();
    setNeedsDisplay();
}

void UIButtonPanel::layoutSubviews() {
    layoutContent(true);
}

void UIButtonPanel::present() {
    auto self = std::dynamic_pointer_cast<UIButtonPanel>(weak_from_this().lock());
    if (!self || visible_)
        return;
    if (dismissing_)
        finishDismissal(cancelButtonIndex_);

    auto application = UIApplication::sharedApplication();
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    window->setWindowLevel(UIWindowLevelAlert);
    window->setOpaque(false);
    rebuildButtons();
    prepareWindow(*window);
    window->addSubview(self);
    previousKeyWindow_ = application->keyWindow();
    panelWindow_ = window;
    application->holdPresentedWindow(window);
    visible_ = true;

    notifyDelegate(Event::WillPresent, -1);
    if (!visible_)
        return;
    willBecomeVisible(*window);
    window->makeKeyAndVisible();
    UIView::beginAnimations(animationName_ + "Present");
    UIView::setAnimationDuration(presentDuration_);
    UIView::setAnimationDelegate(self);
    std::weak_ptr<UIButtonPanel> weakSelf = self;
    UIView::setAnimationDidStopSelector([weakSelf](const auto&, bool, const auto&) {
        if (auto panel = weakSelf.lock(); panel && panel->visible_)
            panel->notifyDelegate(Event::DidPresent, -1);
    });
    animatePresentation(*window);
    UIView::commitAnimations();
}

void UIButtonPanel::buttonTapped(int index) {
    if (!visible_)
        return;
    auto self = sharedAs<UIButtonPanel>();
    RunLoop::main().keepAlive(self);
    notifyDelegate(Event::ClickedButton, index);
    dismissWithClickedButtonIndex(index, true);
}

bool UIButtonPanel::answerWithCancelButton() {
    if (!visible_ || !hasButtonAtIndex(cancelButtonIndex_))
        return false;
    buttonTapped(cancelButtonIndex_);
    return true;
}

std::shared_ptr<UIButtonPanel> UIButtonPanel::frontMostVisiblePanel() {
    auto panels = visiblePanels<UIButtonPanel>();
    return panels.empty() ? nullptr : panels.back();
}

void UIButtonPanel::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
    if (!visible_)
        return;
    auto self = sharedAs<UIButtonPanel>();
    RunLoop::main().keepAlive(self);
    visible_ = false;
    dismissing_ = true;
    notifyDelegate(Event::WillDismiss, buttonIndex);
    auto window = panelWindow_.lock();
    if (!dismissing_)
        return;
    if (!animated || !window) {
        finishDismissal(buttonIndex);
        return;
    }
    UIView::beginAnimations(animationName_ + "Dismiss");
    UIView::setAnimationDuration(dismissDuration_);
    UIView::setAnimationDelegate(self);
    std::weak_ptr<UIButtonPanel> weakSelf = self;
    UIView::setAnimationDidStopSelector([weakSelf, buttonIndex](const auto&, bool, const auto&) {
        if (auto panel = weakSelf.lock(); panel && panel->dismissing_)
            panel->finishDismissal(buttonIndex);
    });
    animateDismissal(*window);
    UIView::commitAnimations();
}

void UIButtonPanel::finishDismissal(int buttonIndex) {
    auto self = sharedAs<UIButtonPanel>();
    RunLoop::main().keepAlive(self);
    dismissing_ = false;
    auto application = UIApplication::sharedApplication();
    if (auto window = panelWindow_.lock()) {
        bool wasKey = window->isKeyWindow();
        window->setHidden(true);
        removeFromSuperview();
        if (wasKey) {
            auto previous = previousKeyWindow_.lock();
            // The window the panel took the key from may have gone meanwhile (a page closed under
            // the panel): the key goes to the window now in front rather than to nobody.
            application->setKeyWindow(previous && !previous->isHidden() ? previous : frontMostShownWindow());
        }
        application->releasePresentedWindow(window.get());
    }
    panelWindow_.reset();
    previousKeyWindow_.reset();
    notifyDelegate(Event::DidDismiss, buttonIndex);
}

std::shared_ptr<UIWindow> UIButtonPanel::frontMostShownWindow() {
    auto windows = UIApplication::sharedApplication()->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (!(*it)->isHidden())
            return *it;
    return nullptr;
}

std::optional<CGRect> UIButtonPanel::screenFrameOfButtonAtIndex(int index) const {
    auto window = panelWindow_.lock();
    if (!visible_ || !window || !hasButtonAtIndex(index))
        return std::nullopt;
    const auto& button = buttons_[static_cast<std::size_t>(index)];
    CGRect inWindow = button->convertRectToView(button->bounds(), nullptr);
    CGPoint origin = window->convertPointToScreen(inWindow.origin);
    return CGRectMake(origin.x, origin.y, inWindow.size.width, inWindow.size.height);
}
