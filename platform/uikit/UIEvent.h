#pragma once

#include "platform/foundation/NSObject.h"
#include "platform/uikit/UITouchSet.h"

#include <memory>

class UIView;
class UIWindow;

// One touch event: the touches that changed, with the others that are down.
class UIEvent : public NSObject {
public:
    UIEvent(UITouchSet touches, double timestamp) : touches_(std::move(touches)), timestamp_(timestamp) {}
    std::string className() const override { return "UIEvent"; }

    const UITouchSet& allTouches() const { return touches_; }
    UITouchSet touchesForView(const std::shared_ptr<UIView>& view) const;
    UITouchSet touchesForWindow(const std::shared_ptr<UIWindow>& window) const;
    // Steady seconds of the shared clock.
    double timestamp() const { return timestamp_; }

private:
    UITouchSet touches_;
    double timestamp_;
};
