#include "UIEvent.h"

#include "UITouch.h"

UITouchSet UIEvent::touchesForView(const std::shared_ptr<UIView>& view) const {
    UITouchSet matching;
    for (const auto& touch : touches_)
        if (touch->view() == view)
            matching.add(touch);
    return matching;
}

UITouchSet UIEvent::touchesForWindow(const std::shared_ptr<UIWindow>& window) const {
    UITouchSet matching;
    for (const auto& touch : touches_)
        if (touch->window() == window)
            matching.add(touch);
    return matching;
}
