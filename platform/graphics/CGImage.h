#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;

// An immutable bitmap: premultiplied 32-bit ARGB pixels (Cairo's ARGB32), width x height
// pixels, row 0 at the top. Drawing code reads it through surface(); nothing writes to it after
// it is made.
class CGImage : public NSObject {
public:
    // Adopts one reference to an ARGB32 image surface. None when the surface is not one, or is in
    // an error state.
    static std::shared_ptr<CGImage> createWithSurface(cairo_surface_t* surface);

    ~CGImage() override;
    CGImage(const CGImage&) = delete;
    CGImage& operator=(const CGImage&) = delete;

    std::string className() const override { return "CGImage"; }

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    cairo_surface_t* surface() const { return surface_; }

    // The stored (premultiplied) pixel at (x, y) as 0xAARRGGBB; 0 outside the image.
    std::uint32_t argbAt(std::size_t x, std::size_t y) const;

private:
    CGImage(cairo_surface_t* surface, std::size_t width, std::size_t height)
        : surface_(surface), width_(width), height_(height) {}

    cairo_surface_t* surface_;
    std::size_t width_;
    std::size_t height_;
};

using CGImageRef = std::shared_ptr<CGImage>;

std::size_t CGImageGetWidth(const CGImageRef& image);
std::size_t CGImageGetHeight(const CGImageRef& image);

// A copy of the part of the image inside `rect` (in pixels, widened to whole pixels and cut to
// the image). None when nothing of the image is inside.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect);
