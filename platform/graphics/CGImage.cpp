#include "CGImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

std::shared_ptr<CGImage> CGImage::createWithSurface(cairo_surface_t* surface) {
    if (!surface)
        return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    auto width = static_cast<std::size_t>(cairo_image_surface_get_width(surface));
    auto height = static_cast<std::size_t>(cairo_image_surface_get_height(surface));
    return std::shared_ptr<CGImage>(new CGImage(surface, width, height));
}

CGImage::~CGImage() {
    cairo_surface_destroy(surface_);
}

std::uint32_t CGImage::argbAt(std::size_t x, std::size_t y) const {
    if (x >= width_ || y >= height_)
        return 0;
    const unsigned char* row = cairo_image_surface_get_data(surface_) +
                               y * static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
    std::uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, sizeof pixel);
    return pixel;
}

std::size_t CGImageGetWidth(const CGImageRef& image) {
    return image ? image->width() : 0;
}

std::size_t CGImageGetHeight(const CGImageRef& image) {
    return image ? image->height() : 0;
}

CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect) {
    if (!image)
        return nullptr;
    CGFloat x0 = std::min(rect.origin.x, rect.origin.x + rect.size.width);
    CGFloat y0 = std::min(rect.origin.y, rect.origin.y + rect.size.height);
    CGFloat x1 = std::max(rect.origin.x, rect.origin.x + rect.size.width);
    CGFloat y1 = std::max(rect.origin.y, rect.origin.y + rect.size.height);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return nullptr;
    auto w = static_cast<CGFloat>(image->width());
    auto h = static_cast<CGFloat>(image->height());
    x0 = std::clamp(std::floor(x0), 0.0, w);
    y0 = std::clamp(std::floor(y0), 0.0, h);
    x1 = std::clamp(std::ceil(x1), 0.0, w);
    y1 = std::clamp(std::ceil(y1), 0.0, h);
    if (x1 <= x0 || y1 <= y0)
        return nullptr;

    auto left = static_cast<std::size_t>(x0);
    auto top = static_cast<std::size_t>(y0);
    auto width = static_cast<int>(x1 - x0);
    auto height = static_cast<int>(y1 - y0);
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(part) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(part);
        return nullptr;
    }
    cairo_surface_flush(part);
    const unsigned char* from = cairo_image_surface_get_data(image->surface());
    auto fromStride = static_cast<std::size_t>(cairo_image_surface_get_stride(image->surface()));
    unsigned char* to = cairo_image_surface_get_data(part);
    auto toStride = static_cast<std::size_t>(cairo_image_surface_get_stride(part));
    for (int row = 0; row < height; ++row)
        std::memcpy(to + static_cast<std::size_t>(row) * toStride, from + (top + row) * fromStride + 4 * left,
                    4 * static_cast<std::size_t>(width));
    cairo_surface_mark_dirty(part);
    return CGImage::createWithSurface(part);
}
