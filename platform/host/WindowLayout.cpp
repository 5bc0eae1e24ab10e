#include "WindowLayout.h"

#include "platform/host/Compositor.h"

#include <algorithm>
#include <cmath>

namespace WindowLayout {

namespace {

// 320 and 480 points are 2 and 3 times 160: a scale in 160ths gives whole pixels on both sides,
// so the window has exactly the screen's shape.
constexpr double kScaleSteps = 160;

bool isUsable(double value) {
    return std::isfinite(value) && value > 0;
}

} // namespace

double startScale(std::optional<CGSize> usableArea, CGSize decorations, double pixelsPerUnit) {
    if (!isUsable(pixelsPerUnit))
        pixelsPerUnit = 1;
    if (!usableArea || !isUsable(usableArea->width) || !isUsable(usableArea->height))
        return 1;
    double width = usableArea->width - std::max(0.0, decorations.width);
    double height = usableArea->height - std::max(0.0, decorations.height);
    double scale = std::min({kMaxStartScale, width / (Compositor::kScreenSize.width * pixelsPerUnit),
                             height / (Compositor::kScreenSize.height * pixelsPerUnit)});
    if (!std::isfinite(scale))
        return 1;
    scale = std::floor(scale * kScaleSteps) / kScaleSteps;
    return std::max(scale, kMinScale);
}

CGSize windowSize(double scale, double pixelsPerUnit) {
    return {std::round(Compositor::kScreenSize.width * scale * pixelsPerUnit),
            std::round(Compositor::kScreenSize.height * scale * pixelsPerUnit)};
}

Viewport fit(CGSize drawableSize, double maxScale) {
    Viewport viewport;
    double scale = std::min({drawableSize.width / Compositor::kScreenSize.width,
                             drawableSize.height / Compositor::kScreenSize.height, maxScale});
    if (!isUsable(scale))
        return viewport;
    viewport.scale = scale;
    // The compositor's frame is whole pixels, rounded up; at this scale that is never more than
    // the drawable.
    viewport.frameSize = {std::ceil(Compositor::kScreenSize.width * scale),
                          std::ceil(Compositor::kScreenSize.height * scale)};
    viewport.origin = {std::max(0.0, std::floor((drawableSize.width - viewport.frameSize.width) / 2)),
                       std::max(0.0, std::floor((drawableSize.height - viewport.frameSize.height) / 2))};
    return viewport;
}

std::optional<CGPoint> Viewport::screenPoint(CGPoint windowPosition, CGSize windowSize,
                                             CGSize drawableSize) const {
    if (!isUsable(windowSize.width) || !isUsable(windowSize.height) || !isUsable(drawableSize.width) ||
        !isUsable(drawableSize.height))
        return std::nullopt;
    double pixelX = windowPosition.x * drawableSize.width / windowSize.width;
    double pixelY = windowPosition.y * drawableSize.height / windowSize.height;
    double x = (pixelX - origin.x) / scale, y = (pixelY - origin.y) / scale;
    return CGPoint{std::clamp(x, 0.0, Compositor::kScreenSize.width),
                   std::clamp(y, 0.0, Compositor::kScreenSize.height)};
}

bool Viewport::showsScreenAt(CGPoint windowPosition, CGSize windowSize, CGSize drawableSize) const {
    if (!isUsable(windowSize.width) || !isUsable(windowSize.height))
        return false;
    double pixelX = windowPosition.x * drawableSize.width / windowSize.width;
    double pixelY = windowPosition.y * drawableSize.height / windowSize.height;
    return pixelX >= origin.x && pixelX < origin.x + frameSize.width && pixelY >= origin.y &&
           pixelY < origin.y + frameSize.height;
}

} // namespace WindowLayout
