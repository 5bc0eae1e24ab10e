#pragma once

#include "ads/flex/RaVezTouchRecordingView.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIColor;
class UIImage;

// A flex ad's picture, stretched to the view. Bevelled, it is clipped to a rounded rectangle
// inside a frame band of `bevelWidth`, dark along the top and left, light along the bottom and
// right, the colours meeting on the top-right and bottom-left corners at
// `bevelCornerMeetingPoint`. It records the touches on it and passes them on, so the container
// behind it still sees them. Setting a property does not by itself redraw the view.
class RaVezImageView : public RaVezTouchRecordingView<UIView> {
public:
    // Where the bevelled drawing goes in a view of `bounds`.
    struct BevelGeometry {
        // The picture's rounded clip: the bounds less the band on every side.
        CGRect inner;
        CGFloat innerCornerRadius;
        // The frame's stroke runs along the middle of the band.
        CGFloat strokeLeft, strokeTop, strokeRight, strokeBottom;
        CGFloat strokeCornerRadius;
        // Where the dark top turns light on the top-right corner, and where the light bottom turns
        // dark on the bottom-left one, in radians.
        CGFloat darkToLightAngle;
        CGFloat lightToDarkAngle;
    };
    static BevelGeometry bevelGeometry(CGRect bounds, CGFloat bevelWidth, CGFloat bevelRadius,
                                       CGFloat cornerMeetingPoint);

    explicit RaVezImageView(CGRect frame);
    std::string className() const override { return "RaVezImageView"; }

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }
    bool beveled() const { return beveled_; }
    void setBeveled(bool beveled) { beveled_ = beveled; }
    float bevelRadius() const { return bevelRadius_; }
    void setBevelRadius(float radius) { bevelRadius_ = radius; }
    float bevelWidth() const { return bevelWidth_; }
    void setBevelWidth(float width) { bevelWidth_ = width; }
    // 0 makes the top-right corner wholly light and the bottom-left wholly dark, 1 the reverse;
    // values beyond count as the nearer end.
    float bevelCornerMeetingPoint() const { return bevelCornerMeetingPoint_; }
    void setBevelCornerMeetingPoint(float point) { bevelCornerMeetingPoint_ = point; }
    // A side without a colour is left undrawn.
    const std::shared_ptr<UIColor>& bevelDarkColor() const { return bevelDarkColor_; }
    void setBevelDarkColor(std::shared_ptr<UIColor> color) { bevelDarkColor_ = std::move(color); }
    const std::shared_ptr<UIColor>& bevelLightColor() const { return bevelLightColor_; }
    void setBevelLightColor(std::shared_ptr<UIColor> color) { bevelLightColor_ = std::move(color); }

    void drawRect(CGRect rect) override;

private:
    void drawBeveled();

    std::shared_ptr<UIImage> image_;
    bool beveled_ = false;
    float bevelRadius_ = 0;
    float bevelWidth_ = 0;
    float bevelCornerMeetingPoint_ = 0;
    std::shared_ptr<UIColor> bevelDarkColor_;
    std::shared_ptr<UIColor> bevelLightColor_;
};
