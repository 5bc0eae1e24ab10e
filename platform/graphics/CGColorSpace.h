#pragma once

#include <memory>

// The colour space of colours and gradients. Everything here is device RGB, so the space only
// says how many components a colour has; it exists so that callers can be written as on the phone.
class CGColorSpace {
public:
    std::size_t numberOfComponents() const { return 3; }
};

using CGColorSpaceRef = std::shared_ptr<CGColorSpace>;

inline CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    return std::make_shared<CGColorSpace>();
}
