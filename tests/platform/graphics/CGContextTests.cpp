#include "GraphicsTestSupport.h"
#include "tests/support/graphics/ImageComparison.h"

#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// The bevelled icon of the classic ad: the image clipped to a rounded rectangle built from
// tangent arcs, framed by half-point lines, dark on the top and left, light on the bottom and
// right.
void drawBevelledImage(const std::shared_ptr<UIImage>& image, CGPoint at, CGFloat r) {
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGFloat w = image->size().width, h = image->size().height, x = at.x, y = at.y;

    CGContextSaveGState(c);
    CGFloat left = x + 0.5, top = y + 0.5, right = x + 0.5 + w, bottom = y + 0.5 + h, q = r + 0.5;
    CGContextMoveToPoint(c, left, top + q);
    CGContextAddArcToPoint(c, left, bottom, left + q, bottom, q);
    CGContextAddArcToPoint(c, right, bottom, right, bottom - q, q);
    CGContextAddArcToPoint(c, right, top, right - q, top, q);
    CGContextAddArcToPoint(c, left, top, left, top + q, q);
    CGContextClip(c);
    image->drawAtPoint(at);
    CGContextRestoreGState(c);

    CGContextSetLineWidth(c, 0.5);
    left = x + 0.25, top = y + 0.25, right = x + w + 0.75, bottom = y + h + 0.75;
    auto dark = UIColor::colorWithWhite(0.4, 1.0), light = UIColor::colorWithWhite(0.937, 1.0);
    dark->setStroke();
    CGContextMoveToPoint(c, left, bottom - r);
    CGContextAddArcToPoint(c, left, top, left + r, top, r);
    CGContextAddArc(c, right - r, top + r, r, 3 * pi / 2, 7 * pi / 4, 0);
    CGContextStrokePath(c);
    light->setStroke();
    CGContextAddArc(c, right - r, top + r, r, 7 * pi / 4, 2 * pi, 0);
    CGContextAddArcToPoint(c, right, bottom, right - r, bottom, r);
    CGContextAddArc(c, left + r, bottom - r, r, pi / 2, 3 * pi / 4, 0);
    CGContextStrokePath(c);
    dark->setStroke();
    CGContextAddArc(c, left + r, bottom - r, r, 3 * pi / 4, pi, 0);
    CGContextStrokePath(c);
}

} // namespace

TEST(CGContext, TangentArcsEndOnTheSecondLine) {
    struct Case {
        const char* name;
        CGPoint from, corner, towards;
        CGFloat radius;
        CGPoint end;
    };
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        {"right then down", {0, 0}, {10, 0}, {10, 10}, 4, {10, 4}},
        {"down then right", {0, 0}, {0, 10}, {10, 10}, 4, {4, 10}},
        {"obtuse corner", {0, 0}, {10, 0}, {20, 10}, 1 + std::sqrt(2.0), {10 + s, s}},
        {"collinear points", {0, 0}, {10, 0}, {20, 0}, 4, {10, 0}},
        {"zero radius", {0, 0}, {10, 0}, {10, 10}, 0, {10, 0}},
        {"negative radius", {0, 0}, {10, 0}, {10, 10}, -3, {10, 0}},
        {"corner at the current point", {0, 0}, {0, 0}, {10, 10}, 4, {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CGContextRef c = makeBitmap(32, 32);
        CGContextMoveToPoint(c, k.from.x, k.from.y);
        CGContextAddArcToPoint(c, k.corner.x, k.corner.y, k.towards.x, k.towards.y, k.radius);
        CGPoint end = CGContextGetPathCurrentPoint(c);
        // Path points are kept in 1/256 of a pixel.
        EXPECT_NEAR(end.x, k.end.x, 1.0 / 256);
        EXPECT_NEAR(end.y, k.end.y, 1.0 / 256);
    }
}

TEST(CGContext, TangentArcWithoutCurrentPointAddsNothing) {
    CGContextRef c = makeBitmap(8, 8);
    CGContextAddArcToPoint(c, 4, 0, 4, 4, 2);
    CGContextAddLineToPoint(c, 4, 4);
    EXPECT_TRUE(CGContextIsPathEmpty(c));
}

TEST(CGContext, BevelledRoundedImage) {
    CGContextRef c = makeBitmap(64, 64);
    CurrentContext current(c);
    auto icon = UIImage::imageWithCGImage(redOverBlue(40, 40));
    drawBevelledImage(icon, {10, 10}, 6.5);
    CGImageRef image = CGBitmapContextCreateImage(c);

    EXPECT_EQ(image->argbAt(11, 11), kTransparent); // cut off by the rounded corner
    EXPECT_EQ(image->argbAt(30, 20), kOpaqueRed);   // the picture itself
    EXPECT_EQ(image->argbAt(30, 40), kOpaqueBlue);
    EXPECT_EQ(image->argbAt(10 + 20, 9), kTransparent); // nothing above the frame
    EXPECT_GT(alphaOf(image->argbAt(10 + 20, 10)), 0u); // the top edge of the frame
    EXPECT_TRUE(matchesReferenceImage(*image, referencePath("bevelled-image")));
}

TEST(CGContext, LinearGradientOptionsDecideWhatIsPaintedBeyondTheEnds) {
    struct Case {
        const char* name;
        CGGradientDrawingOptions options;
        std::uint32_t beforeStart, afterEnd;
    };
    // Half-transparent red at the start, opaque red at the end.
    const Case cases[] = {
        {"band only", 0, kTransparent, kTransparent},
        {"after the end", kCGGradientDrawsAfterEndLocation, kTransparent, kOpaqueRed},
        {"before the start", kCGGradientDrawsBeforeStartLocation, 0x80800000, kTransparent},
        {"both ways", kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation, 0x80800000,
         kOpaqueRed},
    };
    auto red = UIColor::redColor();
    CGGradientRef gradient = CGGradientCreateWithColors(
        nullptr, {red->colorWithAlphaComponent(0.5)->CGColor(), red->CGColor()}, nullptr);
    ASSERT_TRUE(gradient);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CGContextRef c = makeBitmap(64, 64);
        CGContextDrawLinearGradient(c, gradient, {32, 16}, {32, 32}, k.options);
        CGImageRef image = CGBitmapContextCreateImage(c);
        EXPECT_EQ(image->argbAt(5, 4), k.beforeStart);
        EXPECT_EQ(image->argbAt(60, 56), k.afterEnd);
        EXPECT_NEAR(alphaOf(image->argbAt(5, 24)), 195, 3); // a little past half way along
    }
}

TEST(CGContext, ShineBackgroundGradientReferences) {
    struct Case {
        const char* name;
        CGGradientDrawingOptions options;
    };
    const Case cases[] = {{"gradient-band", 0}, {"gradient-after-end", kCGGradientDrawsAfterEndLocation}};
    auto base = UIColor::colorWithRed(0.443, 0.514, 0.631, 1.0);
    CGGradientRef gradient = CGGradientCreateWithColors(
        nullptr, {base->colorWithAlphaComponent(0.5)->CGColor(), base->CGColor()}, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CGContextRef c = makeBitmap(64, 48);
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 64, 48));
        CGContextDrawLinearGradient(c, gradient, {32, 0}, {32, 0.4375 * 48}, k.options);
        EXPECT_TRUE(matchesReferenceImage(*CGBitmapContextCreateImage(c), referencePath(k.name)));
    }
}

TEST(CGContext, DiagonalGradientKeepsToItsBand) {
    CGFloat components[] = {0, 0, 1, 1, 0, 1, 0, 1};
    CGFloat locations[] = {0, 1};
    CGGradientRef gradient =
        CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, locations, 2);
    CGContextRef c = makeBitmap(64, 64);
    CGContextDrawLinearGradient(c, gradient, {16, 16}, {48, 48}, 0);
    CGImageRef image = CGBitmapContextCreateImage(c);
    EXPECT_EQ(image->argbAt(2, 2), kTransparent);
    EXPECT_EQ(image->argbAt(62, 62), kTransparent);
    EXPECT_EQ(alphaOf(image->argbAt(32, 32)), 255u);
    EXPECT_EQ(alphaOf(image->argbAt(60, 4)), 255u); // on the perpendicular through the middle
    EXPECT_TRUE(matchesReferenceImage(*image, referencePath("gradient-diagonal")));
}

TEST(CGContext, DrawImageIsUpsideDownUntilTheContextIsFlipped) {
    CGImageRef picture = redOverBlue(4, 4);
    CGRect bounds = CGRectMake(8, 8, 48, 48);

    CGContextRef plain = makeBitmap(64, 64);
    CGContextDrawImage(plain, bounds, picture);
    CGImageRef upsideDown = CGBitmapContextCreateImage(plain);
    EXPECT_EQ(upsideDown->argbAt(32, 12), kOpaqueBlue);
    EXPECT_EQ(upsideDown->argbAt(32, 52), kOpaqueRed);

    // Flipped about the bounds, the way image views draw their picture.
    CGContextRef flipped = makeBitmap(64, 64);
    CGContextSaveGState(flipped);
    CGContextTranslateCTM(flipped, 0, bounds.origin.y + bounds.size.height);
    CGContextScaleCTM(flipped, 1, -1);
    CGContextTranslateCTM(flipped, 0, -bounds.origin.y);
    CGContextDrawImage(flipped, bounds, picture);
    CGContextRestoreGState(flipped);
    CGImageRef upright = CGBitmapContextCreateImage(flipped);
    EXPECT_EQ(upright->argbAt(32, 12), kOpaqueRed);
    EXPECT_EQ(upright->argbAt(32, 52), kOpaqueBlue);
    // Stretched twelve times, the edges stay hard: padded, not faded into the transparent outside.
    EXPECT_EQ(upright->argbAt(8, 8), kOpaqueRed);
    EXPECT_EQ(upright->argbAt(55, 55), kOpaqueBlue);
    EXPECT_EQ(upright->argbAt(7, 7), kTransparent);
    EXPECT_EQ(upright->argbAt(56, 56), kTransparent);
    EXPECT_TRUE(matchesReferenceImage(*upright, referencePath("flipped-image")));
}

TEST(CGContext, UIImageDrawsUprightAtItsSize) {
    CGContextRef c = makeBitmap(16, 16);
    CurrentContext current(c);
    UIImage::imageWithCGImage(redOverBlue(4, 4))->drawAtPoint({2, 3});
    CGImageRef image = CGBitmapContextCreateImage(c);
    EXPECT_EQ(image->argbAt(2, 3), kOpaqueRed);
    EXPECT_EQ(image->argbAt(5, 6), kOpaqueBlue);
    EXPECT_EQ(image->argbAt(6, 7), kTransparent);
    EXPECT_EQ(image->argbAt(1, 3), kTransparent);
}

TEST(CGContext, UIImageDrawsWithAlpha) {
    CGContextRef c = makeBitmap(4, 4);
    CurrentContext current(c);
    UIImage::imageWithCGImage(redOverBlue(4, 4))->drawInRect(CGRectMake(0, 0, 4, 4), kCGBlendModeNormal, 0.5);
    EXPECT_NEAR(alphaOf(CGBitmapContextCreateImage(c)->argbAt(0, 0)), 128, 1);
}

TEST(CGContext, SubImages) {
    struct Case {
        const char* name;
        CGRect rect;
        std::size_t width, height; // 0: none
    };
    const Case cases[] = {
        {"inside", CGRectMake(0, 2, 1, 2), 1, 2},
        {"partly outside", CGRectMake(-2, -2, 4, 4), 2, 2},
        {"widened to whole pixels", CGRectMake(0.5, 0.5, 1, 1), 2, 2},
        {"negative size", CGRectMake(2, 2, -2, -2), 2, 2},
        {"outside", CGRectMake(10, 10, 2, 2), 0, 0},
        {"empty", CGRectMake(1, 1, 0, 0), 0, 0},
        {"not a number", CGRectMake(std::nan(""), 0, 1, 1), 0, 0},
    };
    CGImageRef picture = redOverBlue(4, 4);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CGImageRef part = CGImageCreateWithImageInRect(picture, k.rect);
        EXPECT_EQ(CGImageGetWidth(part), k.width);
        EXPECT_EQ(CGImageGetHeight(part), k.height);
    }
    CGImageRef bottom = CGImageCreateWithImageInRect(picture, CGRectMake(0, 2, 1, 2));
    EXPECT_EQ(bottom->argbAt(0, 0), kOpaqueBlue);
}

TEST(CGContext, OnePixelColumnRepeatedAcrossAStrip) {
    // A bar's background column, cut out and drawn side by side across a wider strip.
    CGContextRef bar = makeBitmap(8, 16);
    CGFloat components[] = {0.8, 0.85, 0.9, 1, 0.5, 0.55, 0.6, 1};
    CGContextDrawLinearGradient(
        bar, CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, nullptr, 2),
        {0, 0}, {0, 16}, 0);
    CGImageRef rendered = CGBitmapContextCreateImage(bar);
    CGImageRef column =
        CGImageCreateWithImageInRect(rendered, CGRectMake(0, 0, 1, CGImageGetHeight(rendered)));
    ASSERT_TRUE(column);

    CGContextRef strip = makeBitmap(64, 16);
    CurrentContext current(strip);
    auto slice = UIImage::imageWithCGImage(column);
    for (int i = 0; i < 64; ++i)
        slice->drawInRect(CGRectMake(i, 0, 1, 16));
    CGImageRef image = CGBitmapContextCreateImage(strip);
    for (std::size_t y = 0; y < 16; ++y)
        EXPECT_EQ(image->argbAt(63, y), rendered->argbAt(0, y));
    EXPECT_TRUE(matchesReferenceImage(*image, referencePath("column-strip")));
}

TEST(CGContext, ScaleFactorMultipliesThePixels) {
    for (CGFloat scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        CGContextRef c = makeBitmap(32, 32, scale);
        EXPECT_EQ(c->size(), CGSizeMake(32, 32));
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(8, 8, 16, 16));
        CGImageRef image = CGBitmapContextCreateImage(c);
        auto px = [scale](double points) { return static_cast<std::size_t>(points * scale); };
        EXPECT_EQ(CGImageGetWidth(image), px(32));
        EXPECT_EQ(image->argbAt(px(8), px(8)), kOpaqueRed);
        EXPECT_EQ(image->argbAt(px(24) - 1, px(24) - 1), kOpaqueRed);
        EXPECT_EQ(image->argbAt(px(8) - 1, px(8)), kTransparent);
        EXPECT_EQ(image->argbAt(px(24), px(24)), kTransparent);
    }
}

TEST(CGContext, BitmapSizeBounds) {
    struct Case {
        const char* name;
        CGSize size;
        CGFloat scale;
        bool made;
    };
    const Case cases[] = {
        {"small", {10, 10}, 1, true},
        {"fraction of a pixel rounds up", {0.25, 0.25}, 1, true},
        {"zero width", {0, 10}, 1, false},
        {"negative height", {10, -1}, 1, false},
        {"side too long", {8193, 1}, 1, false},
        {"side too long at scale 2", {4097, 1}, 2, false},
        {"too many pixels", {4097, 4096}, 1, false},
        {"not a number", {std::nan(""), 10}, 1, false},
        {"infinite", {std::numeric_limits<double>::infinity(), 10}, 1, false},
        {"zero scale", {10, 10}, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(static_cast<bool>(CGContext::createBitmap(k.size, k.scale)), k.made);
    }
}

TEST(CGContext, ColoursAndAlphaArePartOfTheSavedState) {
    CGContextRef c = makeBitmap(8, 8);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextSaveGState(c);
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextSetAlpha(c, 0.5);
    CGContextFillRect(c, CGRectMake(0, 0, 4, 8));
    CGContextRestoreGState(c);
    CGContextRestoreGState(c); // one too many: ignored
    CGContextFillRect(c, CGRectMake(4, 0, 4, 8));
    CGImageRef image = CGBitmapContextCreateImage(c);
    EXPECT_EQ(image->argbAt(0, 0), 0x80000080u);
    EXPECT_EQ(image->argbAt(4, 0), kOpaqueRed);
}

TEST(CGContext, UninvertibleTransformDrawsNothingUntilRestored) {
    struct Case {
        const char* name;
        void (*spoil)(const CGContextRef&);
    };
    const Case cases[] = {
        {"scale by zero", [](const CGContextRef& c) { CGContextScaleCTM(c, 0, 0); }},
        {"scale one axis by zero", [](const CGContextRef& c) { CGContextScaleCTM(c, 1, 0); }},
        {"translate by NaN", [](const CGContextRef& c) { CGContextTranslateCTM(c, std::nan(""), 0); }},
        {"huge scale", [](const CGContextRef& c) { CGContextScaleCTM(c, 1e300, 1e300); }},
        {"tiny scale", [](const CGContextRef& c) { CGContextScaleCTM(c, 1e-300, 1e-300); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CGContextRef c = makeBitmap(8, 8);
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextSaveGState(c);
        k.spoil(c);
        CGContextScaleCTM(c, 2, 2);
        CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
        CGContextDrawImage(c, CGRectMake(0, 0, 8, 8), redOverBlue(2, 2));
        EXPECT_EQ(CGBitmapContextCreateImage(c)->argbAt(1, 1), kTransparent);
        CGContextRestoreGState(c);
        CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
        EXPECT_EQ(CGBitmapContextCreateImage(c)->argbAt(1, 1), kOpaqueRed);
    }
}

TEST(CGContext, OddInputIsIgnored) {
    CGContextRef c = makeBitmap(8, 8);
    const double nan = std::nan("");
    CGContextMoveToPoint(c, nan, 0);
    CGContextAddLineToPoint(c, 1, 1); // no current point
    EXPECT_TRUE(CGContextIsPathEmpty(c));
    CGContextAddArc(c, 4, 4, -1, 0, pi, 0);
    CGContextAddRect(c, CGRectMake(0, 0, nan, 1));
    EXPECT_TRUE(CGContextIsPathEmpty(c));
    CGContextFillRect(c, CGRectMake(0, 0, 1e300, 1e300));
    CGContextDrawImage(c, CGRectMake(0, 0, 0, 8), redOverBlue(2, 2));
    CGContextDrawLinearGradient(c, nullptr, {0, 0}, {0, 8}, 0);
    CGContextSetLineWidth(c, -4);
    CGContextSetAlpha(c, nan);

    // Absent contexts are fine too.
    CGContextFillRect(nullptr, CGRectMake(0, 0, 1, 1));
    CGContextSaveGState(nullptr);
    EXPECT_EQ(CGBitmapContextCreateImage(nullptr), nullptr);

    // The context still draws.
    CGContextSetAlpha(c, 1);
    CGContextSetRGBFillColor(c, 0, 1, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
    EXPECT_EQ(CGBitmapContextCreateImage(c)->argbAt(4, 4), kOpaqueGreen);
}

TEST(CGContext, PaintingAPathConsumesItButPaintingARectangleDoesNot) {
    CGContextRef c = makeBitmap(8, 8);
    CGContextMoveToPoint(c, 0, 0);
    CGContextAddLineToPoint(c, 8, 0);
    CGContextAddLineToPoint(c, 8, 8);
    CGContextClosePath(c);
    CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
    CGContextFillEllipseInRect(c, CGRectMake(0, 0, 4, 4));
    CGContextClipToRect(c, CGRectMake(0, 0, 8, 8));
    EXPECT_FALSE(CGContextIsPathEmpty(c));
    EXPECT_EQ(CGContextGetPathCurrentPoint(c), CGPointMake(0, 0));
    CGContextFillPath(c);
    EXPECT_TRUE(CGContextIsPathEmpty(c));
}

TEST(CGContext, EvenOddClipCutsHoles) {
    CGContextRef c = makeBitmap(16, 16);
    CGContextAddRect(c, CGRectMake(0, 0, 16, 16));
    CGContextAddRect(c, CGRectMake(4, 4, 8, 8));
    CGContextEOClip(c);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 16, 16));
    CGImageRef image = CGBitmapContextCreateImage(c);
    EXPECT_EQ(image->argbAt(1, 1), kOpaqueRed);
    EXPECT_EQ(image->argbAt(8, 8), kTransparent);
}

TEST(CGContext, StrokeFillAndClear) {
    CGContextRef c = makeBitmap(16, 16);
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
    CGContextSetLineWidth(c, 2);
    CGContextAddRect(c, CGRectMake(2, 2, 12, 12));
    CGContextDrawPath(c, kCGPathFillStroke);
    CGContextClearRect(c, CGRectMake(6, 6, 4, 4));
    CGImageRef image = CGBitmapContextCreateImage(c);
    EXPECT_EQ(image->argbAt(2, 8), kOpaqueRed);
    EXPECT_EQ(image->argbAt(4, 8), kOpaqueBlue);
    EXPECT_EQ(image->argbAt(8, 8), kTransparent);
}

TEST(UIGraphics, ImageContextsStackOnTheCurrentContext) {
    ASSERT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    CGContextRef outer = makeBitmap(4, 4);
    UIGraphicsPushContext(outer);

    UIGraphicsBeginImageContext({10, 6});
    CGContextRef inner = UIGraphicsGetCurrentContext();
    ASSERT_TRUE(inner);
    EXPECT_NE(inner, outer);
    UIColor::redColor()->setFill();
    CGContextFillRect(inner, CGRectMake(0, 0, 5, 6));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(10, 6));
    EXPECT_EQ(image->scale(), 1.0);
    EXPECT_EQ(image->CGImage()->argbAt(4, 5), kOpaqueRed);
    EXPECT_EQ(image->CGImage()->argbAt(5, 5), kTransparent);

    UIGraphicsBeginImageContextWithOptions({10, 6}, true, 2.0);
    auto doubled = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_EQ(doubled->size(), CGSizeMake(10, 6));
    EXPECT_EQ(CGImageGetWidth(doubled->CGImage()), 20u);
    EXPECT_EQ(doubled->CGImage()->argbAt(0, 0), 0xFF000000u); // opaque contexts start black

    // The end call only ends image contexts.
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
    UIGraphicsPopContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

TEST(UIGraphics, AnImageContextThatCannotBeMadeStillBalances) {
    CGContextRef outer = makeBitmap(4, 4);
    CurrentContext current(outer);
    UIGraphicsBeginImageContext({0, 0});
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    UIColor::redColor()->setFill(); // goes nowhere
    drawAtPoint("text", {0, 0}, UIFont::systemFontOfSize(12));
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), outer);
}
