#pragma once

#include "platform/uikit/UIAlertButton.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIColor;
class UIFont;
class UILabel;
class UIWindow;

// What alerts and action sheets have in common: a panel of buttons, counted by index, shown in a
// full-screen window of its own above every other window. While the panel is shown the
// application holds that window (and so the panel) and it is the key window; once the panel has
// gone, the window that was key before becomes key again, or, when that window has been hidden or
// has gone meanwhile, the window then in front. A tap on a button tells the delegate and
// dismisses the panel. Subclasses say how the panel looks, where its buttons stand, how it comes
// and goes, and which delegate hears of it.
class UIButtonPanel : public UIView {
public:
    // The new button's index.
    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    // None for an index out of range.
    std::optional<std::string> buttonTitleAtIndex(int index) const;
    // -1 without a cancel button. Setting an index out of range makes it -1.
    int cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(int index);

    // Takes the panel off the screen as if that button had been tapped, without telling the
    // delegate of a click. Nothing when it is not shown.
    void dismissWithClickedButtonIndex(int buttonIndex, bool animated);
    // From showing until a dismissal starts.
    bool isVisible() const { return visible_; }
    // Answers the panel as a tap on its cancel button does: the delegate hears of the click and
    // the panel goes. False, and nothing, when it is not shown or has no cancel button.
    bool answerWithCancelButton();
    // The panel shown in front of all others (alert or action sheet), if any.
    static std::shared_ptr<UIButtonPanel> frontMostVisiblePanel();

    // Where a button is on the screen, for a finger to tap it; none when the panel is not shown
    // or there is no such button.
    std::optional<CGRect> screenFrameOfButtonAtIndex(int index) const;

    void layoutSubviews() override;

protected:
    // The panels of that class on the screen, back-most first.
    template <typename Panel> static std::vector<std::shared_ptr<Panel>> visiblePanels() {
        std::vector<std::shared_ptr<Panel>> panels;
        for (const auto& view : viewsInPresentedWindows())
            if (auto panel = std::dynamic_pointer_cast<Panel>(view); panel && panel->isVisible())
                panels.push_back(panel);
        return panels;
    }

    // What the panel tells its delegate.
    enum class Event { ClickedButton, WillPresent, DidPresent, WillDismiss, DidDismiss };

    // The animations are named after `animationName` ("<name>Present", "<name>Dismiss").
    UIButtonPanel(CGRect frame, std::string animationName, double presentDuration, double dismissDuration);

    // Puts the panel on the screen (nothing when it is already shown).
    void present();
    // Makes the buttons again from the titles, then sizes the panel to them.
    void rebuildButtons();
    const std::vector<std::shared_ptr<UIAlertButton>>& buttons() const { return buttons_; }

    // A label for the panel's texts: centred, wrapped over as many lines as it takes, on no
    // background, with a dark shadow above.
    static std::shared_ptr<UILabel> makeTextLabel(const std::shared_ptr<UIFont>& font,
                                                  std::shared_ptr<UIColor> textColor);
    // The height the label's text takes at that width, up to `limit`; 0 without text.
    static CGFloat textHeight(const UILabel& label, CGFloat width, CGFloat limit);

    // Whether the index is that of a button now made.
    bool hasButtonAtIndex(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < buttons_.size();
    }

private:
    virtual UIAlertButton::Look lookOfButtonAtIndex(int index) const = 0;
    // Places the texts and buttons; answers the panel's height.
    virtual CGFloat layoutContent(bool apply) = 0;
    // Sets the panel's frame for its buttons, once they have been made again.
    virtual void fitFrameToContent() = 0;
    // Dresses the new window and places the panel before it goes into it.
    virtual void prepareWindow(UIWindow& window) = 0;
    // Just before the window is made key and visible, once the delegate has been told.
    virtual void willBecomeVisible(UIWindow& /*window*/) {}
    // The changes that the presenting and dismissing animations make.
    virtual void animatePresentation(UIWindow& window) = 0;
    virtual void animateDismissal(UIWindow& window) = 0;
    virtual void notifyDelegate(Event event, int buttonIndex) = 0;

    static std::vector<std::shared_ptr<UIView>> viewsInPresentedWindows();
    // The window in front of all others that is shown, if any.
    static std::shared_ptr<UIWindow> frontMostShownWindow();
    void buttonTapped(int index);
    void finishDismissal(int buttonIndex);

    std::string animationName_;
    double presentDuration_;
    double dismissDuration_;
    std::vector<std::string> buttonTitles_;
    int cancelButtonIndex_ = -1;
    bool visible_ = false;
    bool dismissing_ = false;

    std::vector<std::shared_ptr<UIAlertButton>> buttons_;
    std::weak_ptr<UIWindow> panelWindow_;
    std::weak_ptr<UIWindow> previousKeyWindow_;
};
