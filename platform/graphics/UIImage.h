#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"

#include <memory>
#include <optional>
#include <string>

// A bitmap with a scale: its size in points is its pixel size divided by the scale. Drawing goes
// into the current context (UIGraphicsGetCurrentContext) upright, row 0 at the top.
class UIImage : public NSObject {
public:
    // Decodes PNG, JPEG or GIF bytes (see ImageDecoder for what is refused); scale 1.0. None when
    // the bytes are not such an image.
    static std::shared_ptr<UIImage> imageWithData(const Bytes& data);
    // Decodes the file; none when it is missing, not a regular file, larger than 64 MB or not an
    // image.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    // The image resource of that name in the main bundle ("icon.png", or "icon" for a PNG);
    // decoded once and shared afterwards. None when there is no such image. Main thread only.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    // None for no bitmap; a scale that is not positive means 1.0.
    static std::shared_ptr<UIImage> imageWithCGImage(CGImageRef image, CGFloat scale = 1.0);

    std::string className() const override { return "UIImage"; }

    CGSize size() const;
    CGFloat scale() const { return scale_; }
    const CGImageRef& CGImage() const { return image_; }

    // At the image's own size, its top-left corner at `point`.
    void drawAtPoint(CGPoint point) const;
    void drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const;
    // Stretched to fill `rect`.
    void drawInRect(CGRect rect) const;
    void drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const;

private:
    UIImage(CGImageRef image, CGFloat scale) : image_(std::move(image)), scale_(scale) {}

    CGImageRef image_;
    CGFloat scale_;
};

// The image as PNG bytes; none for no image.
std::optional<Bytes> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);
