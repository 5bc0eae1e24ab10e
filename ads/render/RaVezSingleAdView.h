#pragma once

#include "platform/animation/CAAnimationDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAKeyframeAnimation;
class NSTimer;
class RaVezAd;
class RaVezController;
class UIActivityIndicatorView;
class UITouch;

// The base of every view that shows one ad inside the ad view: the ad and its controller, the
// click animation (the chosen subview swells and shrinks away, a spinner takes its place until
// the click has been answered), the touch highlight and the touch records sent with a click.
class RaVezSingleAdView : public UIView, public CAAnimationDelegate {
public:
    static constexpr const char* pulseAnimationKey = "RaVezPulseAnimation";
    // The pause after the pulse before the spinner shows, and before the view is restored.
    static constexpr double clickAnimationStepDelay = 0.3;

    explicit RaVezSingleAdView(CGRect frame);
    ~RaVezSingleAdView() override;
    std::string className() const override { return "RaVezSingleAdView"; }

    const std::shared_ptr<RaVezAd>& ad() const { return ad_; }
    virtual void setAd(std::shared_ptr<RaVezAd> ad) { ad_ = std::move(ad); }
    std::shared_ptr<RaVezController> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<RaVezController> controller) { controller_ = std::move(controller); }
    // The subview that pulses on a click (owned by its superview); none means clicks are not
    // animated.
    std::shared_ptr<UIView> clickAnimationView() const { return clickAnimationView_.lock(); }
    void setClickAnimationView(std::weak_ptr<UIView> view) { clickAnimationView_ = std::move(view); }
    // The spinner shown once the pulse is over (owned by its superview).
    std::shared_ptr<UIActivityIndicatorView> spinner() const { return spinner_.lock(); }
    void setSpinner(std::weak_ptr<UIActivityIndicatorView> spinner) { spinner_ = std::move(spinner); }

    // Called by the controller right after the ad has been told of the click.
    void animateForClick();
    // Called by the controller once the click has been answered (or has failed).
    void restoreAdAfterClickAnimation();
    // Timer targets of the click animation; stopAnimationAndRestore may also be called with no
    // timer.
    void stopAnimationAndRestore(const std::shared_ptr<NSTimer>& timer);
    void addSpinner(const std::shared_ptr<NSTimer>& timer);
    // The pulse has ended (whether or not it ran to its end).
    void animationDidStop(const std::shared_ptr<CAAnimation>& animation, bool finished) override;

    // Shows or hides the translucent sheet that marks a finger on the ad.
    void setTouched(bool touched);
    bool touched() const { return touched_; }

    // The state of the click animation, for whoever needs to watch it.
    bool animatingForClick() const { return animatingForClick_; }
    bool removeSpinnerRequested() const { return removeSpinnerRequested_; }
    const std::shared_ptr<NSTimer>& addSpinnerTimer() const { return addSpinnerTimer_; }
    const std::shared_ptr<NSTimer>& removeSpinnerTimer() const { return removeSpinnerTimer_; }
    const std::shared_ptr<UIView>& highlightView() const { return highlightView_; }

    // The click pulse, not yet started: on "transform", swelling to 1.4 times the size by 0.2 s
    // and shrinking to almost nothing by 0.5 s, where it stays until removed.
    static std::shared_ptr<CAKeyframeAnimation>
    pulseAnimationWithDelegate(std::weak_ptr<CAAnimationDelegate> delegate);

    // Appends one touch record "phase,x,y,time" to `history`, making the list first when there is
    // none (the caller keeps it as its stored touches).
    static void recordTouch(const UITouch& touch, bool isTouchEnd, const UIView& view, double time,
                            std::optional<std::vector<std::string>>& history);
    // One touch record: the phase (0 began, 1 ended), the position rounded to whole points and
    // the time with six decimals, as printf's "%i,%.0f,%.0f,%f" writes them in the "C" locale.
    static std::string touchRecord(bool isTouchEnd, CGPoint location, double time);

private:
    // This view as an owning pointer; none while it is not owned (inside its constructor).
    std::shared_ptr<RaVezSingleAdView> self();
    // Schedules a one-shot timer of the click animation in place of `timer`.
    void replaceTimer(std::shared_ptr<NSTimer>& timer,
                      void (RaVezSingleAdView::*operation)(const std::shared_ptr<NSTimer>&), Value userInfo);
    static void invalidateTimer(std::shared_ptr<NSTimer>& timer);

    std::shared_ptr<RaVezAd> ad_;
    std::weak_ptr<RaVezController> controller_;
    std::weak_ptr<UIView> clickAnimationView_;
    std::weak_ptr<UIActivityIndicatorView> spinner_;
    bool animatingForClick_ = false;
    bool removeSpinnerRequested_ = false;
    // Held besides the run loop's own reference, so that they can be invalidated at any time.
    std::shared_ptr<NSTimer> removeSpinnerTimer_;
    std::shared_ptr<NSTimer> addSpinnerTimer_;
    std::shared_ptr<UIView> highlightView_;
    bool touched_ = false;
};
