#pragma once

#include "ads/landing/RaVezITunesURLCleaner.h"
#include "ads/landing/RaVezModalViewController.h"
#include "platform/foundation/Geometry.h"
#include "platform/uikit/UIActionSheetDelegate.h"
#include "platform/web/UIWebViewDelegate.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSURL;
class UIActivityIndicatorView;
class UIBarButtonItem;
class UINavigationBar;
class UINavigationItem;
class UIToolbar;
class UIView;
class UIWebView;

// The embedded browser: a clicked ad's web page on a full-screen landing page, with the page's
// title, a Done button and a loading spinner on top and back, forward, reload or stop and an
// action button (open in the system browser, mail the link) at the bottom. Only the page's own
// web content stays inside: other schemes, map and video links go to the system, and store links
// go through the store link cleaner first. Other schemes and store links leave only on the user's
// say-so, once for each touch of the page (or the click that opened it) a moment before; what the
// page asks for by itself is refused, or a store link loads inside. Load failures become a short
// alert.
//
//     auto browser = RaVezBrowserController::create();
//     browser->presentBrowserFromView(adView, url, publisher); // it keeps itself while shown
//
// Done gives the screen back at once; the web view is stopped, cut off from the browser and kept
// for 10 seconds more, so nothing it reports late reaches the browser. Main thread only.
class RaVezBrowserController : public RaVezModalViewController,
                               public UIWebViewDelegate,
                               public UIActionSheetDelegate,
                               public RaVezITunesURLCleanerDelegate {
public:
    // Host prefixes of the map service (each ends with a dot, so every country domain matches)
    // and the host names of the video site; links to them are the system's.
    static constexpr std::array<const char*, 2> mapServiceHostPrefixes = {"maps.example.", "local.example."};
    static constexpr std::array<const char*, 2> videoSiteHosts = {"video.example", "www.video.example"};
    // How long a closed browser's web view is kept, in seconds.
    static constexpr double webViewReleaseDelay = 10.0;
    static constexpr CGFloat barHeight = 44;
    static constexpr CGFloat spinnerSize = 20;

    static std::shared_ptr<RaVezBrowserController> create();
    RaVezBrowserController() = default;
    ~RaVezBrowserController() override;
    std::string className() const override { return "RaVezBrowserController"; }

    // The toolbar icons' names in the image cache: back, back_disable, forward, forward_disable.
    static std::vector<std::string> browserIcons();

    // Starts loading the URL in a new web view and takes the screen from the ad view with the
    // background-expand transition, so the page loads while the transition runs. A browser is
    // presented once; a second call does nothing.
    void presentBrowserFromView(std::shared_ptr<UIView> adView, std::shared_ptr<NSURL> url,
                                std::weak_ptr<RaVezDelegate> delegate);

    // The Done button: gives the screen back (see above).
    void dismissModal();
    // The action button: "Launch Safari", "Email link" and "Cancel" from the bottom toolbar.
    void systemAction();
    // Opens the shown page's URL with the system.
    void launchSafari();
    // Opens a mail message whose subject is the page's title and whose body is its URL.
    void mail();
    void refreshTopToolbar();
    void refreshBottomToolbar();

    // A plain image button showing the cached image of `imageName` when enabled and of
    // `disabledImageName` when not (no image when the cache lacks it; the button still works).
    static std::shared_ptr<UIBarButtonItem>
    barButtonItemWithImageName(const std::string& imageName, const std::string& disabledImageName,
                               bool isEnabled, const std::shared_ptr<NSObject>& target,
                               std::function<void(UIBarButtonItem&)> action);

    // The message shown for a failed load with this URL-loading error code (its localization
    // key); none for a cancelled load, which shows nothing.
    static std::optional<std::string> messageForErrorCode(long code);

    // "mailto:?subject=...&body=..." with both values percent-encoded as mail header values must
    // be, so that no text can end the value and add header fields of its own.
    static std::string mailURLString(const std::string& subject, const std::string& body);

    // None once Done has cut the web view off.
    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    const std::shared_ptr<UIToolbar>& bottomToolbar() const { return bottomToolbar_; }
    const std::shared_ptr<UINavigationBar>& topToolbar() const { return topToolbar_; }
    const std::shared_ptr<UINavigationItem>& topNavItem() const { return topNavItem_; }
    const std::shared_ptr<UIActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<RaVezITunesURLCleaner>& cleaner() const { return cleaner_; }

    // UIWebViewDelegate
    std::optional<bool> shouldStartLoadWithRequest(UIWebView& webView, const NSURLRequest& request,
                                                   UIWebViewNavigationType navigationType) override;
    void webViewDidStartLoad(UIWebView& webView) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void didFailLoadWithError(UIWebView& webView, const NSError& error) override;

    // UIActionSheetDelegate
    void actionSheetClickedButtonAtIndex(UIActionSheet& actionSheet, int buttonIndex) override;

    // RaVezITunesURLCleanerDelegate
    void cleanerDidGenerateURL(RaVezITunesURLCleaner& cleaner, const std::shared_ptr<NSURL>& url) override;

protected:
    void loadViewWithBounds(CGRect bounds) override;
    // Escape is Done.
    void leaveAtUsersRequest() override { dismissModal(); }

private:
    std::shared_ptr<RaVezBrowserController> browserSelf();
    // Stops the web view and cuts it off from the browser; it is released after the delay.
    void detachWebView(bool delayedRelease);

    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<UIToolbar> bottomToolbar_;
    std::shared_ptr<UINavigationBar> topToolbar_;
    std::shared_ptr<UINavigationItem> topNavItem_;
    std::shared_ptr<UIActivityIndicatorView> spinner_;
    std::shared_ptr<RaVezITunesURLCleaner> cleaner_;
    bool presented_ = false;
};
