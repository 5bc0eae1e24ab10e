#pragma once

#include "platform/animation/CALayer.h"
#include "platform/animation/CALayerDelegate.h"
#include "platform/animation/CATransaction.h"
#include "platform/graphics/CGContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

inline CGColorRef rgba(double red, double green, double blue, double alpha = 1) {
    return std::make_shared<CGColor>(red, green, blue, alpha);
}

inline std::shared_ptr<CALayer> solidLayer(CGRect frame, CGColorRef colour) {
    auto layer = CALayer::layer();
    layer->setFrame(frame);
    layer->setBackgroundColor(std::move(colour));
    return layer;
}

// The window-sized root every scene starts from.
inline std::shared_ptr<CALayer> screenLayer(CGColorRef colour = rgba(1, 1, 1)) {
    return solidLayer(CGRectMake(0, 0, 320, 480), std::move(colour));
}

// A 4 x 4 board of 8-pixel squares, dark blue and yellow.
inline CGImageRef checkerImage() {
    CGContextRef context = CGContext::createBitmap({32, 32}, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool dark = (x + y) % 2 == 0;
            CGContextSetRGBFillColor(context, dark ? 0.1 : 1, dark ? 0.2 : 0.85, dark ? 0.6 : 0.1, 1);
            CGContextFillRect(context, CGRectMake(x * 8, y * 8, 8, 8));
        }
    return CGBitmapContextCreateImage(context);
}

// Draws a filled circle over the layer's bounds and counts its calls.
class CircleDrawer : public CALayerDelegate {
public:
    void drawLayerInContext(CALayer& layer, const CGContextRef& context) override {
        ++draws;
        CGContextSetRGBFillColor(context, red, 0.1, 0.1, 1);
        CGContextFillEllipseInRect(context, layer.bounds());
    }
    int draws = 0;
    double red = 0.9;
};

// Premultiplied 0xAARRGGBB of a pixel of a frame.
inline std::uint32_t pixelAt(const CGImageRef& image, double x, double y) {
    return image->argbAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
}

inline std::uint32_t opaque(int red, int green, int blue) {
    return 0xFF000000u | static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
}

// Pixels compared channel by channel, allowing for rounding.
inline ::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected, int tolerance = 2) {
    for (int shift = 0; shift < 32; shift += 8) {
        int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "pixel 0x" << actual << ", expected 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// Sets (or, with none, unsets) an environment variable for a scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            previous_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedEnvironment() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};
