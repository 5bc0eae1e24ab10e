#include "ads/landing/RaVezITunesURLCleaner.h"

#include "ads/core/RaVezAdNetwork.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/net/NSURLConnection.h"
#include "platform/uikit/UIApplication.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

std::string hostForKey(const char* key, const char* fallback) {
    auto value = NSUserDefaults::standardUserDefaults()->stringForKey(key);
    if (value && RaVezAdNetwork::isValidHost(*value))
        return *value;
    return fallback;
}

// A host as a setting or a URL writes it: the name (an IPv6 literal with its brackets) and the
// port text, empty when none is written.
struct WrittenHost {
    std::string_view name;
    std::string_view port;
};

WrittenHost splitHostAndPort(std::string_view hostAndPort) {
    std::size_t nameEnd = hostAndPort.starts_with('[') ? hostAndPort.find(']') : 0;
    if (nameEnd == std::string_view::npos)
        return {hostAndPort, {}};
    std::size_t colon = hostAndPort.find(':', nameEnd);
    if (colon == std::string_view::npos)
        return {hostAndPort, {}};
    return {hostAndPort.substr(0, colon), hostAndPort.substr(colon + 1)};
}

// The host and port exactly as the URL's text has them, without user information: the port is
// compared as written, and a host's case as written, which the URL's parsed port would lose.
std::optional<WrittenHost> writtenHostOf(const NSURL& url) {
    if (!url.host())
        return std::nullopt;
    std::string_view text = url.absoluteString();
    std::size_t start = text.find("//");
    if (start == std::string_view::npos)
        return std::nullopt;
    start += 2;
    std::size_t end = text.find_first_of("/?#", start);
    std::string_view authority = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return splitHostAndPort(authority);
}

bool hostMatches(const WrittenHost& host, const std::string& setting) {
    WrittenHost wanted = splitHostAndPort(setting);
    return host.name == wanted.name && (wanted.port.empty() || host.port == wanted.port);
}

bool isOnStoreHost(const NSURL& url) {
    auto host = writtenHostOf(url);
    if (!host)
        return false;
    auto hosts = RaVezITunesURLCleaner::storeHosts();
    return std::any_of(hosts.begin(), hosts.end(),
                       [&](const std::string& storeHost) { return hostMatches(*host, storeHost); });
}

bool isOnAffiliateClickHost(const NSURL& url) {
    auto host = writtenHostOf(url);
    return host && hostMatches(*host, RaVezITunesURLCleaner::affiliateClickHost());
}

} // namespace

// The connection's delegate is apart from the cleaner so that the connection, which holds its
// delegate while it runs, does not decide how long the cleaner lives.
class RaVezITunesURLCleaner::ConnectionDelegate : public NSURLConnectionDelegate {
public:
    explicit ConnectionDelegate(std::weak_ptr<RaVezITunesURLCleaner> cleaner)
        : cleaner_(std::move(cleaner)) {}

    std::shared_ptr<NSURLRequest> willSendRequest(NSURLConnection& /*connection*/,
                                                  std::shared_ptr<NSURLRequest> request,
                                                  const NSURLResponse& redirectResponse) override {
        if (auto cleaner = cleaner_.lock())
            cleaner->connectionWillRedirect(redirectResponse.URL());
        return request;
    }
    void didFailWithError(NSURLConnection& /*connection*/, const NSError& /*error*/) override {
        if (auto cleaner = cleaner_.lock())
            cleaner->connectionDidFail();
    }
    void connectionDidFinishLoading(NSURLConnection& /*connection*/) override {
        if (auto cleaner = cleaner_.lock())
            cleaner->connectionDidFinishLoading();
    }

private:
    std::weak_ptr<RaVezITunesURLCleaner> cleaner_;
};

std::array<std::string, RaVezITunesURLCleaner::storeHostCount> RaVezITunesURLCleaner::storeHosts() {
    std::array<std::string, storeHostCount> hosts;
    for (std::size_t i = 0; i < storeHostCount; ++i)
        hosts[i] = hostForKey(storeHostKeys[i], defaultStoreHosts[i]);
    return hosts;
}

std::string RaVezITunesURLCleaner::canonicalStoreHost() {
    return hostForKey(storeHostKeys[0], defaultStoreHosts[0]);
}

std::string RaVezITunesURLCleaner::affiliateClickHost() {
    return hostForKey(affiliateClickHostKey, defaultAffiliateClickHost);
}

bool RaVezITunesURLCleaner::isITunesURL(const std::shared_ptr<NSURL>& url) {
    if (!url)
        return false;
    return isOnStoreHost(*url) || isOnAffiliateClickHost(*url) || url->scheme() == "itms";
}

bool RaVezITunesURLCleaner::iTunesURLMightHaveRedirects(const std::shared_ptr<NSURL>& url) {
    return !url || !isOnStoreHost(*url);
}

std::shared_ptr<NSURL> RaVezITunesURLCleaner::cleanITunesURLWithURL(const std::shared_ptr<NSURL>& url) {
    if (!url)
        return nullptr;
    // A path whose escapes do not decode to text cannot be written into the new link.
    auto path = url->path();
    if (!path)
        return nullptr;
    std::string text = "http://" + canonicalStoreHost() + *path + "?" + url->query().value_or("");
    return NSURL::URLWithString(text);
}

std::shared_ptr<RaVezITunesURLCleaner>
RaVezITunesURLCleaner::create(std::shared_ptr<NSURL> url,
                              std::weak_ptr<RaVezITunesURLCleanerDelegate> delegate) {
    std::shared_ptr<RaVezITunesURLCleaner> cleaner(
        new RaVezITunesURLCleaner(std::move(url), std::move(delegate)));
    if (iTunesURLMightHaveRedirects(cleaner->userProvidedURL_))
        cleaner->follow();
    else
        UIApplication::sharedApplication()->openURL(cleanITunesURLWithURL(cleaner->userProvidedURL_));
    return cleaner;
}

RaVezITunesURLCleaner::RaVezITunesURLCleaner(std::shared_ptr<NSURL> url,
                                             std::weak_ptr<RaVezITunesURLCleanerDelegate> delegate)
    : userProvidedURL_(std::move(url)), delegate_(std::move(delegate)) {}

RaVezITunesURLCleaner::~RaVezITunesURLCleaner() {
    pendingFailure_.invalidate();
    if (connection_)
        connection_->cancel();
}

void RaVezITunesURLCleaner::follow() {
    self_ = shared_from_this();
    if (userProvidedURL_) {
        connection_ = NSURLConnection::connectionWithRequest(
            NSURLRequest(userProvidedURL_), std::make_shared<ConnectionDelegate>(weak_from_this()));
    }
    if (!connection_) {
        // The user still gets an answer, as for a link that fails on its way.
        std::weak_ptr<RaVezITunesURLCleaner> weakSelf = weak_from_this();
        pendingFailure_ = RunLoop::main().schedule(0, [weakSelf] {
            if (auto cleaner = weakSelf.lock())
                cleaner->connectionDidFail();
        });
    }
}

void RaVezITunesURLCleaner::cancel() {
    pendingFailure_.invalidate();
    if (connection_) {
        connection_->cancel();
        connection_.reset();
    }
    // Last: this may be the cleaner's last reference.
    auto keep = std::move(self_);
}

void RaVezITunesURLCleaner::connectionWillRedirect(const std::shared_ptr<NSURL>& redirectingURL) {
    redirectFreeITunesURL_ = redirectingURL;
}

void RaVezITunesURLCleaner::connectionDidFinishLoading() {
    finish(cleanITunesURLWithURL(redirectFreeITunesURL_ ? redirectFreeITunesURL_ : userProvidedURL_));
}

void RaVezITunesURLCleaner::connectionDidFail() {
    finish(userProvidedURL_);
}

void RaVezITunesURLCleaner::finish(const std::shared_ptr<NSURL>& result) {
    if (!self_)
        return;
    // Alive until this call returns, whatever the delegate does with its reference.
    auto keep = std::move(self_);
    pendingFailure_.invalidate();
    if (auto delegate = delegate_.lock())
        delegate->cleanerDidGenerateURL(*this, result);
}
