#pragma once

#include "platform/foundation/Value.h"
#include "platform/graphics/CGImage.h"

#include <optional>
#include <string>

// Writes bitmaps as PNG files (8-bit RGBA, colours un-premultiplied), for image caches, the
// headless host's frames and test output.
class PNGEncoder {
public:
    static std::optional<Bytes> encode(const CGImage& image);
    // Writes the file at `path`, replacing it; false when encoding or writing fails.
    static bool writeFile(const CGImage& image, const std::string& path);
};
