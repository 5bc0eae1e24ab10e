#include "WindowIcon.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/graphics/ImageDecoder.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>

namespace WindowIcon {

namespace {

// An icon is small; a file far larger than any icon is not one.
constexpr std::size_t kMaxIconFileSize = 4 * 1024 * 1024;

std::uint32_t unpremultiplied(std::uint32_t argb) {
    std::uint32_t alpha = argb >> 24;
    if (alpha == 0 || alpha == 255)
        return alpha == 0 ? 0 : argb;
    auto channel = [&](int shift) {
        std::uint32_t value = (argb >> shift) & 0xFF;
        return std::min<std::uint32_t>(255, (value * 255 + alpha / 2) / alpha) << shift;
    };
    return alpha << 24 | channel(16) | channel(8) | channel(0);
}

} // namespace

CGImageRef load() {
    auto bundle = NSBundle::mainBundle();
    auto path = bundle ? bundle->pathForResource("AppIcon", "png") : std::nullopt;
    if (!path)
        return nullptr;
    auto bytes = NSFileManager::defaultManager().contentsAtPath(*path, kMaxIconFileSize);
    if (!bytes || bytes->empty())
        return nullptr;
    return ImageDecoder::decode(bytes->data(), bytes->size());
}

SDL_Surface* surfaceOf(const CGImage& image) {
    int width = static_cast<int>(image.width()), height = static_cast<int>(image.height());
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return nullptr;
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::size_t>(y) * surface->pitch);
        for (int x = 0; x < width; ++x)
            row[x] = unpremultiplied(image.argbAt(x, y));
    }
    return surface;
}

bool apply(SDL_Window* window) {
    CGImageRef image = load();
    if (!window || !image)
        return false;
    SDL_Surface* surface = surfaceOf(*image);
    if (!surface)
        return false;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
    return true;
}

} // namespace WindowIcon
