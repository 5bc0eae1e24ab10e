#pragma once

#include "ads/flex/RaVezFlexAdViewProtocol.h"
#include "ads/flex/RaVezFlexAnimations.h"
#include "ads/flex/RaVezFlexTouchRecorder.h"
#include "platform/foundation/Geometry.h"
#include "platform/uikit/UIEvent.h"
#include "platform/uikit/UITouchSet.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the label, image and plain views of a flex ad add to their platform view: the element-view
// interface, and touches that are recorded on the container's clock and then handed to the next
// responder, so the container behind the view highlights and clicks on the same touch. Moves and
// cancellations are not recorded and go on by the responder's default.
template <typename PlatformView>
class RaVezTouchRecordingView : public PlatformView, public RaVezFlexAdViewProtocol {
public:
    explicit RaVezTouchRecordingView(CGRect frame) : PlatformView(frame) {
        this->setUserInteractionEnabled(true);
    }

    const std::shared_ptr<CAAnimation>& animation() const override { return animation_; }
    void setAnimation(std::shared_ptr<CAAnimation> animation) override { animation_ = std::move(animation); }
    const std::optional<std::string>& uiTag() const override { return uiTag_; }
    void setUiTag(std::optional<std::string> tag) override { uiTag_ = std::move(tag); }
    // {"touches": the records}, or absent before the first touch.
    Value userInteractionHistory() const override { return recorder_.userInteractionHistory(); }
    void viewDidAppear() override { RaVezFlexAnimations::addAnimationToLayer(animation_, *this->layer()); }
    bool respondsToSetContainerView() const override { return true; }
    void setContainerView(std::weak_ptr<RaVezFlexAdContainerView> container) override {
        recorder_.setContainerView(std::move(container));
    }
    std::shared_ptr<RaVezFlexAdContainerView> containerView() const { return recorder_.containerView(); }
    const std::optional<std::vector<std::string>>& storedTouches() const { return recorder_.storedTouches(); }

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override {
        recorder_.recordTouches(touches, false, *this);
        if (const auto next = this->nextResponder())
            next->touchesBegan(touches, event);
    }
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override {
        recorder_.recordTouches(touches, true, *this);
        if (const auto next = this->nextResponder())
            next->touchesEnded(touches, event);
    }

private:
    std::shared_ptr<CAAnimation> animation_;
    std::optional<std::string> uiTag_;
    RaVezFlexTouchRecorder recorder_;
};
