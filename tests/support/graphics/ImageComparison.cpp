#include "ImageComparison.h"

#include "platform/graphics/PNGEncoder.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool updatingReferences() {
    const char* value = std::getenv("CLATTERBOX_UPDATE_REFERENCES");
    return value && std::string_view(value) == "1";
}

int channelDifference(std::uint32_t a, std::uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        largest = std::max(largest, d);
    }
    return largest;
}

CGImageRef differenceImage(const CGImage& actual, const CGImage& reference, int tolerance) {
    auto width = static_cast<int>(actual.width());
    auto height = static_cast<int>(actual.height());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t a = actual.argbAt(x, y), r = reference.argbAt(x, y);
            if (channelDifference(a, r) > tolerance) {
                row[x] = 0xFFFF0000;
            } else {
                std::uint32_t grey = (((r >> 16) & 0xFF) + ((r >> 8) & 0xFF) + (r & 0xFF)) / 3;
                std::uint32_t faded = 192 + grey / 4;
                row[x] = 0xFF000000 | (faded << 16) | (faded << 8) | faded;
            }
        }
    }
    cairo_surface_mark_dirty(surface);
    return CGImage::createWithSurface(surface);
}

std::string outputPath(std::string_view referencePath, const char* suffix) {
    std::filesystem::path folder = std::filesystem::path(CLATTERBOX_BINARY_DIR) / "image-differences";
    std::filesystem::create_directories(folder);
    std::string name = std::filesystem::path(referencePath).stem().string();
    return (folder / (name + suffix)).string();
}

} // namespace

// Premultiplied ARGB32, whatever pixel format the PNG reader chose.
CGImageRef loadPNGImage(const std::string& path) {
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    cairo_surface_t* argb = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    cairo_surface_flush(argb);
    return CGImage::createWithSurface(argb);
}

::testing::AssertionResult matchesReferenceImage(const CGImage& actual, std::string_view referencePath,
                                                 ImageTolerance tolerance) {
    std::string path = sourcePath(referencePath);
    if (updatingReferences()) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!PNGEncoder::writeFile(actual, path))
            return ::testing::AssertionFailure() << "cannot write reference " << path;
        return ::testing::AssertionSuccess() << "reference written: " << path;
    }

    CGImageRef reference = loadPNGImage(path);
    std::string actualPath = outputPath(referencePath, "-actual.png");
    PNGEncoder::writeFile(actual, actualPath);
    if (!reference)
        return ::testing::AssertionFailure() << "no reference image " << path << " (actual: " << actualPath
                                             << "; run with CLATTERBOX_UPDATE_REFERENCES=1 to create it)";
    if (reference->width() != actual.width() || reference->height() != actual.height())
        return ::testing::AssertionFailure()
               << "size " << actual.width() << "x" << actual.height() << " differs from the reference's "
               << reference->width() << "x" << reference->height() << " (actual: " << actualPath << ")";

    std::size_t differing = 0;
    for (std::size_t y = 0; y < actual.height(); ++y)
        for (std::size_t x = 0; x < actual.width(); ++x)
            if (channelDifference(actual.argbAt(x, y), reference->argbAt(x, y)) > tolerance.channel)
                ++differing;
    double fraction = static_cast<double>(differing) / static_cast<double>(actual.width() * actual.height());
    if (fraction <= tolerance.differingPixels) {
        std::filesystem::remove(actualPath);
        return ::testing::AssertionSuccess();
    }
    std::string differencePath = outputPath(referencePath, "-difference.png");
    PNGEncoder::writeFile(*differenceImage(actual, *reference, tolerance.channel), differencePath);
    return ::testing::AssertionFailure()
           << differing << " pixels differ from " << path << " by more than " << tolerance.channel
           << " (actual: " << actualPath << ", difference: " << differencePath << ")";
}
