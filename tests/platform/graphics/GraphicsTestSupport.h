#pragma once

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// A transparent bitmap context, asserted to exist.
inline CGContextRef makeBitmap(CGFloat width, CGFloat height, CGFloat scale = 1.0) {
    CGContextRef context = CGContext::createBitmap({width, height}, scale);
    EXPECT_TRUE(context);
    return context;
}

inline std::string referencePath(const std::string& name) {
    return "tests/platform/graphics/reference/" + name + ".png";
}

inline Bytes fixture(const std::string& name) {
    return bytesOf(readWholeFile(sourcePath("tests/platform/graphics/fixtures/" + name)));
}

// Premultiplied 0xAARRGGBB, as CGImage::argbAt answers.
constexpr std::uint32_t kTransparent = 0x00000000;
constexpr std::uint32_t kOpaqueRed = 0xFFFF0000;
constexpr std::uint32_t kOpaqueGreen = 0xFF00FF00;
constexpr std::uint32_t kOpaqueBlue = 0xFF0000FF;
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFF;

inline std::uint32_t alphaOf(std::uint32_t argb) {
    return argb >> 24;
}

// A small image: the top half red, the bottom half blue, drawn through the context itself.
inline CGImageRef redOverBlue(CGFloat width, CGFloat height) {
    CGContextRef c = CGContext::createBitmap({width, height}, 1.0);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, width, height / 2));
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, CGRectMake(0, height / 2, width, height / 2));
    return CGBitmapContextCreateImage(c);
}

// Puts a context on the UIKit context stack for the length of a scope.
class CurrentContext {
public:
    explicit CurrentContext(CGContextRef context) { UIGraphicsPushContext(std::move(context)); }
    ~CurrentContext() { UIGraphicsPopContext(); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
};
