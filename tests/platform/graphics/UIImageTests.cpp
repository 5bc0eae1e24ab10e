#include "GraphicsTestSupport.h"

#include "platform/foundation/NSBundle.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/PNGEncoder.h"
#include "platform/graphics/UIImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

Bytes withoutLast(Bytes bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

Bytes pngOfSize(CGFloat width, CGFloat height) {
    CGContextRef c = makeBitmap(width, height);
    return *PNGEncoder::encode(*CGBitmapContextCreateImage(c));
}

void putBigEndian16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// The offset of the JPEG's frame header (SOF0 or SOF2) marker.
std::size_t startOfFrame(const Bytes& jpeg) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2))
            return i;
    ADD_FAILURE() << "no frame header";
    return 0;
}

// The JPEG with a metadata segment holding end-of-image bytes, as an embedded thumbnail does.
Bytes jpegWithThumbnailMarker() {
    Bytes jpeg = fixture("sample.jpg");
    const Bytes segment = {0xFF, 0xE1, 0x00, 0x06, 0xFF, 0xD9, 0xFF, 0xD9};
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

Bytes jpegWithWidth(std::uint16_t width) {
    Bytes jpeg = fixture("sample.jpg");
    putBigEndian16(jpeg, startOfFrame(jpeg) + 7, width);
    return jpeg;
}

Bytes gifWithScreenWidth(std::uint16_t width) {
    Bytes gif = fixture("sample.gif");
    gif[6] = static_cast<std::uint8_t>(width);
    gif[7] = static_cast<std::uint8_t>(width >> 8);
    return gif;
}

} // namespace

TEST(UIImage, DecodesOnlyCompletePNGJPEGAndGIFWithinBounds) {
    struct Case {
        const char* name;
        Bytes data;
        std::size_t width, height; // 0: does not decode
    };
    const Case cases[] = {
        {"PNG", fixture("sample.png"), 16, 8},
        {"JPEG", fixture("sample.jpg"), 16, 8},
        {"GIF", fixture("sample.gif"), 4, 4},
        {"animated GIF", fixture("animated.gif"), 4, 4},
        {"JPEG with an end marker in its metadata", jpegWithThumbnailMarker(), 16, 8},
        {"PNG 4096 wide", pngOfSize(4096, 1), 4096, 1},
        {"truncated PNG", withoutLast(fixture("sample.png"), 20), 0, 0},
        {"PNG without its end chunk", withoutLast(fixture("sample.png"), 12), 0, 0},
        {"truncated JPEG", withoutLast(fixture("sample.jpg"), 100), 0, 0},
        {"JPEG without its end marker", withoutLast(fixture("sample.jpg"), 2), 0, 0},
        {"truncated JPEG whose metadata has an end marker", withoutLast(jpegWithThumbnailMarker(), 100), 0,
         0},
        {"GIF without its trailer", withoutLast(fixture("sample.gif"), 1), 0, 0},
        {"SVG", fixture("sample.svg"), 0, 0},
        {"PNG 4097 wide", pngOfSize(4097, 1), 0, 0},
        {"JPEG header 5000 wide", jpegWithWidth(5000), 0, 0},
        {"GIF screen 5000 wide", gifWithScreenWidth(5000), 0, 0},
        {"GIF screen 0 wide", gifWithScreenWidth(0), 0, 0},
        {"garbage", bytesOf("this is not an image at all"), 0, 0},
        {"PNG signature only", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 0, 0},
        {"JPEG start only", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, 0, 0},
        {"zero bytes", Bytes{}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto image = UIImage::imageWithData(k.data);
        if (k.width == 0) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), CGSizeMake(k.width, k.height));
        EXPECT_EQ(image->scale(), 1.0);
    }
}

TEST(UIImage, DecodedPixelsArePremultiplied) {
    auto png = UIImage::imageWithData(fixture("sample.png"));
    EXPECT_EQ(png->CGImage()->argbAt(0, 0), kOpaqueRed);
    EXPECT_EQ(png->CGImage()->argbAt(15, 0), kOpaqueBlue);
    EXPECT_EQ(png->CGImage()->argbAt(15, 7), 0x80008000u); // green at alpha 128

    auto gif = UIImage::imageWithData(fixture("sample.gif"));
    EXPECT_EQ(gif->CGImage()->argbAt(0, 0), kOpaqueRed);
    EXPECT_EQ(gif->CGImage()->argbAt(3, 0), kOpaqueGreen);
    EXPECT_EQ(gif->CGImage()->argbAt(0, 3), kOpaqueBlue);
    EXPECT_EQ(gif->CGImage()->argbAt(3, 3), kOpaqueWhite);

    // Of an animation only the first frame (red) is decoded.
    EXPECT_EQ(UIImage::imageWithData(fixture("animated.gif"))->CGImage()->argbAt(2, 2), kOpaqueRed);

    auto jpeg = UIImage::imageWithData(fixture("sample.jpg"));
    std::uint32_t left = jpeg->CGImage()->argbAt(1, 4), right = jpeg->CGImage()->argbAt(14, 4);
    EXPECT_EQ(alphaOf(left), 255u);
    EXPECT_GT((left >> 16) & 0xFF, 240u);
    EXPECT_GT(right & 0xFF, 240u);
}

TEST(UIImage, EveryTruncationFailsAndNoByteChangeCrashes) {
    for (const char* name : {"sample.png", "sample.jpg", "sample.gif", "animated.gif"}) {
        SCOPED_TRACE(name);
        Bytes whole = fixture(name);
        for (std::size_t length = 0; length < whole.size(); ++length)
            EXPECT_EQ(ImageDecoder::decode(whole.data(), length), nullptr) << "length " << length;

        std::mt19937 random(7);
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = whole;
            for (int flips = 0; flips < 3; ++flips)
                damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
            CGImageRef image = ImageDecoder::decode(damaged.data(), damaged.size());
            if (image) {
                EXPECT_LE(image->width(), ImageDecoder::kMaxSide);
                EXPECT_LE(image->height(), ImageDecoder::kMaxSide);
            }
        }
    }
}

TEST(UIImage, PNGRoundTrip) {
    CGContextRef c = makeBitmap(8, 8);
    CGContextSetRGBFillColor(c, 0.2, 0.4, 0.6, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 8, 4));
    CGContextSetRGBFillColor(c, 1, 0.5, 0, 0.5);
    CGContextFillRect(c, CGRectMake(0, 4, 4, 4));
    auto original = UIImage::imageWithCGImage(CGBitmapContextCreateImage(c));

    std::optional<Bytes> png = UIImagePNGRepresentation(original);
    ASSERT_TRUE(png);
    auto decoded = UIImage::imageWithData(*png);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), original->size());
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x)
            EXPECT_EQ(decoded->CGImage()->argbAt(x, y), original->CGImage()->argbAt(x, y)) << x << "," << y;
    EXPECT_FALSE(UIImagePNGRepresentation(nullptr));
}

TEST(UIImage, FilesAndBundleResources) {
    TemporaryDirectory folder;
    std::string icon = folder.path() + "/icon.png";
    ASSERT_TRUE(PNGEncoder::writeFile(*redOverBlue(6, 4), icon));
    std::ofstream(folder.path() + "/broken.png") << "not a picture";
    std::filesystem::create_directory(folder.path() + "/folder.png");

    auto fromFile = UIImage::imageWithContentsOfFile(icon);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->size(), CGSizeMake(6, 4));
    EXPECT_EQ(UIImage::imageWithContentsOfFile(folder.path() + "/missing.png"), nullptr);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(folder.path() + "/broken.png"), nullptr);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(folder.path() + "/folder.png"), nullptr);

    NSBundle::setMainBundle(std::make_shared<NSBundle>(folder.path()));
    auto named = UIImage::imageNamed("icon");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->size(), CGSizeMake(6, 4));
    EXPECT_EQ(UIImage::imageNamed("icon.png"), UIImage::imageNamed("icon.png")); // decoded once
    EXPECT_EQ(UIImage::imageNamed("missing"), nullptr);
    EXPECT_EQ(UIImage::imageNamed("broken.png"), nullptr);
    EXPECT_EQ(UIImage::imageNamed("../icon.png"), nullptr);
    NSBundle::setMainBundle(nullptr);
}

TEST(UIImage, ScaleDividesTheSize) {
    auto image = UIImage::imageWithCGImage(redOverBlue(8, 6), 2.0);
    EXPECT_EQ(image->size(), CGSizeMake(4, 3));
    EXPECT_EQ(UIImage::imageWithCGImage(redOverBlue(8, 6), 0)->scale(), 1.0);
    EXPECT_EQ(UIImage::imageWithCGImage(nullptr), nullptr);
}
