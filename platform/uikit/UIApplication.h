#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/uikit/UIResponder.h"
#include "platform/uikit/UITouch.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSURL;
class UIApplicationDelegate;
class UIWindow;

enum UIStatusBarStyle {
    UIStatusBarStyleDefault = 0,
    UIStatusBarStyleBlackTranslucent = 1,
    UIStatusBarStyleBlackOpaque = 2
};

// The running application: its windows, the key window, the status bar settings, URLs handed to
// the system, and the entry point for touches from the host.
//
// For the hosts:
//   windows()                   every window of the process in stacking order, back-most first
//                               (hidden ones included: the compositor skips them); a window's
//                               layer() is the root of what it shows, its frame is in screen
//                               points.
//   sendTouch(phase, point)     one finger, in screen points; the application hit-tests the
//                               windows (front-most first), keeps the touch's view from began to
//                               ended, and delivers through UIWindow::sendEvent.
//   setOpenURLHandler(handler)  who answers openURL (the desktop's handler, or nobody).
//   UIDisplay                   when to draw (see UIDisplay.h); the application attaches it to
//                               the main run loop when it is made.
//
// Main thread only.
class UIApplication : public UIResponder {
public:
    // Answers whether the URL was handed on.
    using OpenURLHandler = std::function<bool(const std::shared_ptr<NSURL>& url)>;

    // The process's application, made on first use.
    static std::shared_ptr<UIApplication> sharedApplication();
    // Forgets the process's application (tests start each case with a fresh one).
    static void resetSharedApplication();

    UIApplication();
    std::string className() const override { return "UIApplication"; }

    std::weak_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    // Tells the delegate that launching has finished (the host calls it once the main interface
    // file is loaded).
    void finishLaunching();
    // Tells the delegate and posts UIApplicationDidReceiveMemoryWarningNotification.
    void sendMemoryWarning();

    // Windows, back-most first: by window level, then in the order they were last ordered front
    // (made visible or key). The application does not own its windows: a window that is released
    // leaves the list.
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }
    // The key window's first responder, if any (the desktop host sends keys to it).
    std::shared_ptr<UIResponder> firstResponder() const;

    // Touches from the host. `finger` tells several simultaneous touches apart. A began phase for
    // a finger that is already down ends the old touch first (cancelled); moved, ended and
    // cancelled phases for a finger that is not down are ignored. While interaction events are
    // ignored, new touches are dropped; touches already down go on to their end.
    void sendTouch(UITouchPhase phase, CGPoint pointInScreen, int finger = 0);
    // Cancels every touch that is down (the host lost its window, say).
    void cancelAllTouches();
    // Two taps count as one double tap when the second lands within this time of the first
    // lifting and within tapSlop points of it.
    static constexpr double multipleTapInterval = 0.35;
    static constexpr CGFloat tapSlop = 25;

    void beginIgnoringInteractionEvents() { ++ignoringInteractionEvents_; }
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return ignoringInteractionEvents_ > 0; }

    // Hands a URL to the system: every URL is recorded, then passed to the handler, whose answer
    // is returned. Without a handler (or for no URL) the answer is false.
    bool openURL(const std::shared_ptr<NSURL>& url);
    void setOpenURLHandler(OpenURLHandler handler) { openURLHandler_ = std::move(handler); }
    // The text of every URL handed to openURL, in order (the headless host shows them).
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

    // The status bar. Its frame and hidden state are settings of the simulated screen, so that
    // tests can hide it or turn it sideways; the screen's application frame follows them. The
    // frame is in screen points: (0, 0, 320, 20) at the start, whatever is set afterwards. While
    // hidden, statusBarFrame() is empty (the setting is kept for when it is shown again).
    CGRect statusBarFrame() const;
    void setStatusBarFrame(CGRect frame);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(UIStatusBarStyle style, bool animated = false);
    bool isNetworkActivityIndicatorVisible() const { return networkActivityIndicatorVisible_; }
    void setNetworkActivityIndicatorVisible(bool visible);

    // Alerts and action sheets show in windows of their own, which the application holds from the
    // moment they are shown until they are dismissed (whoever made them may let go at once).
    // Front-most last.
    void holdPresentedWindow(const std::shared_ptr<UIWindow>& window);
    void releasePresentedWindow(const UIWindow* window);
    const std::vector<std::shared_ptr<UIWindow>>& presentedWindows() const { return presentedWindows_; }

    // The application is the last responder of every window; it passes nothing on.
    std::shared_ptr<UIResponder> nextResponder() const override { return nullptr; }

    // For UIWindow: a window registers itself when made, orders itself front when made visible,
    // and becomes key.
    void registerWindow(const std::shared_ptr<UIWindow>& window);
    void orderFront(const std::shared_ptr<UIWindow>& window);
    void setKeyWindow(const std::shared_ptr<UIWindow>& window);
    void windowLevelChanged();

private:
    struct WindowEntry {
        std::weak_ptr<UIWindow> window;
        std::uint64_t order = 0;
    };
    struct LastTap {
        CGPoint point;
        double time = 0;
        int count = 0;
    };

    std::shared_ptr<UIWindow> windowAtPoint(CGPoint pointInScreen, std::shared_ptr<UIView>& hit) const;
    void pruneWindows() const;
    void deliver(const std::shared_ptr<UITouch>& touch, int finger);

    std::weak_ptr<UIApplicationDelegate> delegate_;
    mutable std::vector<WindowEntry> windows_;
    std::uint64_t nextOrder_ = 1;
    std::weak_ptr<UIWindow> keyWindow_;

    std::map<int, std::shared_ptr<UITouch>> activeTouches_;
    std::optional<LastTap> lastTap_;
    int ignoringInteractionEvents_ = 0;

    std::vector<std::shared_ptr<UIWindow>> presentedWindows_;

    OpenURLHandler openURLHandler_;
    std::vector<std::string> openedURLs_;

    CGRect statusBarFrame_ = CGRectMake(0, 0, 320, 20);
    bool statusBarHidden_ = false;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
    bool networkActivityIndicatorVisible_ = false;
};
