/*
 * Records each touch as it begins and ends through recorder_, flagged as an end only in
 * touchesEnded, then forwards it to the next responder. viewDidAppear starts the assigned
 * animation relative to the appearance.
 */
#include "RaVezLabelView.h"

#include "ads/flex/RaVezFlexAnimations.h"

RaVezLabelView::RaVezLabelView(CGRect frame) : UILabel(frame) {
    // Enabled so the label receives the touches it records.
    setUserInteractionEnabled(true);
}

RaVezLabelView::~RaVezLabelView() = default;

void RaVezLabelView::viewDidAppear() {
    RaVezFlexAnimations::addAnimationToLayer(animation_, *layer());
}

void RaVezLabelView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    recorder_.recordTouches(touches, false, *this);
    // The container behind the view highlights and clicks on the same touch.
    if (const auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void RaVezLabelView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    recorder_.recordTouches(touches, true, *this);
    if (const auto next = nextResponder())
        next->touchesEnded(touches, event);
}
