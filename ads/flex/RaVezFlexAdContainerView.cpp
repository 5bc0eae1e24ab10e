#include "RaVezFlexAdContainerView.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezController.h"
#include "ads/flex/RaVezFlexAnimations.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CATransaction.h"
#include "platform/foundation/Clock.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UITouch.h"

#include <functional>

namespace {

// Visits `root` and then its subtree, depth first, each view before its subviews and subviews
// back-most first. The walk keeps its own stack, so a deep tree costs memory, not call depth,
// and it holds every view it has yet to visit, so a visit that changes the tree cannot free one.
void visitTree(UIView& root, const std::function<void(UIView&)>& visit) {
    std::vector<std::shared_ptr<UIView>> pending;
    const auto pushSubviews = [&pending](const UIView& view) {
        const auto& subviews = view.subviews();
        pending.insert(pending.end(), subviews.rbegin(), subviews.rend());
    };
    visit(root);
    pushSubviews(root);
    while (!pending.empty()) {
        const std::shared_ptr<UIView> view = std::move(pending.back());
        pending.pop_back();
        visit(*view);
        pushSubviews(*view);
    }
}

} // namespace

RaVezFlexAdContainerView::RaVezFlexAdContainerView(CGRect frame)
    : RaVezSingleAdView(frame), uiTag_(containerTag) {
    setOpaque(true);
}

RaVezFlexAdContainerView::~RaVezFlexAdContainerView() = default;

Value RaVezFlexAdContainerView::userInteractionHistory() const {
    if (!storedTouches_)
        return Value();
    Array touches;
    touches.reserve(storedTouches_->size());
    for (const std::string& record : *storedTouches_)
        touches.push_back(Value::string(record));
    return Value::dictionary(Dictionary{{touchesKey, Value::array(std::move(touches))}});
}

void RaVezFlexAdContainerView::viewDidAppear() {
    // A group's begin time counts from this moment, which the layer's own adding would not do.
    RaVezFlexAnimations::addAnimationToLayer(animation_, *layer());
}

void RaVezFlexAdContainerView::drawRect(CGRect /*rect*/) {
    // A view's viewDidAppear may change the tree, or let go of this container.
    const auto keepAlive = weak_from_this().lock();
    if (!firstRenderTime_) {
        firstRenderTime_ = Clock::shared().now();
        if (useCATransaction_)
            CATransaction::begin();
        recursivelySendViewDidAppearToView(*this);
        if (useCATransaction_)
            CATransaction::commit();
    }
    if (const std::shared_ptr<RaVezAd> shown = ad())
        shown->loadAccountingPixel();
}

void RaVezFlexAdContainerView::recursivelySendViewDidAppearToView(UIView& view) {
    visitTree(view, [](UIView& each) {
        if (auto* element = dynamic_cast<RaVezFlexAdViewProtocol*>(&each))
            element->viewDidAppear();
    });
}

double RaVezFlexAdContainerView::timeIntervalSinceFirstRender() const {
    if (!firstRenderTime_)
        return 0.0;
    return Clock::shared().now() - *firstRenderTime_;
}

bool RaVezFlexAdContainerView::touchIsInSelf(const UITouch& touch) const {
    auto owned =
        std::const_pointer_cast<UIView>(std::static_pointer_cast<const UIView>(weak_from_this().lock()));
    const CGPoint location =
        owned ? touch.locationInView(owned) : convertPointFromView(touch.locationInView(nullptr), nullptr);
    // Both comparisons are false for a value that is not a number.
    return CGRectContainsPoint(touchableArea_, location) &&
           timeIntervalSinceFirstRender() > static_cast<double>(initialTouchIgnoreDuration_);
}

void RaVezFlexAdContainerView::touchesBegan(const UITouchSet& touches,
                                            const std::shared_ptr<UIEvent>& /*event*/) {
    const auto touch = touches.anyObject();
    if (!touch || !touchIsInSelf(*touch))
        return;
    setTouched(true);
    recordTouch(*touch, false, *this, timeIntervalSinceFirstRender(), storedTouches_);
}

void RaVezFlexAdContainerView::touchesMoved(const UITouchSet& touches,
                                            const std::shared_ptr<UIEvent>& /*event*/) {
    if (const auto touch = touches.anyObject())
        setTouched(touchIsInSelf(*touch));
}

void RaVezFlexAdContainerView::touchesEnded(const UITouchSet& touches,
                                            const std::shared_ptr<UIEvent>& /*event*/) {
    setTouched(false);
    const auto touch = touches.anyObject();
    if (!touch || !touchIsInSelf(*touch))
        return;
    recordTouch(*touch, true, *this, timeIntervalSinceFirstRender(), storedTouches_);
    click();
}

void RaVezFlexAdContainerView::touchesCancelled(const UITouchSet& /*touches*/,
                                                const std::shared_ptr<UIEvent>& /*event*/) {
    setTouched(false);
}

void RaVezFlexAdContainerView::click() {
    // The controller may drop this view while it handles the click.
    const auto keepAlive = weak_from_this().lock();
    gatheredUserInteractionHistory_.emplace();
    gatheredUserInteractionHistory_->reserve(subviews().size());
    recursivelyGatherUserInteractionHistoryFromView(*this);
    const Value data = Value::dictionary(
        Dictionary{{interactionsKey, Value::dictionary(std::move(*gatheredUserInteractionHistory_))}});
    gatheredUserInteractionHistory_.reset();
    if (const auto owner = controller())
        owner->clickWithData(*this, data);
}

void RaVezFlexAdContainerView::recursivelyGatherUserInteractionHistoryFromView(UIView& view) {
    if (!gatheredUserInteractionHistory_)
        return;
    visitTree(view, [this](UIView& each) {
        const auto* element = dynamic_cast<const RaVezFlexAdViewProtocol*>(&each);
        if (!element || !element->uiTag())
            return;
        Value history = element->userInteractionHistory();
        if (!history.isAbsent())
            gatheredUserInteractionHistory_->set(*element->uiTag(), std::move(history));
    });
}

void RaVezFlexAdContainerView::didMoveToSuperview() {
    RaVezSingleAdView::didMoveToSuperview();
    // The ad owns its flex ad and the flex ad this container: holding the ad as well would keep
    // all three alive for ever. The controller takes a container out of the ad view only when a
    // fresh ad replaces it, so that is where the cycle is broken; a container that is merely moved
    // to another superview keeps its ad.
    if (!superview())
        setAd(nullptr);
}
