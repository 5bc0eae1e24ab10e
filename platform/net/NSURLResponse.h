#pragma once

#include "platform/foundation/NSURL.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One response of a connection: every hop of a redirect chain gets its own.
class NSURLResponse {
public:
    virtual ~NSURLResponse() = default;
    const std::shared_ptr<NSURL>& URL() const { return url_; }
    // The Content-Length the server announced; -1 when the length is not known.
    long long expectedContentLength() const { return expectedContentLength_; }
    // The media type of Content-Type, lower case and without parameters; empty when none was given.
    const std::string& MIMEType() const { return mimeType_; }

protected:
    std::shared_ptr<NSURL> url_;
    long long expectedContentLength_ = -1;
    std::string mimeType_;
};

class NSHTTPURLResponse : public NSURLResponse {
public:
    NSHTTPURLResponse(std::shared_ptr<NSURL> url, int statusCode,
                      std::vector<std::pair<std::string, std::string>> headerFields);

    int statusCode() const { return statusCode_; }
    // The fields in the order they arrived, a field sent more than once as several entries.
    const std::vector<std::pair<std::string, std::string>>& allHeaderFields() const { return headers_; }
    // Header names compare without regard to case; a field sent more than once gives its values
    // joined with ", ", as a header field list reads.
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;

private:
    int statusCode_;
    std::vector<std::pair<std::string, std::string>> headers_;
};
