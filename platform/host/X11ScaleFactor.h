#pragma once

#include <optional>
#include <string_view>

struct SDL_Window;

// The scale factor an X11 desktop asks for: its Xft.dpi resource over the ordinary 96 dpi. SDL
// does not read it, and X11 measures windows in pixels, so a window that should keep its physical
// size on such a display is made that much bigger in pixels.
namespace X11ScaleFactor {

// Factors outside these are taken for a mistake in the resource, not a display.
constexpr double kMinFactor = 0.5;
constexpr double kMaxFactor = 4;

// The factor in a resource manager string ("Xft.dpi:\t192\n..."); none when it names no dpi or
// one outside the bounds.
std::optional<double> fromResources(std::string_view resources);

// The factor for a window on the X11 video driver; 1 for other drivers or when none is set.
double forWindow(SDL_Window* window);

} // namespace X11ScaleFactor
