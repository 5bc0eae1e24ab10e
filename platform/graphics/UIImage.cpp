#include "UIImage.h"

#include "ImageDecoder.h"
#include "PNGEncoder.h"
#include "UIGraphics.h"

#include "platform/foundation/NSBundle.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// The same bound as a download's body: no image file the app handles comes near it.
constexpr std::uintmax_t kMaxImageFileSize = 64u << 20;

} // namespace

std::shared_ptr<UIImage> UIImage::imageWithData(const Bytes& data) {
    return imageWithCGImage(ImageDecoder::decode(data.data(), data.size()));
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxImageFileSize)
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    Bytes data(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size())))
        return nullptr;
    return imageWithData(data);
}

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    std::shared_ptr<NSBundle> bundle = NSBundle::mainBundle();
    if (!bundle || name.empty())
        return nullptr;
    // Keyed by the bundle too: tests swap the main bundle.
    static std::map<std::string, std::shared_ptr<UIImage>> cache;
    std::string key = bundle->resourcePath() + '\n' + name;
    if (auto found = cache.find(key); found != cache.end())
        return found->second;

    std::string_view base = name, type = "png";
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        base = std::string_view(name).substr(0, dot);
        type = std::string_view(name).substr(dot + 1);
    }
    std::optional<std::string> path = bundle->pathForResource(base, type);
    std::shared_ptr<UIImage> image = path ? imageWithContentsOfFile(*path) : nullptr;
    if (image)
        cache.emplace(std::move(key), image);
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(CGImageRef image, CGFloat scale) {
    if (!image)
        return nullptr;
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1.0;
    return std::shared_ptr<UIImage>(new UIImage(std::move(image), scale));
}

CGSize UIImage::size() const {
    return {static_cast<CGFloat>(image_->width()) / scale_, static_cast<CGFloat>(image_->height()) / scale_};
}

void UIImage::drawAtPoint(CGPoint point) const {
    drawInRect({point, size()});
}

void UIImage::drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const {
    drawInRect({point, size()}, blendMode, alpha);
}

void UIImage::drawInRect(CGRect rect) const {
    if (CGContextRef context = UIGraphicsGetCurrentContext())
        context->drawImage(*image_, rect, false, 1.0);
}

void UIImage::drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGContextSaveGState(context);
    CGContextSetBlendMode(context, blendMode);
    context->drawImage(*image_, rect, false, alpha);
    CGContextRestoreGState(context);
}

std::optional<Bytes> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image) {
    if (!image)
        return std::nullopt;
    return PNGEncoder::encode(*image->CGImage());
}
