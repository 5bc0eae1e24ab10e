#pragma once

#include "ads/core/RaVezDelegate.h"
#include "platform/foundation/Geometry.h"
#include "platform/host/HostKeyResponder.h"
#include "platform/uikit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

class UIImageView;
class UIView;
class UIWindow;

// The common base of the landing pages (browser, canvas, search page): takes the whole screen in
// a window of its own, with an entry transition from the ad, and gives it back with the reverse.
// At most one landing page is on screen; a newer page takes over from the one on screen (or
// still coming on screen) without a second willPresentFullScreenModal and restores the
// application's own window at the very end. An alert over a page is no newer page: the page leaves
// the normal way under it and the alert gives the key back when it goes.
//
//     page->commandeerScreenFromAdView(adView, RaVezModalViewController::TransitionBackgroundExpand,
//                                      publisher);
//     ...
//     page->relinquishScreen();
//
// On a desktop the Escape key is the user's way out of the page whose window is key, whatever the
// page itself does: the page leaves as its own close control makes it (leaveAtUsersRequest).
//
// Subclasses build their content in loadViewWithBounds and may react in landingPageDidAppear and
// landingPageDidDisappear. A page keeps itself alive from commandeerScreenFromAdView until its
// final clean-up, so whoever made it may let go of it at any time. Main thread only; always owned
// through std::shared_ptr.
class RaVezModalViewController : public UIViewController, public HostKeyResponder {
public:
    enum Transition { TransitionNone = 0, TransitionBackgroundExpand = 1, TransitionAdMoveToTop = 2 };

    static constexpr const char* backgroundExpandAnimationID = "RaVezModalBackgroundExpand";
    static constexpr const char* adMoveToTopAnimationID = "RaVezModalAdMoveToTop";
    static constexpr const char* fadeInAnimationID = "LandingPageFadeIn";
    static constexpr const char* fadeOutAnimationID = "LandingPageFadeOut";
    static constexpr const char* backgroundShrinkAnimationID = "RaVezModalBackgroundShrink";
    // The fades and the background's growing and shrinking.
    static constexpr double transitionDuration = 0.4;

    // Where a page is in its presentation.
    enum class Phase {
        Idle,
        Entering, // the entry transition runs
        FadingIn,
        OnScreen,  // landingPageDidAppear has run
        FadingOut, // after relinquishScreen while key
        Leaving,   // the exit transition runs
        CleanedUp
    };

    RaVezModalViewController() = default;
    ~RaVezModalViewController() override;
    std::string className() const override { return "RaVezModalViewController"; }

    // Takes over the screen from `adView` (the ad view the page was opened from) with the
    // requested transition (a Transition value; any other behaves as none). Sends the delegate
    // willPresentFullScreenModal unless another landing page is on screen or coming on screen,
    // and only fades in while another page is about at all. Does nothing when the page has
    // already taken the screen once.
    void commandeerScreenFromAdView(std::shared_ptr<UIView> adView, int animation,
                                    std::weak_ptr<RaVezDelegate> delegate);
    // Gives the screen back: leaves at once and silently when a newer page has taken over;
    // otherwise fades out and runs the exit transition (sending didDismissFullScreenModal),
    // whether its window is key or an alert over it holds the key for now. Asked while the page
    // is still coming on screen, the page completes its entry and then leaves by the normal exit.
    // Asked again while leaving, or when not presenting, nothing.
    void relinquishScreen();

    // True when the application's key window is this page's window.
    bool isKeyWindow() const;
    // The window made key again when the screen is given back (the application's own window,
    // whichever page takes over from which).
    const std::shared_ptr<UIWindow>& previousKeyWindow() const { return previousKeyWindow_; }

    // The page shown now, after its fade-in; none when no page is.
    static std::shared_ptr<RaVezModalViewController> onScreenLandingPage();

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation /*orientation*/) const override {
        return true;
    }

    std::weak_ptr<RaVezDelegate> delegate() const { return delegate_; }
    const std::shared_ptr<UIView>& adView() const { return adView_; }
    const std::shared_ptr<UIWindow>& modalWindow() const { return modalWindow_; }
    // The transition chosen for this presentation.
    int transitionAnimation() const { return transitionAnimation_; }
    // The dimmed panel of the background-expand transition, in the ad view's window.
    const std::shared_ptr<UIView>& background() const { return background_; }
    // The picture of the ad of the ad-moves-to-top transition.
    const std::shared_ptr<UIImageView>& screenshotOfAd() const { return screenshotOfAd_; }
    Phase phase() const { return phase_; }

    // The steps between animations, run as the animations' did-stop operations and also called
    // directly; their arguments are not used. adStartAnimationDidStop starts the fade-in;
    // adFinishAnimationDidStop is the final clean-up. Each does nothing out of its turn.
    virtual void adStartAnimationDidStop(const std::optional<std::string>& animationID, bool finished,
                                         const std::shared_ptr<NSObject>& context);
    virtual void fadeInDidStop(const std::optional<std::string>& animationID, bool finished,
                               const std::shared_ptr<NSObject>& context);
    virtual void fadeOutDidStop(const std::optional<std::string>& animationID, bool finished,
                                const std::shared_ptr<NSObject>& context);
    virtual void adFinishAnimationDidStop(const std::optional<std::string>& animationID, bool finished,
                                          const std::shared_ptr<NSObject>& context);

    // HostKeyResponder: takes Escape, and leaves at the user's request unless already leaving.
    bool keyPressed(const std::string& key) override;

protected:
    // The user asked to leave (Escape): the page goes as its own close control makes it go. Here,
    // relinquishScreen.
    virtual void leaveAtUsersRequest() { relinquishScreen(); }

    // Builds the page's content inside view(), whose bounds are given.
    virtual void loadViewWithBounds(CGRect /*bounds*/) {}
    // The page has faded in and is the on-screen landing page.
    virtual void landingPageDidAppear() {}
    // The page's view has left its window.
    virtual void landingPageDidDisappear() {}

private:
    using Completion = void (RaVezModalViewController::*)(const std::optional<std::string>&, bool,
                                                          const std::shared_ptr<NSObject>&);

    std::shared_ptr<RaVezModalViewController> self();
    // Coming on screen or on screen: the page has not started giving the screen back.
    bool isPresenting() const;
    // A newer page that is presenting has taken the screen over from this one.
    bool hasBeenTakenOver() const;
    // The way out of a page that has been taken over: no fade, no notification.
    void leaveSilently();
    // Sets up the current animation block's delegate (this page) and its did-stop step.
    void setAnimationStep(Completion step);
    void startBackgroundExpand();
    bool startAdMoveToTop();
    void startFadeIn();

    std::weak_ptr<RaVezDelegate> delegate_;
    std::shared_ptr<UIView> adView_;
    std::shared_ptr<UIWindow> previousKeyWindow_;
    std::shared_ptr<UIWindow> modalWindow_;
    int transitionAnimation_ = TransitionNone;
    std::shared_ptr<UIView> background_;
    std::shared_ptr<UIImageView> screenshotOfAd_;

    Phase phase_ = Phase::Idle;
    // relinquishScreen was asked for before the page was on screen.
    bool relinquishWhenOnScreen_ = false;
    // Held from taking the screen until the final clean-up.
    std::shared_ptr<RaVezModalViewController> presenting_;
};
