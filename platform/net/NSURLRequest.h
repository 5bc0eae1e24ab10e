#pragma once

#include "platform/foundation/NSURL.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class NSURLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    // There is no local HTTP cache; this policy only asks the server and proxies for fresh data.
    ReloadIgnoringLocalCacheData = 1,
    // Also asks caches between here and the server (proxies) to pass the request on.
    ReloadIgnoringLocalAndRemoteCacheData = 4,
};

// A URL request: URL, method, headers, optional body, cache policy and time-out. The phone's
// mutable and immutable request classes are one class here.
class NSURLRequest {
public:
    NSURLRequest(std::shared_ptr<NSURL> url,
                 NSURLRequestCachePolicy cachePolicy = NSURLRequestCachePolicy::UseProtocolCachePolicy,
                 double timeoutInterval = 60.0)
        : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}

    const std::shared_ptr<NSURL>& URL() const { return url_; }
    void setURL(std::shared_ptr<NSURL> url) { url_ = std::move(url); }

    // mainDocumentURL: the address of the top-level page of the frame the request loads in. A web
    // view sets it to the main frame's page for a request of a sub-frame; none (or the request's
    // own URL) means the request is for a main frame.
    const std::shared_ptr<NSURL>& mainDocumentURL() const { return mainDocumentURL_; }
    void setMainDocumentURL(std::shared_ptr<NSURL> url) { mainDocumentURL_ = std::move(url); }

    NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(NSURLRequestCachePolicy policy) { cachePolicy_ = policy; }

    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

    const std::string& HTTPMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }

    const std::optional<Bytes>& HTTPBody() const { return body_; }
    void setHTTPBody(std::optional<Bytes> body) { body_ = std::move(body); }

    // Header names compare without regard to case; setting a field replaces it, and setting none
    // removes it.
    void setValueForHTTPHeaderField(std::optional<std::string> value, const std::string& field);
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
    const std::vector<std::pair<std::string, std::string>>& allHTTPHeaderFields() const { return headers_; }

private:
    std::shared_ptr<NSURL> url_;
    std::shared_ptr<NSURL> mainDocumentURL_;
    NSURLRequestCachePolicy cachePolicy_;
    double timeoutInterval_;
    std::string method_ = "GET";
    std::optional<Bytes> body_;
    std::vector<std::pair<std::string, std::string>> headers_;
};
