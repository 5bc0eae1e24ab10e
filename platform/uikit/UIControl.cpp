#include "UIControl.h"

#include "UITouch.h"
#include "platform/uikit/CGGeometry.h"

#include <algorithm>

void UIControl::addTarget(const std::shared_ptr<NSObject>& target, Action action, unsigned controlEvents) {
    if (!action || controlEvents == 0)
        return;
    registrations_.push_back({target, target != nullptr, target.get(), std::move(action), controlEvents});
}

void UIControl::removeTarget(const NSObject* target, unsigned controlEvents) {
    for (Registration& r : registrations_)
        if (!target || r.targetAddress == target)
            r.events &= ~controlEvents;
    registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                        [](const Registration& r) { return r.events == 0; }),
                         registrations_.end());
}

unsigned UIControl::allControlEvents() const {
    unsigned events = 0;
    for (const Registration& r : registrations_)
        events |= r.events;
    return events;
}

void UIControl::sendActionsForControlEvents(unsigned controlEvents, const std::shared_ptr<UIEvent>& event) {
    // An action may remove this control, or change the registrations.
    auto self = weak_from_this().lock();
    auto registrations = registrations_;
    for (const Registration& r : registrations) {
        if (!(r.events & controlEvents))
            continue;
        std::shared_ptr<NSObject> target = r.target.lock();
        if (r.hasTarget && !target)
            continue;
        r.action(*this, event);
    }
}

void UIControl::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!enabled) {
        highlighted_ = false;
        tracking_ = false;
    }
    stateDidChange();
}

void UIControl::setSelected(bool selected) {
    if (selected == selected_)
        return;
    selected_ = selected;
    stateDidChange();
}

void UIControl::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    stateDidChange();
}

unsigned UIControl::state() const {
    unsigned s = UIControlStateNormal;
    if (highlighted_)
        s |= UIControlStateHighlighted;
    if (!enabled_)
        s |= UIControlStateDisabled;
    if (selected_)
        s |= UIControlStateSelected;
    return s;
}

void UIControl::setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment) {
    horizontalAlignment_ = alignment;
    setNeedsLayout();
}

void UIControl::setContentVerticalAlignment(UIControlContentVerticalAlignment alignment) {
    verticalAlignment_ = alignment;
    setNeedsLayout();
}

bool UIControl::withinSlop(const UITouchSet& touches) {
    auto touch = touches.anyObject();
    if (!touch)
        return false;
    auto self = std::static_pointer_cast<UIView>(weak_from_this().lock());
    return CGRectContainsPoint(CGRectInset(bounds(), -touchSlop, -touchSlop), touch->locationInView(self));
}

void UIControl::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (!enabled_)
        return;
    auto self = weak_from_this().lock();
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    unsigned events = UIControlEventTouchDown;
    if (auto touch = touches.anyObject(); touch && touch->tapCount() > 1)
        events |= UIControlEventTouchDownRepeat;
    sendActionsForControlEvents(events, event);
}

void UIControl::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (!enabled_ || !tracking_)
        return;
    auto self = weak_from_this().lock();
    bool inside = withinSlop(touches);
    unsigned events = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    if (inside != touchInside_)
        events |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
    touchInside_ = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events, event);
}

void UIControl::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (!enabled_ || !tracking_)
        return;
    auto self = weak_from_this().lock();
    bool inside = withinSlop(touches);
    tracking_ = false;
    touchInside_ = inside;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside, event);
}

void UIControl::touchesCancelled(const UITouchSet& /*touches*/, const std::shared_ptr<UIEvent>& event) {
    if (!enabled_ || !tracking_)
        return;
    auto self = weak_from_this().lock();
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel, event);
}
