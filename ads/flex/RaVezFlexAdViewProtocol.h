#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class CAAnimation;
class RaVezFlexAdContainerView;

// What every view of a flex ad offers (the container and the element views): the animation it
// runs when first shown, the tag that names it in the click data, and its interaction history.
class RaVezFlexAdViewProtocol {
public:
    virtual ~RaVezFlexAdViewProtocol() = default;

    // The animation the view runs when the ad is first shown; none for no animation.
    virtual const std::shared_ptr<CAAnimation>& animation() const = 0;
    virtual void setAnimation(std::shared_ptr<CAAnimation> animation) = 0;

    // The view's name in the click data; none for a view that reports nothing.
    virtual const std::optional<std::string>& uiTag() const = 0;
    virtual void setUiTag(std::optional<std::string> tag) = 0;

    // The view's history, ready for the click data; an absent Value when it has nothing to report.
    virtual Value userInteractionHistory() const = 0;

    // The tree has been shown for the first time: start the animation.
    virtual void viewDidAppear() = 0;

    // Optional: views that record touches keep a reference to their container, whose clock
    // times their records. respondsToSetContainerView tells the assembly whether to send it.
    virtual bool respondsToSetContainerView() const { return false; }
    virtual void setContainerView(std::weak_ptr<RaVezFlexAdContainerView> /*container*/) {}
};
