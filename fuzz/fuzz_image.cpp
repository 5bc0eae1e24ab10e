// Any bytes, as an image an ad server sends: decoding gives nothing or a bitmap within the bounds,
// never more than the header promised; a decoded image draws, and as PNG decodes again to the
// same size.
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_image: %s\n", what);
    std::abort();
}

// Re-encoding is for small images only: a bitmap at the bound would take the run's time.
constexpr std::size_t reencodedPixels = 128 * 128;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const CGImageRef decoded = ImageDecoder::decode(bytes, size);
    const auto image = UIImage::imageWithData(Bytes(bytes, bytes + size));
    if (!decoded != !image)
        fail("the decoder and UIImage disagree");
    if (!image)
        return 0;

    const std::size_t width = CGImageGetWidth(image->CGImage());
    const std::size_t height = CGImageGetHeight(image->CGImage());
    if (width == 0 || height == 0 || width > ImageDecoder::kMaxSide || height > ImageDecoder::kMaxSide)
        fail("a bitmap outside the bounds");
    if (width != CGImageGetWidth(decoded) || height != CGImageGetHeight(decoded))
        fail("two decodings of the same bytes differ in size");
    if (image->size().width != static_cast<CGFloat>(width) ||
        image->size().height != static_cast<CGFloat>(height))
        fail("the image's size is not its bitmap's");
    if (width * height > reencodedPixels)
        return 0;

    UIGraphicsBeginImageContext(CGSize{8, 8});
    image->drawInRect(CGRectMake(-1, -1, 10, 5));
    UIGraphicsEndImageContext();

    const auto png = UIImagePNGRepresentation(image);
    if (!png)
        fail("a decoded image does not encode as PNG");
    const auto again = UIImage::imageWithData(*png);
    if (!again || CGImageGetWidth(again->CGImage()) != width || CGImageGetHeight(again->CGImage()) != height)
        fail("the PNG of a decoded image does not decode to its size");
    return 0;
}
