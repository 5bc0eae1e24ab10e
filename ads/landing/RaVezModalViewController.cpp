#include "RaVezModalViewController.h"

#include "platform/animation/CALayer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

std::weak_ptr<RaVezModalViewController>& onScreenPage() {
    static std::weak_ptr<RaVezModalViewController> page;
    return page;
}

// Every page from taking the screen until its final clean-up, oldest first.
std::vector<std::weak_ptr<RaVezModalViewController>>& livePages() {
    static std::vector<std::weak_ptr<RaVezModalViewController>> pages;
    std::erase_if(pages, [](const auto& page) { return page.expired(); });
    return pages;
}

// The ad's picture travels at a speed of 480 points (the screen's height) in 0.8 seconds. The
// platform took durations in single precision. A picture already above its target moves at once.
double moveDuration(CGFloat distance) {
    return std::max(0.0, static_cast<double>(static_cast<float>(distance / 480.0 * 0.8)));
}

// The ad's frame in the coordinates of `container` (null: the ad's window).
CGRect adFrameIn(const UIView& ad, const std::shared_ptr<UIView>& container) {
    auto superview = ad.superview();
    if (!superview)
        return ad.frame();
    if (!container)
        return superview->convertRectToView(ad.frame(), nullptr);
    return container->convertRectFromView(ad.frame(), superview);
}

} // namespace

RaVezModalViewController::~RaVezModalViewController() {
    // Only a page that never finished presenting can get here with a window.
    if (modalWindow_)
        modalWindow_->setHidden(true);
}

std::shared_ptr<RaVezModalViewController> RaVezModalViewController::onScreenLandingPage() {
    return onScreenPage().lock();
}

std::shared_ptr<RaVezModalViewController> RaVezModalViewController::self() {
    return std::static_pointer_cast<RaVezModalViewController>(
        std::static_pointer_cast<UIViewController>(weak_from_this().lock()));
}

bool RaVezModalViewController::isPresenting() const {
    return phase_ == Phase::Entering || phase_ == Phase::FadingIn || phase_ == Phase::OnScreen;
}

bool RaVezModalViewController::hasBeenTakenOver() const {
    const auto& pages = livePages();
    auto mine = std::find_if(pages.begin(), pages.end(),
                             [this](const auto& page) { return page.lock().get() == this; });
    if (mine == pages.end())
        return false;
    return std::any_of(std::next(mine), pages.end(), [](const auto& page) {
        auto newer = page.lock();
        return newer && newer->isPresenting();
    });
}

bool RaVezModalViewController::isKeyWindow() const {
    return modalWindow_ && UIApplication::sharedApplication()->keyWindow() == modalWindow_;
}

void RaVezModalViewController::setAnimationStep(Completion step) {
    UIView::setAnimationDelegate(self());
    std::weak_ptr<RaVezModalViewController> weak = self();
    UIView::setAnimationDidStopSelector([weak, step](const std::optional<std::string>& animationID,
                                                     bool finished,
                                                     const std::shared_ptr<NSObject>& context) {
        if (auto page = weak.lock())
            ((*page).*step)(animationID, finished, context);
    });
}

// ---- Taking the screen

void RaVezModalViewController::commandeerScreenFromAdView(std::shared_ptr<UIView> adView, int animation,
                                                          std::weak_ptr<RaVezDelegate> delegate) {
    auto keep = self();
    if (!keep || phase_ != Phase::Idle)
        return;
    RunLoop::main().keepAlive(keep);
    presenting_ = keep;
    phase_ = Phase::Entering;
    adView_ = std::move(adView);
    delegate_ = std::move(delegate);

    auto application = UIApplication::sharedApplication();
    // The newest page still about, whether it is coming on screen, on screen or on its way out.
    auto& pages = livePages();
    auto newest = pages.empty() ? nullptr : pages.back().lock();
    pages.push_back(keep);
    // A page that has not started giving the screen back is taken over without a word; one that
    // is leaving has told the publisher already, so this is a presentation of its own.
    const bool takesOver = newest && newest->isPresenting();
    // Either way the application's own window comes back at the very end, not a page's.
    previousKeyWindow_ = newest ? newest->previousKeyWindow() : application->keyWindow();
    if (!takesOver) {
        if (auto publisher = delegate_.lock())
            publisher->willPresentFullScreenModal();
    }

    modalWindow_ = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    auto content = view();
    modalWindow_->addSubview(content);
    loadViewWithBounds(content->bounds());

    // Another page still works with the ad view and the screen: this one only fades in.
    if (newest) {
        transitionAnimation_ = TransitionNone;
    } else if (animation == TransitionAdMoveToTop) {
        auto keyWindow = application->keyWindow();
        transitionAnimation_ =
            keyWindow && keyWindow->subviews().size() == 1 ? TransitionAdMoveToTop : TransitionNone;
    } else {
        transitionAnimation_ = animation;
    }

    switch (transitionAnimation_) {
    case TransitionBackgroundExpand:
        startBackgroundExpand();
        break;
    case TransitionAdMoveToTop:
        if (startAdMoveToTop())
            break;
        [[fallthrough]];
    default:
        adStartAnimationDidStop(fadeInAnimationID, true, nullptr);
        break;
    }
}

void RaVezModalViewController::startBackgroundExpand() {
    auto adWindow = adView_ ? adView_->window() : nullptr;
    if (!adWindow) {
        // Nothing to grow from: the page simply fades in.
        transitionAnimation_ = TransitionNone;
        adStartAnimationDidStop(fadeInAnimationID, true, nullptr);
        return;
    }
    background_ = std::make_shared<UIView>(adFrameIn(*adView_, nullptr));
    background_->setBackgroundColor(UIColor::colorWithWhite(0.2, 0.9));
    adWindow->addSubview(background_);

    UIView::beginAnimations(backgroundExpandAnimationID);
    UIView::setAnimationDuration(transitionDuration);
    setAnimationStep(&RaVezModalViewController::adStartAnimationDidStop);
    background_->setFrame(UIScreen::mainScreen()->applicationFrame());
    UIView::commitAnimations();
}

bool RaVezModalViewController::startAdMoveToTop() {
    auto adWindow = adView_ ? adView_->window() : nullptr;
    if (!adWindow) {
        transitionAnimation_ = TransitionNone;
        return false;
    }
    auto application = UIApplication::sharedApplication();
    const bool statusBarHidden = application->isStatusBarHidden();
    const CGRect statusBar = statusBarHidden ? CGRectZero : application->statusBarFrame();
    const CGFloat barHeight = statusBar.size.height, barWidth = statusBar.size.width;
    const CGRect applicationFrame = UIScreen::mainScreen()->applicationFrame();

    // A single view that fills the screen, status bar included, holds the picture instead of the
    // window, so that the picture moves with the application's content.
    std::shared_ptr<UIView> container = adWindow;
    if (adWindow->subviews().size() == 1) {
        auto only = adWindow->subviews().front();
        const CGRect onlyBounds = only->bounds();
        if (barHeight + barWidth + onlyBounds.size.width + onlyBounds.size.height + 1.0 >
            applicationFrame.size.width + applicationFrame.size.height)
            container = only;
    }

    const CGRect adBounds = adView_->bounds();
    UIGraphicsBeginImageContext(adBounds.size);
    if (auto context = UIGraphicsGetCurrentContext()) {
        CGContextTranslateCTM(context, -adBounds.origin.x, -adBounds.origin.y);
        adView_->layer()->renderInContext(context);
    }
    screenshotOfAd_ = std::make_shared<UIImageView>(UIGraphicsGetImageFromCurrentImageContext());
    UIGraphicsEndImageContext();

    screenshotOfAd_->setFrame(adFrameIn(*adView_, container));
    container->addSubview(screenshotOfAd_);
    adView_->setHidden(true);

    // A sideways status bar is as thick as its narrow side.
    const CGFloat top = container == adWindow && !statusBarHidden ? std::min(barHeight, barWidth) : 0;
    const CGRect target = CGRectMake(0, top, adWindow->bounds().size.width, adBounds.size.height);
    const CGRect start = screenshotOfAd_->frame();
    if (CGRectEqualToRect(start, target)) {
        adStartAnimationDidStop(fadeInAnimationID, true, nullptr);
        return true;
    }
    UIView::beginAnimations(adMoveToTopAnimationID, adView_);
    UIView::setAnimationBeginsFromCurrentState(true);
    UIView::setAnimationDuration(moveDuration(start.origin.y));
    UIView::setAnimationCurve(UIViewAnimationCurveEaseIn);
    setAnimationStep(&RaVezModalViewController::adStartAnimationDidStop);
    screenshotOfAd_->setFrame(target);
    UIView::commitAnimations();
    return true;
}

// ---- Fading in

void RaVezModalViewController::adStartAnimationDidStop(const std::optional<std::string>& /*animationID*/,
                                                       bool /*finished*/,
                                                       const std::shared_ptr<NSObject>& /*context*/) {
    if (phase_ != Phase::Entering || !modalWindow_)
        return;
    // A newer page took over during the entry and shows instead; this one leaves, unseen, once
    // that page has faded in.
    if (hasBeenTakenOver())
        return;
    phase_ = Phase::FadingIn;
    startFadeIn();
}

void RaVezModalViewController::startFadeIn() {
    modalWindow_->setAlpha(0);
    modalWindow_->makeKeyAndVisible();
    UIView::beginAnimations(fadeInAnimationID);
    UIView::setAnimationDuration(transitionDuration);
    setAnimationStep(&RaVezModalViewController::fadeInDidStop);
    modalWindow_->setAlpha(1.0);
    UIView::commitAnimations();
}

void RaVezModalViewController::fadeInDidStop(const std::optional<std::string>& /*animationID*/,
                                             bool /*finished*/,
                                             const std::shared_ptr<NSObject>& /*context*/) {
    if (phase_ != Phase::FadingIn)
        return;
    auto keep = self();
    // The pages this one took over from no longer hold the key window, so they leave without a
    // word, wherever they were in their own presentation.
    std::vector<std::shared_ptr<RaVezModalViewController>> older;
    for (const auto& page : livePages()) {
        auto live = page.lock();
        if (live == keep)
            break;
        if (live && live->isPresenting())
            older.push_back(std::move(live));
    }
    for (const auto& page : older)
        page->relinquishScreen();
    onScreenPage() = keep;
    phase_ = Phase::OnScreen;
    landingPageDidAppear();
    // Asked to leave while coming on screen: the entry is complete, now the normal exit.
    if (relinquishWhenOnScreen_ && phase_ == Phase::OnScreen) {
        relinquishWhenOnScreen_ = false;
        relinquishScreen();
    }
}

// ---- Giving the screen back

bool RaVezModalViewController::keyPressed(const std::string& key) {
    if (key != escapeKey)
        return false;
    if (isPresenting())
        leaveAtUsersRequest();
    return true;
}

void RaVezModalViewController::relinquishScreen() {
    if (!isPresenting())
        return;
    auto keep = self();
    RunLoop::main().keepAlive(keep);

    // A newer page holds the key window (or is about to) and restores the application's own at
    // its end.
    if (hasBeenTakenOver()) {
        leaveSilently();
        return;
    }
    if (phase_ == Phase::Entering || phase_ == Phase::FadingIn) {
        relinquishWhenOnScreen_ = true;
        return;
    }

    // The newest page leaves the normal way even when it is not the key window: whatever came up
    // over it (an alert) is no landing page and gives the key back when it goes.
    phase_ = Phase::FadingOut;
    if (auto publisher = delegate_.lock())
        publisher->didDismissFullScreenModal();
    if (phase_ != Phase::FadingOut || !modalWindow_)
        return;
    UIView::beginAnimations(fadeOutAnimationID);
    UIView::setAnimationDuration(transitionDuration);
    setAnimationStep(&RaVezModalViewController::fadeOutDidStop);
    modalWindow_->setAlpha(0);
    UIView::commitAnimations();
    // The panel stands behind the whole page while it fades, then shrinks back to the ad.
    if (background_)
        background_->setFrame(view()->frame());
}

void RaVezModalViewController::leaveSilently() {
    phase_ = Phase::Leaving;
    view()->removeFromSuperview();
    adFinishAnimationDidStop(std::nullopt, true, nullptr);
    landingPageDidDisappear();
}

void RaVezModalViewController::fadeOutDidStop(const std::optional<std::string>& /*animationID*/,
                                              bool /*finished*/,
                                              const std::shared_ptr<NSObject>& /*context*/) {
    if (phase_ != Phase::FadingOut)
        return;
    auto keep = self();
    phase_ = Phase::Leaving;
    view()->removeFromSuperview();
    landingPageDidDisappear();
    if (phase_ != Phase::Leaving)
        return;
    if (modalWindow_) {
        // Whatever came up over the page and holds the key (an alert, a newer page) keeps it.
        auto keyWindow = UIApplication::sharedApplication()->keyWindow();
        if (previousKeyWindow_ && (!keyWindow || keyWindow == modalWindow_))
            previousKeyWindow_->makeKeyAndVisible();
        // Faded out and empty: hidden now, so that an alert going later does not hand the key
        // back to it.
        modalWindow_->setHidden(true);
    }

    if (background_ && adView_) {
        UIView::beginAnimations(backgroundShrinkAnimationID);
        UIView::setAnimationDuration(transitionDuration);
        setAnimationStep(&RaVezModalViewController::adFinishAnimationDidStop);
        background_->setFrame(adFrameIn(*adView_, nullptr));
        UIView::commitAnimations();
    } else if (screenshotOfAd_ && screenshotOfAd_->superview() && adView_) {
        auto container = screenshotOfAd_->superview();
        const CGRect home = adFrameIn(*adView_, container);
        UIView::beginAnimations(adMoveToTopAnimationID);
        UIView::setAnimationDuration(moveDuration(home.origin.y));
        UIView::setAnimationCurve(UIViewAnimationCurveEaseOut);
        setAnimationStep(&RaVezModalViewController::adFinishAnimationDidStop);
        screenshotOfAd_->setFrame(home);
        UIView::commitAnimations();
    } else {
        adFinishAnimationDidStop(fadeOutAnimationID, true, nullptr);
    }
}

void RaVezModalViewController::adFinishAnimationDidStop(const std::optional<std::string>& /*animationID*/,
                                                        bool /*finished*/,
                                                        const std::shared_ptr<NSObject>& /*context*/) {
    if (phase_ != Phase::Leaving)
        return;
    // Whoever made the page may have let go of it: it goes once this event is over.
    if (auto keep = self())
        RunLoop::main().keepAlive(keep);
    phase_ = Phase::CleanedUp;

    if (background_)
        background_->removeFromSuperview();
    background_.reset();
    if (screenshotOfAd_)
        screenshotOfAd_->removeFromSuperview();
    screenshotOfAd_.reset();
    if (adView_)
        adView_->setHidden(false);
    adView_.reset();
    if (modalWindow_)
        modalWindow_->setHidden(true);
    modalWindow_.reset();
    previousKeyWindow_.reset();
    if (onScreenPage().lock().get() == this)
        onScreenPage().reset();
    std::erase_if(livePages(), [this](const auto& page) { return page.lock().get() == this; });
    presenting_.reset();
}
