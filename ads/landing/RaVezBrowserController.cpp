/*
 * Runs the embedded landing browser: one web view between a navigation bar and a toolbar, both
 * rebuilt from the web view's state. The web view's delegate callbacks filter each navigation,
 * refresh both bars on every start, finish and failure, and turn failures into a localized alert.
 * Store links pass through one cleaner at a time, and only the cleaner the browser currently holds
 * may open its result. Done and the destructor both detach the web view first, so that no late
 * callback can reach the browser.
 */
#include "RaVezBrowserController.h"

#include "ads/core/RaVezImageCache.h"
#include "ads/core/RaVezLocalizer.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/PerformRequests.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NSURLConnection.h"
#include "platform/uikit/UIActionSheet.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIView.h"
#include "platform/web/UIWebView.h"

#include <string_view>

namespace {

// substr clamps to the text's length, so a text shorter than the prefix compares a shorter string
// and fails; an empty prefix always matches.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A null URL, as from an unparsable mailto string, does nothing.
void openWithSystem(const std::shared_ptr<NSURL>& url) {
    if (url)
        UIApplication::sharedApplication()->openURL(url);
}

std::string localized(const std::string& key) {
    return RaVezLocalizer::sharedLocalizer()->localizedStringForKey(key);
}

// A header field value of a mailto URL (RFC 6068) may carry only unreserved characters as they
// stand; everything else, "&", "=", "%", "?" and "#" above all, is escaped byte by byte.
std::string mailHeaderValue(std::string_view text) {
    // Each escaped byte becomes '%' and two upper-case hex digits: "&" (0x26) becomes "%26", a
    // space "%20", and the UTF-8 bytes C3 A9 of "é" become "%C3%A9".
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    // Iterating as unsigned char keeps c >> 4 within 0..15 for bytes of 0x80 and above, so the
    // table index stays in range.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 0xF];
        }
    }
    return escaped;
}

} // namespace

// Created shared so that browserSelf can lock; a browser that no shared_ptr owns gets null there,
// and presentBrowserFromView then does nothing.
std::shared_ptr<RaVezBrowserController> RaVezBrowserController::create() {
    return std::make_shared<RaVezBrowserController>();
}

RaVezBrowserController::~RaVezBrowserController() {
    // Cancelled first, so a cleaner still working cannot call back into a browser being destroyed.
    if (cleaner_)
        cleaner_->cancel();
    cleaner_.reset();
    // No delayed release here: the web view is stopped and cut off at once.
    detachWebView(false);
    if (spinner_)
        spinner_->stopAnimating();
}

std::shared_ptr<RaVezBrowserController> RaVezBrowserController::browserSelf() {
    // The lock yields the base's pointer type, which is cast down through UIViewController to the
    // browser.
    return std::static_pointer_cast<RaVezBrowserController>(
        std::static_pointer_cast<UIViewController>(weak_from_this().lock()));
}

std::vector<std::string> RaVezBrowserController::browserIcons() {
    return {"back", "back_disable", "forward", "forward_disable"};
}

// ---- Presenting and closing

void RaVezBrowserController::presentBrowserFromView(std::shared_ptr<UIView> adView,
                                                    std::shared_ptr<NSURL> url,
                                                    std::weak_ptr<RaVezDelegate> delegate) {
    auto self = browserSelf();
    // presented_ is set before any work, so a second call, even one made after Done, returns here.
    if (!self || presented_)
        return;
    presented_ = true;

    // Drops any web view that an earlier layout pass made, so the new page is the only one that
    // reports to the browser.
    detachWebView(false);
    webView_ = std::make_shared<UIWebView>(CGRectZero);
    webView_->setDelegate(std::weak_ptr<UIWebViewDelegate>(self));
    webView_->setScalesPageToFit(true);
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    webView_->loadRequest(NSURLRequest(std::move(url)));

    // The request is already loading when the transition starts.
    commandeerScreenFromAdView(std::move(adView), TransitionBackgroundExpand, std::move(delegate));
}

void RaVezBrowserController::dismissModal() {
    // Nothing the page does from now on may reach the browser: a failure that arrives while the
    // soundboard is back would otherwise put an alert over it.
    detachWebView(true);
    relinquishScreen();
}

// Moving the pointer out empties webView_ at once, so every later refresh sees no web view. The
// delegate is cleared before stopLoading, so any callback the stop causes finds no browser.
void RaVezBrowserController::detachWebView(bool delayedRelease) {
    if (!webView_)
        return;
    auto webView = std::move(webView_);
    webView_.reset();
    webView->setDelegate({});
    webView->stopLoading();
    if (!delayedRelease)
        return;
    // The view stays on the page while it fades out; it goes for good after the delay.
    PerformRequests::performSelector(
        webView, [raw = webView.get()](const Value&) { raw->removeFromSuperview(); }, Value(),
        webViewReleaseDelay);
}

// ---- Layout and bars

void RaVezBrowserController::loadViewWithBounds(CGRect bounds) {
    // For bounds of 320 by 480 with bars of 44, the web view takes y 44 with height 392, and the
    // bottom bar sits at y 436.
    const CGFloat width = bounds.size.width;
    const CGFloat height = bounds.size.height;
    auto container = view();

    if (!webView_) {
        // Built without presentBrowserFromView: an empty page, still the browser's.
        webView_ = std::make_shared<UIWebView>(CGRectZero);
        webView_->setDelegate(std::weak_ptr<UIWebViewDelegate>(browserSelf()));
        webView_->setScalesPageToFit(true);
        webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
    webView_->setFrame(CGRectMake(0, barHeight, width, height - 2 * barHeight));

    // Old bars are removed before new ones are built, so repeated layouts do not stack bars.
    if (bottomToolbar_)
        bottomToolbar_->removeFromSuperview();
    bottomToolbar_ = std::make_shared<UIToolbar>(CGRectMake(0, height - barHeight, width, barHeight));
    bottomToolbar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                        UIViewAutoresizingFlexibleTopMargin |
                                        UIViewAutoresizingFlexibleBottomMargin);
    if (topToolbar_)
        topToolbar_->removeFromSuperview();
    topToolbar_ = std::make_shared<UINavigationBar>(CGRectMake(0, 0, width, barHeight));
    topToolbar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // The old spinner sat on the removed bar; refreshTopToolbar makes a new one on the new bar if
    // the page is still loading.
    spinner_.reset();

    // Style and tint are applied only when the publisher delegate is still alive and returns a
    // value; otherwise the bars keep their defaults.
    if (auto publisher = delegate().lock()) {
        if (auto style = publisher->embeddedWebViewBarStyle()) {
            bottomToolbar_->setBarStyle(UIBarStyleFromInteger(*style));
            topToolbar_->setBarStyle(UIBarStyleFromInteger(*style));
        }
        if (auto tint = publisher->embeddedWebViewTintColor()) {
            bottomToolbar_->setTintColor(tint);
            topToolbar_->setTintColor(tint);
        }
    }

    // Starts with an empty title; refreshTopToolbar fills in the title and the Done button.
    topNavItem_ = std::make_shared<UINavigationItem>("");
    topToolbar_->setItems({topNavItem_});

    // Both bars get their items before they are added to the container.
    refreshBottomToolbar();
    refreshTopToolbar();

    container->addSubview(bottomToolbar_);
    container->addSubview(topToolbar_);
    container->addSubview(webView_);
}

std::shared_ptr<UIBarButtonItem> RaVezBrowserController::barButtonItemWithImageName(
    const std::string& imageName, const std::string& disabledImageName, bool isEnabled,
    const std::shared_ptr<NSObject>& target, std::function<void(UIBarButtonItem&)> action) {
    // Only one of the two images is fetched, chosen by the enabled state, and the item is also
    // disabled when isEnabled is false.
    auto image = RaVezImageCache::sharedCache()->fetchImageNamed(isEnabled ? imageName : disabledImageName);
    auto item =
        std::make_shared<UIBarButtonItem>(image, UIBarButtonItemStylePlain, target, std::move(action));
    item->setEnabled(isEnabled);
    return item;
}

void RaVezBrowserController::refreshTopToolbar() {
    if (!topToolbar_ || !topNavItem_)
        return;
    // The closure holds the browser weakly, so the button does not keep a dismissed browser alive.
    std::weak_ptr<RaVezBrowserController> weak = browserSelf();
    topNavItem_->setLeftBarButtonItem(
        std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, browserSelf(), [weak](UIBarButtonItem&) {
            if (auto browser = weak.lock())
                browser->dismissModal();
        }));

    std::string title;
    // While the page loads there is no title, only a spinner, and it is created once. On a bar of
    // 320 by 44 with a spinner size of 20, it sits at x 150, y 12.
    if (webView_ && webView_->isLoading()) {
        if (!spinner_) {
            spinner_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
            spinner_->startAnimating();
            CGRect bar = topToolbar_->frame();
            spinner_->setFrame(CGRectMake((bar.size.width - spinnerSize) * 0.5,
                                          (bar.size.height - spinnerSize) * 0.5, spinnerSize, spinnerSize));
            topToolbar_->addSubview(spinner_);
        }
    } else {
        // The title the browser already knows: asking the page's script for it could keep the
        // app waiting on whatever the page is doing.
        if (webView_)
            title = webView_->pageTitle();
        if (spinner_) {
            spinner_->stopAnimating();
            spinner_->removeFromSuperview();
            spinner_.reset();
        }
    }
    topNavItem_->setTitle(title);
}

void RaVezBrowserController::refreshBottomToolbar() {
    if (!bottomToolbar_)
        return;
    // Without a web view, back and forward are disabled and the reload and stop button's action
    // finds nothing to act on.
    auto webView = webView_;
    std::weak_ptr<UIWebView> weakWebView = webView;
    // Read when the bar is built: the button's role, stop or reload, is fixed until the next
    // refresh, which every start, finish and failure triggers.
    const bool loading = webView && webView->isLoading();

    auto back = barButtonItemWithImageName("back", "back_disable", webView && webView->canGoBack(), webView,
                                           [weakWebView](UIBarButtonItem&) {
                                               if (auto view = weakWebView.lock())
                                                   view->goBack();
                                           });
    auto forward =
        barButtonItemWithImageName("forward", "forward_disable", webView && webView->canGoForward(), webView,
                                   [weakWebView](UIBarButtonItem&) {
                                       if (auto view = weakWebView.lock())
                                           view->goForward();
                                   });
    auto reloadOrStop =
        std::make_shared<UIBarButtonItem>(loading ? UIBarButtonSystemItemStop : UIBarButtonSystemItemRefresh,
                                          webView, [weakWebView, loading](UIBarButtonItem&) {
                                              auto view = weakWebView.lock();
                                              if (!view)
                                                  return;
                                              if (loading)
                                                  view->stopLoading();
                                              else
                                                  view->reload();
                                          });
    std::weak_ptr<RaVezBrowserController> weak = browserSelf();
    auto action = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction, browserSelf(),
                                                    [weak](UIBarButtonItem&) {
                                                        if (auto browser = weak.lock())
                                                            browser->systemAction();
                                                    });
    // Each gap needs its own flexible-space item, so a new one is made for every call.
    auto space = [] {
        return std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr);
    };

    // Back, forward, reload or stop, and action, spread evenly by three flexible spaces.
    bottomToolbar_->setItems({back, space(), forward, space(), reloadOrStop, space(), action});
}

// ---- Web view

std::optional<bool>
RaVezBrowserController::shouldStartLoadWithRequest(UIWebView& webView, const NSURLRequest& request,
                                                   UIWebViewNavigationType /*navigationType*/) {
    // The checks run in order: no URL or a file URL is refused, about is allowed, any other
    // non-web scheme needs the user's activation, and then web URLs are tested against the map
    // hosts, the video paths and the store links.
    const auto& url = request.URL();
    if (!url)
        return false;
    // A URL without a scheme becomes "", which matches neither "file" nor "about" nor the web
    // schemes, so it needs activation.
    const std::string scheme = url->scheme().value_or("");
    if (scheme == "file")
        return false;
    if (scheme == "about")
        return true;
    if (scheme != "http" && scheme != "https") {
        // Only on the user's say-so: a page that asks by itself (from a timer, say) is refused
        // and stays where it is.
        if (!webView.userActivation().consume())
            return false;
        openWithSystem(url);
        return true;
    }

    const std::string host = url->host().value_or("");
    // Prefix matching means "maps.example.de" matches "maps.example."; a URL without a host gives
    // "", which matches no prefix.
    for (const char* prefix : mapServiceHostPrefixes) {
        if (startsWith(host, prefix)) {
            openWithSystem(url);
            return true;
        }
    }
    const std::string path = url->path().value_or("");
    for (const char* videoHost : videoSiteHosts) {
        // The host must match exactly and the path must begin with "/watch" or "/v/", so
        // "/watchlist" on video.example also goes to the system.
        if (host == videoHost && (startsWith(path, "/watch") || startsWith(path, "/v/"))) {
            openWithSystem(url);
            return true;
        }
    }

    // A store link the page asks for by itself loads here like any page.
    if (RaVezITunesURLCleaner::isITunesURL(url) && webView.userActivation().consume()) {
        // One cleaner at a time: the newest store link wins, so the store opens once.
        if (cleaner_)
            cleaner_->cancel();
        cleaner_ =
            RaVezITunesURLCleaner::create(url, std::weak_ptr<RaVezITunesURLCleanerDelegate>(browserSelf()));
    }
    return true;
}

void RaVezBrowserController::webViewDidStartLoad(UIWebView& /*webView*/) {
    refreshBottomToolbar();
    refreshTopToolbar();
}

void RaVezBrowserController::webViewDidFinishLoad(UIWebView& /*webView*/) {
    refreshBottomToolbar();
    refreshTopToolbar();
}

std::optional<std::string> RaVezBrowserController::messageForErrorCode(long code) {
    // A cancelled load, such as a stop or a navigation that replaces the current one, shows no
    // alert.
    if (code == NSURLErrorCancelled)
        return std::nullopt;
    switch (code) {
    case NSURLErrorBadURL:
    case NSURLErrorUnsupportedURL:
        return "That page is not supported.";
    case NSURLErrorTimedOut:
    case NSURLErrorCannotConnectToHost:
    case NSURLErrorNetworkConnectionLost:
    case NSURLErrorResourceUnavailable:
    case NSURLErrorNotConnectedToInternet:
    case NSURLErrorCannotLoadFromNetwork:
        return "Couldn't connect to that page.";
    case NSURLErrorFileDoesNotExist:
    case NSURLErrorFileIsDirectory:
        return "That file can't be displayed.";
    case NSURLErrorDataLengthExceedsMaximum:
        return "That page is too large to load.";
    default:
        break;
    }
    // Each range test takes every code from the first named constant down to the second,
    // inclusive.
    if (code <= NSURLErrorCannotCreateFile && code >= NSURLErrorCannotMoveFile)
        return "That file can't be displayed.";
    if (code <= NSURLErrorSecureConnectionFailed && code >= NSURLErrorServerCertificateNotYetValid)
        return "That page is not secure.";
    // Any other code gets the generic message; every returned string is a localization key.
    return "That page could not be loaded.";
}

void RaVezBrowserController::didFailLoadWithError(UIWebView& /*webView*/, const NSError& error) {
    // The bars are refreshed even when no alert follows, so the spinner and the stop button go
    // away after a failure.
    refreshBottomToolbar();
    refreshTopToolbar();
    auto message = messageForErrorCode(error.code());
    if (!message)
        return;
    // The empty delegate means the alert's Ok button calls nothing back.
    auto alert = std::make_shared<UIAlertView>(localized("Whoops"), localized(*message),
                                               std::weak_ptr<UIAlertViewDelegate>(), localized("Ok"));
    alert->show();
}

// ---- Action sheet and its actions

void RaVezBrowserController::systemAction() {
    // The order of the two titles is what gives them indexes 0 and 1 in
    // actionSheetClickedButtonAtIndex.
    auto sheet = std::make_shared<UIActionSheet>(
        std::nullopt, std::weak_ptr<UIActionSheetDelegate>(browserSelf()), localized("Cancel"), std::nullopt,
        std::vector<std::string>{localized("Launch Safari"), localized("Email link")});
    sheet->showFromToolbar(bottomToolbar_);
}

void RaVezBrowserController::actionSheetClickedButtonAtIndex(UIActionSheet& /*actionSheet*/,
                                                             int buttonIndex) {
    // Any other index does nothing.
    if (buttonIndex == 0)
        launchSafari();
    else if (buttonIndex == 1)
        mail();
}

void RaVezBrowserController::launchSafari() {
    if (!webView_)
        return;
    // Uses the web view's current request, which is absent before anything has loaded; then
    // nothing opens.
    if (auto request = webView_->request())
        openWithSystem(request->URL());
}

std::string RaVezBrowserController::mailURLString(const std::string& subject, const std::string& body) {
    // Subject "A&B" with body "x=1" gives "mailto:?subject=A%26B&body=x%3D1".
    return "mailto:?subject=" + mailHeaderValue(subject) + "&body=" + mailHeaderValue(body);
}

void RaVezBrowserController::mail() {
    if (!webView_)
        return;
    // An empty title or a missing URL still opens a message, with an empty subject or body.
    std::string subject = webView_->pageTitle();
    std::string body;
    if (auto request = webView_->request(); request && request->URL())
        body = request->URL()->absoluteString();
    openWithSystem(NSURL::URLWithString(mailURLString(subject, body)));
}

// ---- Store links

void RaVezBrowserController::cleanerDidGenerateURL(RaVezITunesURLCleaner& cleaner,
                                                   const std::shared_ptr<NSURL>& url) {
    // Only the cleaner the browser holds may open anything.
    if (&cleaner != cleaner_.get())
        return;
    // The cleaner goes to the main run loop rather than being dropped here, so its last reference
    // is not released inside its own callback.
    RunLoop::main().keepAlive(std::move(cleaner_));
    cleaner_.reset();
    // cleaner_ is already empty here, so a store link tapped while this URL opens starts a new
    // cleaner.
    openWithSystem(url);
}
