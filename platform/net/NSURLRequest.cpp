#include "NSURLRequest.h"

#include "platform/foundation/NSStringUtilities.h"

#include <algorithm>
#include <cstddef>

void NSURLRequest::setValueForHTTPHeaderField(std::optional<std::string> value, const std::string& field) {
    auto existing = std::find_if(headers_.begin(), headers_.end(), [&](const auto& header) {
        return equalsIgnoringASCIICase(header.first, field);
    });
    if (!value) {
        if (existing != headers_.end())
            headers_.erase(existing);
        return;
    }
    if (existing != headers_.end())
        existing->second = std::move(*value);
    else
        headers_.emplace_back(field, std::move(*value));
}

std::optional<std::string> NSURLRequest::valueForHTTPHeaderField(const std::string& field) const {
    for (const auto& [name, value] : headers_) {
        if (equalsIgnoringASCIICase(name, field))
            return value;
    }
    return std::nullopt;
}
