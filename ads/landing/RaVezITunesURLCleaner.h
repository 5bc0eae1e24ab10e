#pragma once

#include "platform/foundation/RunLoop.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>

class NSURL;
class NSURLConnection;
class RaVezITunesURLCleaner;

// Told the outcome of following a store link. Held as a std::weak_ptr: a delegate that is gone is
// not called.
class RaVezITunesURLCleanerDelegate {
public:
    virtual ~RaVezITunesURLCleanerDelegate() = default;
    // Called once, when following the link has ended: the link rebuilt on the canonical store host,
    // the link as given when following it failed, or null when the rebuilt text is not a URL. The
    // delegate may drop its last reference to the cleaner inside this call.
    virtual void cleanerDidGenerateURL(RaVezITunesURLCleaner& cleaner, const std::shared_ptr<NSURL>& url) = 0;
};

// Turns a store link into a plain "http" link on the canonical store host that the system hands
// to the store: a link on a store host is rebuilt and opened at once; any other link (an affiliate
// click, an ad network's redirect) is followed in the background to its end, and the last URL that
// redirected is rebuilt and given to the delegate.
//
//     auto cleaner = RaVezITunesURLCleaner::create(url, weakSelf); // keep it until it answers
//
// A cleaner that is following a link keeps itself alive until it has told its delegate, or until
// cancel(). Main thread only.
//
// The store hosts and the affiliate click host are user defaults, "host" or "host:port" as
// RaVezAdServerHost takes them, defaulting to names under "localhost" on the local ad network's
// port. A setting without a port matches a URL's host whatever its port; one with a port matches
// only that host and port as the URL writes them. Comparisons are exact and case-sensitive.
class RaVezITunesURLCleaner : public std::enable_shared_from_this<RaVezITunesURLCleaner> {
public:
    static constexpr std::size_t storeHostCount = 4;

    // The canonical store host first: cleaned links are rebuilt on it.
    static constexpr std::array<const char*, storeHostCount> storeHostKeys = {
        "RaVezStoreHost", "RaVezStoreHost2", "RaVezStoreHost3", "RaVezStoreHost4"};
    static constexpr std::array<const char*, storeHostCount> defaultStoreHosts = {
        "apps.store.localhost:8470", "store.localhost:8470", "www.store.localhost:8470",
        "music.store.localhost:8470"};
    static constexpr const char* affiliateClickHostKey = "RaVezAffiliateClickHost";
    static constexpr const char* defaultAffiliateClickHost = "click.affiliate.localhost:8470";

    // The hosts from the user defaults; a setting that is not a host with an optional port is
    // ignored and its default used.
    static std::array<std::string, storeHostCount> storeHosts();
    static std::string canonicalStoreHost();
    static std::string affiliateClickHost();

    // isITunesURL: on a store host or the affiliate click host, or the scheme is exactly "itms".
    static bool isITunesURL(const std::shared_ptr<NSURL>& url);
    // iTunesURLMightHaveRedirects: false only for a URL on a store host.
    static bool iTunesURLMightHaveRedirects(const std::shared_ptr<NSURL>& url);
    // cleanITunesURLWithURL: "http://" + canonical store host + the URL's path (as `path` gives it:
    // escapes decoded) + "?" + its query (nothing after the "?" when it has none), as a new URL;
    // null when that text is not a URL, or for a null URL.
    static std::shared_ptr<NSURL> cleanITunesURLWithURL(const std::shared_ptr<NSURL>& url);

    // initWithURL:delegate: a link on a store host is opened rebuilt through the application at
    // once, and the delegate is never called; any other link (a null one too) is followed, and
    // the delegate told later, never from inside create().
    static std::shared_ptr<RaVezITunesURLCleaner>
    create(std::shared_ptr<NSURL> url, std::weak_ptr<RaVezITunesURLCleanerDelegate> delegate);
    ~RaVezITunesURLCleaner();
    RaVezITunesURLCleaner(const RaVezITunesURLCleaner&) = delete;
    RaVezITunesURLCleaner& operator=(const RaVezITunesURLCleaner&) = delete;

    // Stops following the link; no delegate call comes afterwards. Does nothing when the cleaner
    // is not following a link.
    void cancel();

    const std::shared_ptr<NSURL>& userProvidedURL() const { return userProvidedURL_; }
    // The URL of the last response that redirected; null until a redirect has come.
    const std::shared_ptr<NSURL>& redirectFreeITunesURL() const { return redirectFreeITunesURL_; }
    // True from create() of a link that needs following until the delegate is told or cancel().
    bool isFollowing() const { return self_ != nullptr; }

private:
    class ConnectionDelegate;
    friend class ConnectionDelegate;

    RaVezITunesURLCleaner(std::shared_ptr<NSURL> url, std::weak_ptr<RaVezITunesURLCleanerDelegate> delegate);
    void follow();

    void connectionWillRedirect(const std::shared_ptr<NSURL>& redirectingURL);
    void connectionDidFinishLoading();
    void connectionDidFail();
    void finish(const std::shared_ptr<NSURL>& result);

    std::shared_ptr<NSURL> userProvidedURL_;
    std::shared_ptr<NSURL> redirectFreeITunesURL_;
    std::shared_ptr<NSURLConnection> connection_;
    std::weak_ptr<RaVezITunesURLCleanerDelegate> delegate_;
    // While following: the cleaner's user may let go of it before the answer.
    std::shared_ptr<RaVezITunesURLCleaner> self_;
    // A link no connection can be made for fails on the next pass of the run loop.
    RunLoop::TimerHandle pendingFailure_;
};
