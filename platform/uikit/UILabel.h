#pragma once

#include "platform/graphics/NSStringDrawing.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <string>

class UIFont;

// Read-only text: one line by default, or as many lines as numberOfLines allows (0: as many as
// fit), centred vertically in the bounds. A one-line label may shrink its font to fit its width,
// down to minimumFontSize. Takes no touches by default (user interaction off).
class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = CGRectZero);
    std::string className() const override { return "UILabel"; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    // Never none: setting none restores the default, the system font at 17 points.
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);
    // None draws black.
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);
    const std::shared_ptr<UIColor>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::shared_ptr<UIColor> color);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // A shadow is drawn under the text, moved by the offset, when it has a colour.
    const std::shared_ptr<UIColor>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::shared_ptr<UIColor> color);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);
    UITextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(UITextAlignment alignment);
    UILineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(UILineBreakMode mode);
    // 0 means no limit; negative counts as 0.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    CGFloat minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(CGFloat size);

    // The font the text is drawn in within `width`: the label's font, or a smaller one when it
    // shrinks to fit.
    std::shared_ptr<UIFont> fontForWidth(CGFloat width) const;
    // Where the text goes within `bounds`, for at most `numberOfLines` lines (0: no limit).
    virtual CGRect textRectForBounds(CGRect bounds, int numberOfLines) const;
    virtual void drawTextInRect(CGRect rect);

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;

private:
    CGSize textSize(const std::shared_ptr<UIFont>& font, CGSize limit, int numberOfLines) const;
    void changed();

    std::string text_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    std::shared_ptr<UIColor> highlightedTextColor_;
    std::shared_ptr<UIColor> shadowColor_;
    CGSize shadowOffset_ = {0, -1};
    UITextAlignment textAlignment_ = UITextAlignmentLeft;
    UILineBreakMode lineBreakMode_ = UILineBreakModeTailTruncation;
    int numberOfLines_ = 1;
    bool adjustsFontSizeToFitWidth_ = false;
    CGFloat minimumFontSize_ = 0;
    bool highlighted_ = false;
    bool enabled_ = true;
};
