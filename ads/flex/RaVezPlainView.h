#pragma once

#include "ads/flex/RaVezFlexAdViewProtocol.h"
#include "ads/flex/RaVezFlexTouchRecorder.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A flex ad's plain rectangle: its background colour and subviews only. It records the touches
// on it and passes them on, so the container behind it still sees them.
class RaVezPlainView : public UIView, public RaVezFlexAdViewProtocol {
public:
    explicit RaVezPlainView(CGRect frame);
    ~RaVezPlainView() override;
    std::string className() const override { return "RaVezPlainView"; }

    const std::shared_ptr<CAAnimation>& animation() const override { return animation_; }
    void setAnimation(std::shared_ptr<CAAnimation> animation) override { animation_ = std::move(animation); }
    const std::optional<std::string>& uiTag() const override { return uiTag_; }
    void setUiTag(std::optional<std::string> tag) override { uiTag_ = std::move(tag); }
    // {"touches": the records}, or absent before the first touch.
    Value userInteractionHistory() const override { return recorder_.userInteractionHistory(); }
    void viewDidAppear() override;
    bool respondsToSetContainerView() const override { return true; }
    void setContainerView(std::weak_ptr<RaVezFlexAdContainerView> container) override {
        recorder_.setContainerView(std::move(container));
    }
    std::shared_ptr<RaVezFlexAdContainerView> containerView() const { return recorder_.containerView(); }
    const std::optional<std::vector<std::string>>& storedTouches() const { return recorder_.storedTouches(); }

    // Record the touch, then hand it to the next responder. Moves and cancellations are not
    // recorded and go on by the responder's default.
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

private:
    std::shared_ptr<CAAnimation> animation_;
    std::optional<std::string> uiTag_;
    RaVezFlexTouchRecorder recorder_;
};
