#include "NSURLRequest.h"

#include <algorithm>
#include <cstddef>

namespace {
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}
} // namespace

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
