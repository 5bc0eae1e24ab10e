#include "PNGEncoder.h"

#include <cairo.h>

#include <fstream>

namespace {

cairo_status_t appendToBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<Bytes*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::optional<Bytes> PNGEncoder::encode(const CGImage& image) {
    Bytes bytes;
    if (cairo_surface_write_to_png_stream(image.surface(), appendToBytes, &bytes) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return bytes;
}

bool PNGEncoder::writeFile(const CGImage& image, const std::string& path) {
    std::optional<Bytes> bytes = encode(image);
    if (!bytes)
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    out.close();
    return static_cast<bool>(out);
}
