/*
 * Keeps one element view's touch records. recordTouches hands one touch, the container's clock and
 * the stored records to RaVezSingleAdView::recordTouch. userInteractionHistory then wraps the
 * records as strings under "touches".
 */
#include "RaVezFlexTouchRecorder.h"

#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/render/RaVezSingleAdView.h"
#include "platform/uikit/UITouchSet.h"

double RaVezFlexTouchRecorder::timeIntervalSinceFirstRender() const {
    // The container is held weakly, so once it is gone the records are timed at 0.
    const auto container = containerView_.lock();
    return container ? container->timeIntervalSinceFirstRender() : 0.0;
}

void RaVezFlexTouchRecorder::recordTouches(const UITouchSet& touches, bool isTouchEnd, const UIView& view) {
    if (const auto touch = touches.anyObject())
        RaVezSingleAdView::recordTouch(*touch, isTouchEnd, view, timeIntervalSinceFirstRender(),
                                       storedTouches_);
}

Value RaVezFlexTouchRecorder::userInteractionHistory() const {
    // Absent, rather than an empty dictionary, while no touch has been recorded.
    if (!storedTouches_)
        return Value();
    Array records;
    records.reserve(storedTouches_->size());
    for (const std::string& record : *storedTouches_)
        records.push_back(Value::string(record));
    return Value::dictionary(Dictionary{{"touches", Value::array(std::move(records))}});
}
