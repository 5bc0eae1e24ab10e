#include "UIApplication.h"

#include "UIApplicationDelegate.h"
#include "UIDisplay.h"
#include "UIEvent.h"
#include "UIWindow.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<UIApplication>& instance() {
    static std::shared_ptr<UIApplication> application;
    return application;
}

bool finite(CGRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

} // namespace

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    auto& application = instance();
    if (!application)
        application = std::make_shared<UIApplication>();
    return application;
}

void UIApplication::resetSharedApplication() {
    instance().reset();
}

UIApplication::UIApplication() {
    // Animations and layout need the display tick whether or not a host draws.
    if (!UIDisplay::shared().isAttached())
        UIDisplay::shared().attach(RunLoop::main());
}

void UIApplication::finishLaunching() {
    auto self = sharedAs<UIApplication>();
    if (auto delegate = delegate_.lock())
        delegate->applicationDidFinishLaunching(*this);
}

void UIApplication::sendMemoryWarning() {
    auto self = sharedAs<UIApplication>();
    if (auto delegate = delegate_.lock())
        delegate->applicationDidReceiveMemoryWarning(*this);
    NSNotificationCenter::defaultCenter().postNotificationName(
        "UIApplicationDidReceiveMemoryWarningNotification", self);
}

// ---- Windows

void UIApplication::pruneWindows() const {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [](const WindowEntry& entry) { return entry.window.expired(); }),
                   windows_.end());
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    pruneWindows();
    struct Sorted {
        std::shared_ptr<UIWindow> window;
        std::uint64_t order;
    };
    std::vector<Sorted> sorted;
    for (const WindowEntry& entry : windows_)
        if (auto window = entry.window.lock())
            sorted.push_back({std::move(window), entry.order});
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        if (a.window->windowLevel() != b.window->windowLevel())
            return a.window->windowLevel() < b.window->windowLevel();
        return a.order < b.order;
    });
    std::vector<std::shared_ptr<UIWindow>> result;
    result.reserve(sorted.size());
    for (auto& s : sorted)
        result.push_back(std::move(s.window));
    return result;
}

void UIApplication::registerWindow(const std::shared_ptr<UIWindow>& window) {
    if (!window)
        return;
    pruneWindows();
    for (const WindowEntry& entry : windows_)
        if (entry.window.lock() == window)
            return;
    windows_.push_back({window, nextOrder_++});
}

void UIApplication::orderFront(const std::shared_ptr<UIWindow>& window) {
    if (!window)
        return;
    registerWindow(window);
    for (WindowEntry& entry : windows_)
        if (entry.window.lock() == window)
            entry.order = nextOrder_++;
}

void UIApplication::windowLevelChanged() {
    pruneWindows();
}

void UIApplication::setKeyWindow(const std::shared_ptr<UIWindow>& window) {
    auto old = keyWindow_.lock();
    if (old == window)
        return;
    keyWindow_ = window;
    if (old)
        old->resignKeyWindow();
    if (window)
        window->becomeKeyWindow();
}

std::shared_ptr<UIResponder> UIApplication::firstResponder() const {
    auto window = keyWindow();
    return window ? window->firstResponder() : nullptr;
}

// ---- Touches

std::shared_ptr<UIWindow> UIApplication::windowAtPoint(CGPoint pointInScreen,
                                                       std::shared_ptr<UIView>& hit) const {
    auto all = windows();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if ((hit = (*it)->hitTest((*it)->convertPointFromScreen(pointInScreen), nullptr)))
            return *it;
    }
    return nullptr;
}

void UIApplication::sendTouch(UITouchPhase phase, CGPoint pointInScreen, int finger) {
    if (!std::isfinite(pointInScreen.x) || !std::isfinite(pointInScreen.y) || phase == UITouchPhaseStationary)
        return;
    auto self = sharedAs<UIApplication>();
    const double now = Clock::shared().now();
    auto found = activeTouches_.find(finger);

    if (phase != UITouchPhaseBegan) {
        if (found == activeTouches_.end())
            return;
        auto touch = found->second;
        auto window = touch->window();
        touch->update(phase, window ? window->convertPointFromScreen(pointInScreen) : pointInScreen, now);
        if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled)
            activeTouches_.erase(finger);
        deliver(touch, finger);
        if (phase == UITouchPhaseEnded)
            lastTap_ = LastTap{pointInScreen, now, touch->tapCount()};
        return;
    }

    if (found != activeTouches_.end()) {
        auto stale = found->second;
        activeTouches_.erase(found);
        stale->update(UITouchPhaseCancelled, stale->locationInView(nullptr), now);
        deliver(stale, finger);
    }
    if (isIgnoringInteractionEvents())
        return;

    std::shared_ptr<UIView> hit;
    auto window = windowAtPoint(pointInScreen, hit);
    int tapCount = 1;
    if (lastTap_ && now - lastTap_->time <= multipleTapInterval &&
        std::hypot(pointInScreen.x - lastTap_->point.x, pointInScreen.y - lastTap_->point.y) <= tapSlop)
        tapCount = lastTap_->count + 1;
    auto touch = std::make_shared<UITouch>(
        window, hit, window ? window->convertPointFromScreen(pointInScreen) : pointInScreen, now, tapCount);

    // A view that wants its touches alone gets them alone, and a view without multiple touch
    // gets only the first finger.
    if (hit) {
        for (const auto& [otherFinger, other] : activeTouches_) {
            auto otherView = other->view();
            if (!otherView)
                continue;
            if (otherView->isExclusiveTouch() || hit->isExclusiveTouch() ||
                (otherView == hit && !hit->isMultipleTouchEnabled())) {
                touch->detachFromView();
                break;
            }
        }
    }
    activeTouches_[finger] = touch;
    deliver(touch, finger);
}

void UIApplication::deliver(const std::shared_ptr<UITouch>& touch, int finger) {
    auto window = touch->window();
    if (!window || !touch->view())
        return;
    UITouchSet all;
    all.add(touch);
    for (const auto& [otherFinger, other] : activeTouches_) {
        if (otherFinger == finger)
            continue;
        other->update(UITouchPhaseStationary, CGPointZero, 0);
        all.add(other);
    }
    window->sendEvent(std::make_shared<UIEvent>(std::move(all), touch->timestamp()));
}

void UIApplication::cancelAllTouches() {
    auto self = sharedAs<UIApplication>();
    auto touches = std::move(activeTouches_);
    activeTouches_.clear();
    const double now = Clock::shared().now();
    for (auto& [finger, touch] : touches) {
        touch->update(UITouchPhaseCancelled, touch->locationInView(nullptr), now);
        deliver(touch, finger);
    }
}

void UIApplication::endIgnoringInteractionEvents() {
    if (ignoringInteractionEvents_ > 0)
        --ignoringInteractionEvents_;
}

// ---- The system

bool UIApplication::openURL(const std::shared_ptr<NSURL>& url) {
    if (!url)
        return false;
    openedURLs_.push_back(url->absoluteString());
    auto handler = openURLHandler_;
    return handler ? handler(url) : false;
}

void UIApplication::holdPresentedWindow(const std::shared_ptr<UIWindow>& window) {
    if (!window ||
        std::find(presentedWindows_.begin(), presentedWindows_.end(), window) != presentedWindows_.end())
        return;
    presentedWindows_.push_back(window);
}

void UIApplication::releasePresentedWindow(const UIWindow* window) {
    auto found = std::find_if(presentedWindows_.begin(), presentedWindows_.end(),
                              [window](const auto& held) { return held.get() == window; });
    if (found == presentedWindows_.end())
        return;
    // The window may be the last owner of whoever called; it goes once the caller is done.
    auto released = std::move(*found);
    presentedWindows_.erase(found);
    RunLoop::main().keepAlive(std::move(released));
}

CGRect UIApplication::statusBarFrame() const {
    return statusBarHidden_ ? CGRectZero : statusBarFrame_;
}

void UIApplication::setStatusBarFrame(CGRect frame) {
    if (finite(frame))
        statusBarFrame_ = frame;
}

void UIApplication::setStatusBarHidden(bool hidden, bool /*animated*/) {
    statusBarHidden_ = hidden;
}

void UIApplication::setStatusBarStyle(UIStatusBarStyle style, bool /*animated*/) {
    statusBarStyle_ = style;
}

void UIApplication::setNetworkActivityIndicatorVisible(bool visible) {
    networkActivityIndicatorVisible_ = visible;
}
