#pragma once

#include "ads/flex/RaVezFlexAdViewProtocol.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>

class UIColor;

// A flex ad's vertical two-colour panel: the base colour at `initialAlpha` over white at the top,
// blending into the full base colour at `endPointY` of the height, full colour below. With 0.5
// and 0.4375 it is the classic ad's shine. It records nothing: touches go on up the responder
// chain unrecorded.
class RaVezGradientView : public UIView, public RaVezFlexAdViewProtocol {
public:
    RaVezGradientView(CGRect frame, std::shared_ptr<UIColor> baseColor, float initialAlpha, float endPointY);
    ~RaVezGradientView() override;
    std::string className() const override { return "RaVezGradientView"; }

    const std::shared_ptr<UIColor>& baseGradientColor() const { return baseGradientColor_; }
    float initialAlpha() const { return initialAlpha_; }
    // A fraction of the height: 0 the top, 1 the bottom.
    float endPointY() const { return endPointY_; }

    const std::shared_ptr<CAAnimation>& animation() const override { return animation_; }
    void setAnimation(std::shared_ptr<CAAnimation> animation) override { animation_ = std::move(animation); }
    const std::optional<std::string>& uiTag() const override { return uiTag_; }
    void setUiTag(std::optional<std::string> tag) override { uiTag_ = std::move(tag); }
    // Always absent: a gradient is never part of the click data.
    Value userInteractionHistory() const override { return Value(); }
    void viewDidAppear() override;

    void drawRect(CGRect rect) override;

private:
    std::shared_ptr<UIColor> baseGradientColor_;
    float initialAlpha_;
    float endPointY_;
    std::shared_ptr<CAAnimation> animation_;
    std::optional<std::string> uiTag_;
};
