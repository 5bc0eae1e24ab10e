#pragma once

#include "platform/uikit/UIBarDrawing.h"
#include "platform/uikit/UITextInputTraits.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class UIColor;
class UIFont;
class UISearchBarDelegate;

// A bar holding a rounded search field (a magnifier, then the text or the grey placeholder) and,
// when asked, a Cancel button at its right end; drawn in the bar's gradient (its tint colour, else
// its style's colour). It is drawn as one picture, so rendering its layer into an image context
// gives the whole bar.
//
// Editing. A tap on the field makes the bar first responder (when its delegate agrees), which
// raises the keyboard (UIKeyboard); resigning lowers it, and so does leaving the window. While
// first responder, typed text is added at the end of the text (control characters are dropped),
// deleteBackward removes the last character (a whole UTF-8 sequence), and "\n" (the keyboard's
// search key, the desktop's return) is the search button. Each change from typing tells the
// delegate textDidChange; setText does not (whoever sets the text knows it). A bar with user
// interaction off takes no typing and no search key.
//
// Settings for the keyboard (autocorrection, autocapitalisation) are kept for whoever asks.
class UISearchBar : public UIView {
public:
    static constexpr CGFloat defaultHeight = 44;
    static constexpr CGFloat margin = 5;
    static constexpr CGFloat fieldHeight = 31;
    static constexpr CGFloat cancelButtonHeight = 30;

    explicit UISearchBar(CGRect frame = CGRectZero);
    std::string className() const override { return "UISearchBar"; }

    std::weak_ptr<UISearchBarDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UISearchBarDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);
    // None: the style's colour.
    const std::shared_ptr<UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::shared_ptr<UIColor> color);
    UITextAutocorrectionType autocorrectionType() const { return autocorrectionType_; }
    void setAutocorrectionType(UITextAutocorrectionType type) { autocorrectionType_ = type; }
    UITextAutocapitalizationType autocapitalizationType() const { return autocapitalizationType_; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) { autocapitalizationType_ = type; }

    // The field and the Cancel button (none when not shown) in the bar's bounds.
    CGRect searchFieldFrame() const;
    std::optional<CGRect> cancelButtonFrame() const;
    static std::shared_ptr<UIFont> textFont();

    bool canBecomeFirstResponder() const override { return true; }
    // Asks the delegate (searchBarShouldBeginEditing), raises the keyboard, then tells it
    // searchBarTextDidBeginEditing. False when refused or when the bar is in no window.
    bool becomeFirstResponder() override;
    // Asks the delegate (searchBarShouldEndEditing), lowers the keyboard, then tells it
    // searchBarTextDidEndEditing. True when the bar was not first responder.
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void willMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) override;

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;

private:
    enum class Pressed { None, Field, Cancel };

    void endEditing();
    void changeTextByTyping(std::string text);
    void searchButtonClicked();
    CGFloat cancelButtonWidth() const;
    Pressed partAt(CGPoint point) const;
    CGPoint locationOf(const UITouchSet& touches);
    template <typename Call> void tellDelegate(Call&& call);

    std::weak_ptr<UISearchBarDelegate> delegate_;
    std::string text_;
    std::optional<std::string> placeholder_;
    bool showsCancelButton_ = false;
    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::shared_ptr<UIColor> tintColor_;
    UITextAutocorrectionType autocorrectionType_ = UITextAutocorrectionTypeDefault;
    UITextAutocapitalizationType autocapitalizationType_ = UITextAutocapitalizationTypeNone;
    bool editing_ = false;
    Pressed tracking_ = Pressed::None;
    bool cancelHighlighted_ = false;
};
