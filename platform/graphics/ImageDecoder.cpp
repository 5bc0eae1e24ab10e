#include "ImageDecoder.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// A progressive JPEG may hold any number of scans, each a full pass over the image; a file with
// thousands of them costs minutes of work for a few kilobytes. Real encoders write about ten.
constexpr int kMaxJPEGScans = 256;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t bigEndian16(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}

std::uint32_t littleEndian16(const std::uint8_t* p) {
    return (std::uint32_t{p[1]} << 8) | p[0];
}

bool withinBounds(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && width <= ImageDecoder::kMaxSide && height <= ImageDecoder::kMaxSide;
}

// What the structure walk learnt: that the file is complete and small enough, and how many of its
// bytes the decoder needs to see.
struct Layout {
    ImageDecoder::Format format;
    std::size_t decodedLength; // bytes to hand to the decoder
    bool appendGIFTrailer = false;
};

std::optional<Layout> walkPNG(const std::uint8_t* d, std::size_t size) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 + 12 + 13 || std::memcmp(d, signature, 8) != 0)
        return std::nullopt;
    if (bigEndian32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return std::nullopt;
    if (!withinBounds(bigEndian32(d + 16), bigEndian32(d + 20)))
        return std::nullopt;
    std::size_t pos = 8;
    while (size - pos >= 12) {
        std::uint32_t length = bigEndian32(d + pos);
        if (length > size - pos - 12)
            return std::nullopt;
        bool end = std::memcmp(d + pos + 4, "IEND", 4) == 0;
        pos += 12 + std::size_t{length};
        if (end)
            return Layout{ImageDecoder::Format::PNG, size};
    }
    return std::nullopt;
}

std::optional<Layout> walkJPEG(const std::uint8_t* d, std::size_t size) {
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF)
        return std::nullopt;
    std::size_t pos = 2;
    bool sizeKnown = false;
    int scans = 0;
    while (true) {
        // Like the decoder, step over stray bytes and fill bytes before a marker.
        while (pos < size && d[pos] != 0xFF)
            ++pos;
        while (pos < size && d[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            return std::nullopt;
        std::uint8_t marker = d[pos++];
        if (marker == 0xD9)
            return sizeKnown ? std::optional<Layout>(Layout{ImageDecoder::Format::JPEG, size}) : std::nullopt;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (size - pos < 2)
            return std::nullopt;
        std::uint32_t length = bigEndian16(d + pos);
        if (length < 2 || length > size - pos)
            return std::nullopt;
        bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            if (length < 8 || !withinBounds(bigEndian16(d + pos + 5), bigEndian16(d + pos + 3)))
                return std::nullopt;
            sizeKnown = true;
        }
        pos += length;
        if (marker != 0xDA)
            continue;
        if (!sizeKnown || ++scans > kMaxJPEGScans)
            return std::nullopt;
        // Entropy-coded data runs until a marker other than a stuffed zero or a restart.
        while (true) {
            const void* next = std::memchr(d + pos, 0xFF, size - pos);
            if (!next)
                return std::nullopt;
            pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - d);
            if (pos + 1 >= size)
                return std::nullopt;
            std::uint8_t following = d[pos + 1];
            if (following == 0x00 || (following >= 0xD0 && following <= 0xD7))
                pos += 2;
            else if (following == 0xFF)
                pos += 1;
            else
                break;
        }
    }
}

// Steps over a chain of GIF data sub-blocks; false when the file ends inside it.
bool skipSubBlocks(const std::uint8_t* d, std::size_t size, std::size_t& pos) {
    while (pos < size) {
        std::uint8_t length = d[pos++];
        if (length == 0)
            return true;
        pos += length;
    }
    return false;
}

std::optional<Layout> walkGIF(const std::uint8_t* d, std::size_t size) {
    if (size < 13 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0))
        return std::nullopt;
    if (!withinBounds(littleEndian16(d + 6), littleEndian16(d + 8)))
        return std::nullopt;
    std::size_t pos = 13;
    if (d[10] & 0x80)
        pos += 3 * (std::size_t{1} << ((d[10] & 7) + 1));
    std::size_t firstImageEnd = 0;
    while (pos < size) {
        std::uint8_t block = d[pos];
        if (block == 0x3B) {
            if (firstImageEnd == 0)
                return std::nullopt;
            return Layout{ImageDecoder::Format::GIF, firstImageEnd, true};
        }
        if (block == 0x21) {
            pos += 2;
            if (!skipSubBlocks(d, size, pos))
                return std::nullopt;
        } else if (block == 0x2C) {
            if (size - pos < 11)
                return std::nullopt;
            std::uint32_t width = littleEndian16(d + pos + 5), height = littleEndian16(d + pos + 7);
            std::uint32_t right = littleEndian16(d + pos + 1) + width;
            std::uint32_t bottom = littleEndian16(d + pos + 3) + height;
            if (width == 0 || height == 0 || right > ImageDecoder::kMaxSide ||
                bottom > ImageDecoder::kMaxSide)
                return std::nullopt;
            std::uint8_t flags = d[pos + 9];
            pos += 10;
            if (flags & 0x80)
                pos += 3 * (std::size_t{1} << ((flags & 7) + 1));
            pos += 1; // LZW minimum code size
            if (pos > size || !skipSubBlocks(d, size, pos))
                return std::nullopt;
            if (firstImageEnd == 0)
                firstImageEnd = pos;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Layout> walk(const std::uint8_t* d, std::size_t size) {
    if (size >= 8 && d[0] == 0x89)
        return walkPNG(d, size);
    if (size >= 3 && d[0] == 0xFF)
        return walkJPEG(d, size);
    if (size >= 6 && d[0] == 'G')
        return walkGIF(d, size);
    return std::nullopt;
}

const char* loaderType(ImageDecoder::Format format) {
    switch (format) {
    case ImageDecoder::Format::PNG:
        return "png";
    case ImageDecoder::Format::JPEG:
        return "jpeg";
    case ImageDecoder::Format::GIF:
        return "gif";
    }
    return "";
}

void onSizePrepared(GdkPixbufLoader*, int width, int height, gpointer oversized) {
    if (width <= 0 || height <= 0 ||
        !withinBounds(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)))
        *static_cast<bool*>(oversized) = true;
}

GdkPixbuf* decodeWithLoader(const Layout& layout, const std::uint8_t* d) {
    // The loader is chosen by the format the walk recognised, so no other decoder ever sees the
    // bytes; the name check below guards against the library answering with another one.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(loaderType(layout.format), nullptr);
    if (!loader)
        return nullptr;
    bool oversized = false;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &oversized);
    bool ok = gdk_pixbuf_loader_write(loader, d, layout.decodedLength, nullptr);
    if (ok && layout.appendGIFTrailer) {
        static const guchar trailer = 0x3B;
        ok = gdk_pixbuf_loader_write(loader, &trailer, 1, nullptr);
    }
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;

    GdkPixbuf* pixbuf = nullptr;
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    if (ok && !oversized && name && std::string_view(name) == loaderType(layout.format)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf)
            g_object_ref(pixbuf);
    }
    g_free(name);
    g_object_unref(loader);
    return pixbuf;
}

CGImageRef premultipliedImage(GdkPixbuf* pixbuf) {
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (width <= 0 || height <= 0 ||
        !withinBounds(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)) ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3))
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    const guchar* from = gdk_pixbuf_read_pixels(pixbuf);
    auto fromStride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    unsigned char* to = cairo_image_surface_get_data(surface);
    auto toStride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < height; ++y) {
        const guchar* in = from + static_cast<std::size_t>(y) * fromStride;
        auto* out = reinterpret_cast<std::uint32_t*>(to + static_cast<std::size_t>(y) * toStride);
        for (int x = 0; x < width; ++x, in += channels) {
            std::uint32_t a = alpha ? in[3] : 255;
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) | premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return CGImage::createWithSurface(surface);
}

} // namespace

CGImageRef ImageDecoder::decode(const std::uint8_t* bytes, std::size_t size) {
    if (!bytes || size == 0)
        return nullptr;
    std::optional<Layout> layout = walk(bytes, size);
    if (!layout)
        return nullptr;
    GdkPixbuf* pixbuf = decodeWithLoader(*layout, bytes);
    if (!pixbuf)
        return nullptr;
    CGImageRef image = premultipliedImage(pixbuf);
    g_object_unref(pixbuf);
    return image;
}
