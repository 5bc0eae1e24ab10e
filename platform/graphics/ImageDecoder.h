#pragma once

#include "platform/graphics/CGImage.h"

#include <cstddef>
#include <cstdint>

// Turns the bytes of a PNG, JPEG or GIF file into a bitmap. The bytes may come from an ad server,
// so anything else fails: other formats (SVG above all) are never handed to a decoder, a file
// whose structure does not reach its end marker counts as truncated (the decoding library would
// accept such a file and fill the rest with grey), and an image over kMaxSide pixels a side is
// refused from its header, before any pixel memory is taken. Of an animated GIF only the first
// frame is decoded.
class ImageDecoder {
public:
    static constexpr std::uint32_t kMaxSide = 4096;

    enum class Format { PNG, JPEG, GIF };

    // None for anything that is not a complete PNG, JPEG or GIF within the bounds.
    static CGImageRef decode(const std::uint8_t* bytes, std::size_t size);
};
