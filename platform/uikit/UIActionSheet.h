#pragma once

#include "platform/uikit/UIActionSheetDelegate.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIAlertButton;
class UILabel;
class UIToolbar;
class UIWindow;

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
// UIActionSheetDelegate) and slides the sheet away; a tap on the dimmed screen does nothing.
class UIActionSheet : public UIView {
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

    // The new button's index.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    // None for an index out of range.
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    // -1 when there is none; setting an index out of range makes it -1.
    int cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(int index);
    int destructiveButtonIndex() const { return destructiveButtonIndex_; }
    void setDestructiveButtonIndex(int index);

    // Slides the sheet up from the bottom of the screen (over the toolbar, which may be none).
    // Nothing when it is already shown.
    void showFromToolbar(const std::shared_ptr<UIToolbar>& toolbar);
    void showInView(const std::shared_ptr<UIView>& view);
    // Slides it away as if that button had been tapped, without actionSheetClickedButtonAtIndex.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    bool isVisible() const { return visible_; }

    // The action sheets on the screen, back-most first.
    static std::vector<std::shared_ptr<UIActionSheet>> visibleActionSheets();
    // Where a button is on the screen once the sheet is up; none when not shown or no such button.
    std::optional<CGRect> screenFrameOfButtonAtIndex(int index) const;

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

private:
    void show();
    void rebuildButtons();
    CGFloat layoutContent(bool apply);
    void buttonTapped(int index);
    void finishDismissal(int buttonIndex);

    std::optional<std::string> title_;
    std::weak_ptr<UIActionSheetDelegate> delegate_;
    std::vector<std::string> buttonTitles_;
    int cancelButtonIndex_ = -1;
    int destructiveButtonIndex_ = -1;
    UIActionSheetStyle style_ = UIActionSheetStyleAutomatic;
    bool visible_ = false;
    bool dismissing_ = false;

    std::shared_ptr<UILabel> titleLabel_;
    std::vector<std::shared_ptr<UIAlertButton>> buttons_;
    std::weak_ptr<UIWindow> sheetWindow_;
    std::weak_ptr<UIWindow> previousKeyWindow_;
};
