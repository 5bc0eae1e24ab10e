#pragma once

#include "ads/render/RaVezSingleAdView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIColor;
class UIImage;

// Shows an ad that is not a flex ad: a ready-made banner image, or a classic text ad (a bevelled
// icon at the left, bold text with a small "Ads by RaVez" label under it, the action icon at the
// right, over a two-tone shine in the ad's colour). A touch that ends on it is a click, reported
// with the touch records of the interaction.
class RaVezOldSchoolSingleAdView : public RaVezSingleAdView {
public:
    static constexpr CGFloat iconLeftInset = 4.0;
    static constexpr CGFloat iconCornerRadius = 6.5;
    static constexpr CGFloat iconTextGap = 8.0;
    static constexpr CGFloat actionIconRightInset = 4.0;
    static constexpr CGFloat textActionIconGap = 8.0;
    static constexpr const char* textFontName = "Helvetica-Bold";
    static constexpr CGFloat textFontSize = 13.0;
    static constexpr const char* labelFontName = "Helvetica";
    static constexpr CGFloat labelFontSize = 9.5;
    static constexpr CGFloat textLabelGap = 4.0;
    // A text taller than this (normally more than one line) leaves no room for the label.
    static constexpr CGFloat maxTextHeightWithLabel = 24.0;
    static constexpr CGFloat tileImageLeftInset = 6.0;
    static constexpr const char* labelKey = "Ads by RaVez";

    // Where the parts of a text ad go, in the view's coordinates.
    struct TextAdLayout {
        CGPoint iconOrigin;
        CGRect text;
        std::optional<CGRect> label;
    };

    explicit RaVezOldSchoolSingleAdView(CGRect frame);
    ~RaVezOldSchoolSingleAdView() override;
    std::string className() const override { return "RaVezOldSchoolSingleAdView"; }

    // Also puts the ad's action icon in place.
    void setAd(std::shared_ptr<RaVezAd> ad) override;
    // Replaces the icon at the right edge, the one that pulses on a click.
    virtual void setActionIcon(const std::shared_ptr<UIImage>& image);

    void drawRect(CGRect rect) override;
    void drawShineBackgroundWithBaseColor(const std::shared_ptr<UIColor>& color);

    // Seconds since the ad was first drawn ready; 0 before that.
    double timeIntervalSinceFirstRender() const;
    // Steady clock time of the first drawing of the ready ad; none before it.
    std::optional<double> firstRenderTime() const { return firstRenderTime_; }
    bool touchIsInSelf(const UITouch& touch) const;

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

    // Hands the controller the click data {"interactions": the stored touches} and starts a fresh
    // list.
    virtual void clickDidHappen();
    // The touch records since the last click; none when there are none.
    const std::optional<std::vector<std::string>>& storedTouches() const { return storedTouches_; }

    // The text ad's layout in a view of `boundsSize`. The text is measured for the size it may
    // take (the column between the icons, the view's height); the label only when the text
    // leaves room for it. The text and label form one block, centred vertically, the label
    // right-aligned under the text column.
    static TextAdLayout layoutTextAd(CGSize boundsSize, CGSize iconImageSize, CGSize actionImageSize,
                                     const std::function<CGSize(CGSize constraint)>& measureText,
                                     const std::function<CGSize()>& measureLabel);

    // Drawing into the current context. The image clipped to a rounded rectangle and framed by a
    // half-point bevel, dark at the top and left, light at the bottom and right; one point wider
    // and higher than the image.
    static void drawImage(const std::shared_ptr<UIImage>& image, CGPoint point, CGFloat radius);
    static CGSize sizeWithBevelsAndRoundedCornersForImage(const std::shared_ptr<UIImage>& image);
    static void drawTileImage(const std::shared_ptr<UIImage>& image, CGRect rect);
    // A bevelled tile image's place, vertically centred at the left of the container.
    static CGRect rectForTileImage(const std::shared_ptr<UIImage>& image, CGRect parentContainer);

protected:
    // Starts the clock of the touch records at the first drawing; later drawings leave it.
    void markFirstRender();

private:
    void drawTextAd();

    std::optional<double> firstRenderTime_;
    std::optional<std::vector<std::string>> storedTouches_;
};
