#pragma once

#include "platform/uikit/UIActionSheetDelegate.h"
#include "platform/uikit/UIButtonPanel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UILabel;
class UIToolbar;

enum UIActionSheetStyle {
    UIActionSheetStyleAutomatic = -1,
    UIActionSheetStyleDefault = 0,
    UIActionSheetStyleBlackTranslucent = 2,
    UIActionSheetStyleBlackOpaque = 1
};

// A choice of actions on a panel that slides up from the bottom of the screen over a dimmed
// screen. Button indexes: the destructive button first (when there is one), then the other
// buttons in order, then the cancel button last; addButtonWithTitle appends. The buttons stand in
// index order from the top, the cancel button set apart at the bottom.
//
// Shown, the sheet lives in a full-screen window of its own above every other window; the
// application holds it until it is dismissed. A tap on a button tells the delegate (see
// UIActionSheetDelegate) and slides the sheet away; a tap on the dimmed screen does nothing. The
// buttons, the window and the dismissal are those of every UIButtonPanel.
class UIActionSheet : public UIButtonPanel {
public:
    static constexpr CGFloat buttonHeight = 46;
    static constexpr double slideDuration = 0.3;

    // initWithTitle:delegate:cancelButtonTitle:destructiveButtonTitle:otherButtonTitles:
    UIActionSheet(std::optional<std::string> title, std::weak_ptr<UIActionSheetDelegate> delegate,
                  std::optional<std::string> cancelButtonTitle,
                  std::optional<std::string> destructiveButtonTitle,
                  const std::vector<std::string>& otherButtonTitles = {});
    UIActionSheet() : UIActionSheet(std::nullopt, {}, std::nullopt, std::nullopt) {}
    std::string className() const override { return "UIActionSheet"; }

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    std::weak_ptr<UIActionSheetDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
    UIActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(UIActionSheetStyle style) { style_ = style; }

    // -1 when there is none; setting an index out of range makes it -1.
    int destructiveButtonIndex() const { return destructiveButtonIndex_; }
    void setDestructiveButtonIndex(int index);

    // Slides the sheet up from the bottom of the screen (over the toolbar, which may be none).
    // Nothing when it is already shown.
    void showFromToolbar(const std::shared_ptr<UIToolbar>& toolbar);
    void showInView(const std::shared_ptr<UIView>& view);

    // The action sheets on the screen, back-most first.
    static std::vector<std::shared_ptr<UIActionSheet>> visibleActionSheets();

    void drawRect(CGRect rect) override;

private:
    UIAlertButton::Look lookOfButtonAtIndex(int index) const override;
    CGFloat layoutContent(bool apply) override;
    void fitFrameToContent() override;
    void prepareWindow(UIWindow& window) override;
    void animatePresentation(UIWindow& window) override;
    void animateDismissal(UIWindow& window) override;
    void notifyDelegate(Event event, int buttonIndex) override;

    std::optional<std::string> title_;
    std::weak_ptr<UIActionSheetDelegate> delegate_;
    int destructiveButtonIndex_ = -1;
    UIActionSheetStyle style_ = UIActionSheetStyleAutomatic;

    std::shared_ptr<UILabel> titleLabel_;
};
