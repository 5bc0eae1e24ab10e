#pragma once

#include "platform/graphics/CGImage.h"

struct SDL_Surface;
struct SDL_Window;

// The window's icon: the app bundle's AppIcon.png, which the build makes. A bundle without one,
// or with one that does not decode, leaves the window with the desktop's default icon.
namespace WindowIcon {

// The bundle's icon, decoded; none when there is none.
CGImageRef load();

// The image as SDL wants an icon: straight (not premultiplied) alpha, 32-bit ARGB. The caller
// frees it; none when SDL cannot make the surface.
SDL_Surface* surfaceOf(const CGImage& image);

// Gives the window the bundle's icon; false when there is none to give.
bool apply(SDL_Window* window);

} // namespace WindowIcon
