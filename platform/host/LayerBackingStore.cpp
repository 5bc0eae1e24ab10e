#include "LayerBackingStore.h"

#include "platform/animation/CALayer.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace {

bool isBlank(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (!data)
        return true;
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, row + 4 * x, 4);
            if (pixel != 0)
                return false;
        }
    }
    return true;
}

// The scale for a bitmap of `size` points: the wanted one, lowered as far as needed to keep the
// bitmap within the context's limits and within `maxPixels`.
CGFloat fittingScale(CGSize size, CGFloat wanted, double maxPixels) {
    double side = std::max(size.width, size.height) * wanted;
    double pixels = size.width * size.height * wanted * wanted;
    double scale = wanted;
    if (side > CGContext::kMaxBitmapSide)
        scale = std::min(scale, (CGContext::kMaxBitmapSide - 1) / std::max(size.width, size.height));
    if (pixels > CGContext::kMaxBitmapPixels)
        scale = std::min(scale,
                         std::sqrt((CGContext::kMaxBitmapPixels - 1) / (size.width * size.height)) * 0.999);
    if (size.width * size.height * scale * scale > maxPixels) {
        // Each side is rounded up to whole pixels: leave room for that.
        const double room = maxPixels - (size.width + size.height) * scale - 1;
        scale = room > 0 ? std::min(scale, std::sqrt(room / (size.width * size.height))) : 0;
    }
    return scale;
}

double pixelsOf(const CGImageRef& image) {
    return image ? static_cast<double>(image->width()) * static_cast<double>(image->height()) : 0;
}

} // namespace

LayerBackingStore& LayerBackingStore::shared() {
    static LayerBackingStore store;
    return store;
}

void LayerBackingStore::install() {
    CALayer::setDisplayHandler([](CALayer& layer) { LayerBackingStore::shared().draw(layer); });
}

void LayerBackingStore::setScale(CGFloat scale) {
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    if (scale == scale_)
        return;
    scale_ = scale;
    for (auto& [layer, entry] : entries_)
        if (auto owner = entry.owner.lock())
            static_cast<CALayer&>(*owner).setNeedsDisplay();
}

void LayerBackingStore::draw(CALayer& layer) {
    // A plain layer that nobody draws for has nothing to put in a backing image.
    if (typeid(layer) == typeid(CALayer) && layer.delegate().expired()) {
        if (forget(layer))
            ++generation_;
        return;
    }
    CGRect bounds = layer.bounds();
    const auto previous = entries_.find(&layer);
    const double replaced = previous == entries_.end() ? 0 : pixelsOf(previous->second.image);
    const double left = kMaxPixelsInUse - (pixelsInUse() - replaced);
    CGContextRef context;
    if (bounds.size.width > 0 && bounds.size.height > 0 && left >= 1)
        context = CGContext::createBitmap(bounds.size, fittingScale(bounds.size, scale_, left));
    if (!context) {
        if (forget(layer))
            ++generation_;
        return;
    }
    CGContextTranslateCTM(context, -bounds.origin.x, -bounds.origin.y);
    // CALayer::display holds the layer while its handler runs.
    UIGraphicsPushContext(context);
    layer.drawInContext(context);
    UIGraphicsPopContext();

    CGImageRef image = isBlank(context->surface()) ? nullptr : CGBitmapContextCreateImage(context);
    if (!image) {
        blankPixels_ += static_cast<double>(cairo_image_surface_get_width(context->surface())) *
                        cairo_image_surface_get_height(context->surface());
        if (!forget(layer))
            return;
    } else {
        forget(layer);
        storedPixels_ += pixelsOf(image);
        entries_[&layer] = Entry{layer.weak_from_this(), std::move(image), layer.contents()};
    }
    ++generation_;
}

bool LayerBackingStore::forget(const CALayer& layer) {
    const auto found = entries_.find(&layer);
    if (found == entries_.end())
        return false;
    storedPixels_ -= pixelsOf(found->second.image);
    entries_.erase(found);
    return true;
}

CGImageRef LayerBackingStore::imageOfContents(const std::shared_ptr<NSObject>& contents) {
    if (auto image = std::dynamic_pointer_cast<CGImage>(contents))
        return image;
    if (auto image = std::dynamic_pointer_cast<UIImage>(contents))
        return image->CGImage();
    return nullptr;
}

CGImageRef LayerBackingStore::contentImage(const CALayer& layer, const LayerProperties& shown) const {
    auto it = entries_.find(&layer);
    if (it != entries_.end() && shown.contents == it->second.contentsAtDisplay) {
        auto owner = it->second.owner.lock();
        if (owner.get() == static_cast<const NSObject*>(&layer))
            return it->second.image;
    }
    return imageOfContents(shown.contents);
}

void LayerBackingStore::prune() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto owner = it->second.owner.lock();
        bool superseded =
            !owner || static_cast<const CALayer&>(*owner).contents() != it->second.contentsAtDisplay;
        // A layer that is gone shows nowhere, and new contents are in the snapshot: neither
        // change needs to count as a drawing change.
        if (superseded)
            storedPixels_ -= pixelsOf(it->second.image);
        it = superseded ? entries_.erase(it) : std::next(it);
    }
    blankPixels_ = 0;
}

std::size_t LayerBackingStore::imageCount() const {
    return entries_.size();
}
