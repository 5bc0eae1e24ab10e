#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class RaVezFlexAdContainerView;
class UITouchSet;
class UIView;

// The touch records of one element view that records touches (label, image and plain views):
// the container whose clock times the records, and the records themselves, which stay for the
// life of the view (a click reports them without clearing them).
class RaVezFlexTouchRecorder {
public:
    std::shared_ptr<RaVezFlexAdContainerView> containerView() const { return containerView_.lock(); }
    void setContainerView(std::weak_ptr<RaVezFlexAdContainerView> container) {
        containerView_ = std::move(container);
    }
    // None until the first recorded touch.
    const std::optional<std::vector<std::string>>& storedTouches() const { return storedTouches_; }

    // The container's clock; 0 without a container.
    double timeIntervalSinceFirstRender() const;
    // Appends a record of any one of the touches, located in `view`; nothing for no touches.
    void recordTouches(const UITouchSet& touches, bool isTouchEnd, const UIView& view);
    // {"touches": the records}, or absent before the first record.
    Value userInteractionHistory() const;

private:
    std::weak_ptr<RaVezFlexAdContainerView> containerView_;
    std::optional<std::vector<std::string>> storedTouches_;
};
