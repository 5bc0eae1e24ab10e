#include "NSURLResponse.h"

#include "HTTPFieldText.h"
#include "platform/foundation/NSStringUtilities.h"

#include <cstddef>
#include <string_view>

namespace {

// A Content-Length is digits only; anything else, or a value too large to hold, is no length.
long long parseContentLength(std::string_view text) {
    text = trimmedFieldText(text);
    if (text.empty() || text.size() > 18)
        return -1;
    long long length = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}
} // namespace

NSHTTPURLResponse::NSHTTPURLResponse(std::shared_ptr<NSURL> url, int statusCode,
                                     std::vector<std::pair<std::string, std::string>> headerFields)
    : statusCode_(statusCode), headers_(std::move(headerFields)) {
    url_ = std::move(url);

    // Differing lengths in one response leave the length unknown rather than trusting either.
    bool lengthSeen = false;
    for (const auto& [name, value] : headers_) {
        if (!equalsIgnoringASCIICase(name, "Content-Length"))
            continue;
        const long long length = parseContentLength(value);
        if (lengthSeen && length != expectedContentLength_)
            expectedContentLength_ = -1;
        else if (!lengthSeen)
            expectedContentLength_ = length;
        lengthSeen = true;
    }

    if (auto contentType = valueForHTTPHeaderField("Content-Type")) {
        std::string_view type = *contentType;
        type = trimmedFieldText(type.substr(0, type.find(';')));
        mimeType_.reserve(type.size());
        for (char c : type)
            mimeType_.push_back(lowercaseASCII(c));
    }
}

std::optional<std::string> NSHTTPURLResponse::valueForHTTPHeaderField(const std::string& field) const {
    std::optional<std::string> joined;
    for (const auto& [name, value] : headers_) {
        if (!equalsIgnoringASCIICase(name, field))
            continue;
        if (joined)
            joined->append(", ").append(value);
        else
            joined = value;
    }
    return joined;
}
