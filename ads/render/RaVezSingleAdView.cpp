/*
 * Drives the click animation as a chain of steps. animateForClick starts the pulse with this view
 * as its delegate; animationDidStop schedules addSpinner after clickAnimationStepDelay, passing
 * the icon's centre. addSpinner shows the spinner and, if a restore was asked for meanwhile,
 * schedules stopAnimationAndRestore. restoreAdAfterClickAnimation either marks that request or
 * schedules the restore at once. Each step is a one-shot timer kept in a member so it can be
 * invalidated; the file also handles the touch highlight and touch record strings.
 */
#include "RaVezSingleAdView.h"

#include "ads/core/RaVezAd.h"
#include "platform/animation/CAKeyframeAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CATransform3D.h"
#include "platform/foundation/NSStringUtilities.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UITouch.h"

#include <variant>

namespace {

constexpr double pulseDuration = 0.5;
constexpr double pulseSwellScale = 1.4;
// Just above zero rather than zero, so the scale transform stays invertible while the view all but
// vanishes.
constexpr double pulseShrunkScale = 0.001;
// A mid grey at half opacity, so the ad stays visible under the sheet.
constexpr double highlightWhite = 0.5;
constexpr double highlightAlpha = 0.5;

} // namespace

RaVezSingleAdView::RaVezSingleAdView(CGRect frame) : UIView(frame) {
    setOpaque(true);
}

RaVezSingleAdView::~RaVezSingleAdView() {
    invalidateTimer(removeSpinnerTimer_);
    invalidateTimer(addSpinnerTimer_);
}

std::shared_ptr<RaVezSingleAdView> RaVezSingleAdView::self() {
    // Callbacks keep the result as keepAlive, holding the view for their own run even if a timer
    // or animation drops its last other owner.
    return std::static_pointer_cast<RaVezSingleAdView>(weak_from_this().lock());
}

void RaVezSingleAdView::invalidateTimer(std::shared_ptr<NSTimer>& timer) {
    if (!timer)
        return;
    timer->invalidate();
    // Reset after invalidating, so a stale timer no longer equals the member and a second call
    // does nothing.
    timer.reset();
}

void RaVezSingleAdView::replaceTimer(std::shared_ptr<NSTimer>& timer,
                                     void (RaVezSingleAdView::*operation)(const std::shared_ptr<NSTimer>&),
                                     Value userInfo) {
    // The previous timer goes first, so at most one timer of each kind is pending.
    invalidateTimer(timer);
    // The timer holds the view until it has fired, as a scheduled timer holds its target.
    if (auto target = self())
        timer = NSTimer::scheduledTimerWithTimeInterval(clickAnimationStepDelay, target, operation,
                                                        std::move(userInfo), false);
}

std::shared_ptr<CAKeyframeAnimation>
RaVezSingleAdView::pulseAnimationWithDelegate(std::weak_ptr<CAAnimationDelegate> delegate) {
    auto pulse = CAKeyframeAnimation::animationWithKeyPath("transform");
    pulse->setKeyTimes({0.0, 0.4, 1.0});
    pulse->setValues({Value::geometry(CATransform3DIdentity),
                      Value::geometry(CATransform3DMakeScale(pulseSwellScale, pulseSwellScale, 1.0)),
                      Value::geometry(CATransform3DMakeScale(pulseShrunkScale, pulseShrunkScale, 1.0))});
    pulse->setDuration(pulseDuration);
    // Not removed and filled forwards, the view stays shrunk after the pulse until
    // stopAnimationAndRestore removes it by key.
    pulse->setRemovedOnCompletion(false);
    pulse->setFillMode(kCAFillModeForwards);
    pulse->setDelegate(std::move(delegate));
    return pulse;
}

void RaVezSingleAdView::animateForClick() {
    // Switched off before the check, so even with no animation view the ad stays untouchable until
    // stopAnimationAndRestore.
    setUserInteractionEnabled(false);
    auto animationView = clickAnimationView();
    if (!animationView)
        return;
    // Set only when a pulse really starts; without one, a restore request is scheduled straight
    // away.
    animatingForClick_ = true;
    // The animation holds this view only weakly as its delegate, so it does not keep the view
    // alive.
    std::weak_ptr<CAAnimationDelegate> delegate = self();
    animationView->layer()->addAnimation(pulseAnimationWithDelegate(std::move(delegate)), pulseAnimationKey);
}

void RaVezSingleAdView::animationDidStop(const std::shared_ptr<CAAnimation>& /*animation*/,
                                         bool /*finished*/) {
    auto keepAlive = self();
    // With the animation view gone the centre stays at the origin.
    CGPoint centre = CGPointZero;
    if (auto animationView = clickAnimationView()) {
        const CGRect frame = animationView->frame();
        centre = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    }
    // The centre travels in the timer's user info: a frame at (10, 20), 40 by 40, gives (30, 40).
    replaceTimer(addSpinnerTimer_, &RaVezSingleAdView::addSpinner, Value::geometry(centre));
}

void RaVezSingleAdView::addSpinner(const std::shared_ptr<NSTimer>& timer) {
    auto keepAlive = self();
    // The ad picks the spinner style; without an ad it is white.
    const int style = ad_ ? ad_->spinnerStyle() : UIActivityIndicatorViewStyleWhite;
    auto newSpinner =
        std::make_shared<UIActivityIndicatorView>(static_cast<UIActivityIndicatorViewStyle>(style));
    // spinner_ is weak: newSpinner keeps the spinner until a superview takes it, and with no
    // superview it is released on return.
    spinner_ = newSpinner;
    CGPoint centre = CGPointZero;
    // Any user info that is not a point leaves the spinner at the origin.
    if (timer)
        if (const Value::GeometryBox* box = timer->userInfo().asGeometry())
            if (const CGPoint* point = std::get_if<CGPoint>(box))
                centre = *point;
    newSpinner->setCenter(centre);
    // Where the icon was, above the ad's own drawing; the superview owns the spinner.
    if (auto animationView = clickAnimationView())
        if (auto superview = animationView->superview())
            superview->addSubview(newSpinner);
    newSpinner->startAnimating();
    // Cleared only once the spinner is up, so restores asked for during the pulse and the pause
    // are deferred until now.
    animatingForClick_ = false;
    if (removeSpinnerRequested_)
        replaceTimer(removeSpinnerTimer_, &RaVezSingleAdView::stopAnimationAndRestore, Value());
    // Cleared only when the firing timer is the stored one; a call with no timer or an older one
    // leaves a newer pending timer.
    if (timer && timer == addSpinnerTimer_)
        invalidateTimer(addSpinnerTimer_);
}

void RaVezSingleAdView::restoreAdAfterClickAnimation() {
    // A restoration asked for during the pulse waits until the spinner is up.
    if (animatingForClick_) {
        // addSpinner sees this flag and schedules the restore itself.
        removeSpinnerRequested_ = true;
        return;
    }
    replaceTimer(removeSpinnerTimer_, &RaVezSingleAdView::stopAnimationAndRestore, Value());
}

void RaVezSingleAdView::stopAnimationAndRestore(const std::shared_ptr<NSTimer>& timer) {
    auto keepAlive = self();
    if (auto shownSpinner = spinner())
        shownSpinner->removeFromSuperview();
    // The member is cleared even when the spinner had already gone.
    spinner_.reset();
    if (timer && timer == removeSpinnerTimer_)
        invalidateTimer(removeSpinnerTimer_);
    if (auto animationView = clickAnimationView())
        animationView->layer()->removeAnimationForKey(pulseAnimationKey);
    // Cleared so the next click starts without a deferred restore.
    removeSpinnerRequested_ = false;
    setUserInteractionEnabled(true);
}

void RaVezSingleAdView::setTouched(bool touched) {
    // A repeated state does nothing, so the sheet is never added twice.
    if (touched == touched_)
        return;
    if (!highlightView_) {
        // Made once, at the bounds of the first touch, and reused; it takes no touches, so they
        // still reach the ad.
        highlightView_ = std::make_shared<UIView>(bounds());
        highlightView_->setUserInteractionEnabled(false);
        highlightView_->setBackgroundColor(UIColor::colorWithWhite(highlightWhite, highlightAlpha));
    }
    if (touched)
        addSubview(highlightView_);
    else
        highlightView_->removeFromSuperview();
    touched_ = touched;
}

std::string RaVezSingleAdView::touchRecord(bool isTouchEnd, CGPoint location, double time) {
    // A touch that ends at (12.6, 30.2) at time 5.25 gives "1,13,30,5.250000".
    return std::string(isTouchEnd ? "1" : "0") + "," + formattedFixed(location.x, 0) + "," +
           formattedFixed(location.y, 0) + "," + formattedFixed(time, 6);
}

void RaVezSingleAdView::recordTouch(const UITouch& touch, bool isTouchEnd, const UIView& view, double time,
                                    std::optional<std::vector<std::string>>& history) {
    if (!history) {
        history.emplace();
        // Room for two records, a touch's start and its end.
        history->reserve(2);
    }
    CGPoint location;
    // A view with an owner is asked directly; otherwise the point is taken in window coordinates
    // and converted into the view's.
    if (auto owned = std::const_pointer_cast<UIView>(
            std::static_pointer_cast<const UIView>(view.weak_from_this().lock())))
        location = touch.locationInView(owned);
    else
        location = view.convertPointFromView(touch.locationInView(nullptr), nullptr);
    history->push_back(touchRecord(isTouchEnd, location, time));
}
