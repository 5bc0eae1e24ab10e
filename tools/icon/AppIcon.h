#pragma once

#include <string>

// The application's icon: the soundboard in miniature (a dark rounded square holding a grid of
// buttons, one of them sounding), drawn with Cairo at any size so every size is sharp.
namespace AppIcon {

// Writes the icon, `size` pixels square, as a PNG file; false when it cannot be written.
bool writePNG(int size, const std::string& path);

} // namespace AppIcon
