/*
 * The plain rectangle's own touch handling. Each touch that begins or ends is recorded on the
 * view, with false for a begin and true for an end, and then handed to the next responder. The
 * view's stored animation is added to its layer once it appears.
 */
#include "RaVezPlainView.h"

#include "ads/flex/RaVezFlexAnimations.h"

RaVezPlainView::RaVezPlainView(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(true);
}

RaVezPlainView::~RaVezPlainView() = default;

void RaVezPlainView::viewDidAppear() {
    RaVezFlexAnimations::addAnimationToLayer(animation_, *layer());
}

void RaVezPlainView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    recorder_.recordTouches(touches, false, *this);
    // The container behind the view highlights and clicks on the same touch.
    if (const auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void RaVezPlainView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    recorder_.recordTouches(touches, true, *this);
    if (const auto next = nextResponder())
        next->touchesEnded(touches, event);
}
