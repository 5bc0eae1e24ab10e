#include "GraphicsTestSupport.h"
#include "tests/support/graphics/ImageComparison.h"

#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The bounding box of everything drawn, in pixels: {minX, minY, maxX + 1, maxY + 1}.
std::array<std::size_t, 4> inkBounds(const CGImage& image) {
    std::array<std::size_t, 4> box{image.width(), image.height(), 0, 0};
    for (std::size_t y = 0; y < image.height(); ++y)
        for (std::size_t x = 0; x < image.width(); ++x)
            if (alphaOf(image.argbAt(x, y)) > 64) {
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x + 1);
                box[3] = std::max(box[3], y + 1);
            }
    return box;
}

} // namespace

TEST(UIFont, PostScriptNamesMapToFamilyWeightAndSlant) {
    struct Case {
        const char* name;
        const char* fontName; // nullptr: no such font
        const char* family;
        bool bold, italic;
        const char* resolvedFamily;
    };
    const Case cases[] = {
        {"Helvetica", "Helvetica", "Helvetica", false, false, "Nimbus Sans"},
        {"Helvetica-Bold", "Helvetica-Bold", "Helvetica", true, false, "Nimbus Sans"},
        {"Helvetica-Oblique", "Helvetica-Oblique", "Helvetica", false, true, "Nimbus Sans"},
        {"Helvetica-BoldOblique", "Helvetica-BoldOblique", "Helvetica", true, true, "Nimbus Sans"},
        {"helvetica-bold", "Helvetica-Bold", "Helvetica", true, false, "Nimbus Sans"},
        {"Arial-BoldMT", "Arial-BoldMT", "Arial", true, false, "Nimbus Sans"},
        {"Courier", "Courier", "Courier", false, false, "Nimbus Mono PS"},
        {"CourierNewPS-BoldMT", "CourierNewPS-BoldMT", "Courier New", true, false, "Nimbus Mono PS"},
        {"Times-Roman", "Times-Roman", "Times", false, false, "Nimbus Roman"},
        {"TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-ItalicMT", "Times New Roman", false, true,
         "Nimbus Roman"},
        {"Zapfino", nullptr, nullptr, false, false, nullptr},
        {"Helvetica-Black", nullptr, nullptr, false, false, nullptr},
        {"", nullptr, nullptr, false, false, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto font = UIFont::fontWithName(k.name, 13);
        if (!k.fontName) {
            EXPECT_EQ(font, nullptr);
            continue;
        }
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName(), k.fontName);
        EXPECT_EQ(font->familyName(), k.family);
        EXPECT_EQ(font->isBold(), k.bold);
        EXPECT_EQ(font->isItalic(), k.italic);
        EXPECT_EQ(font->pointSize(), 13);
        EXPECT_EQ(font->resolvedFamilyName(), k.resolvedFamily);
    }
}

TEST(UIFont, SystemFonts) {
    EXPECT_EQ(UIFont::systemFontSize(), 14);
    EXPECT_EQ(UIFont::systemFontOfSize(12)->fontName(), "Helvetica");
    EXPECT_EQ(UIFont::boldSystemFontOfSize(12)->fontName(), "Helvetica-Bold");
    EXPECT_EQ(UIFont::systemFontOfSize(12)->fontWithSize(20)->pointSize(), 20);
    EXPECT_EQ(UIFont::systemFontOfSize(-3)->pointSize(), 0);
    EXPECT_EQ(UIFont::systemFontOfSize(1e9)->pointSize(), UIFont::kMaxPointSize);
    EXPECT_EQ(UIFont::systemFontOfSize(std::nan(""))->pointSize(), 0);
}

TEST(UIFont, MetricsAreTheCloneFontsInPoints) {
    auto font = UIFont::fontWithName("Helvetica-Bold", 13);
    // Lines 1.2 em apart, as the phone's Helvetica.
    EXPECT_NEAR(font->lineHeight(), 15.6, 0.01);
    EXPECT_NEAR(font->ascender(), 9.477, 0.01);
    EXPECT_NEAR(font->descender(), -3.523, 0.01);
    EXPECT_NEAR(font->leading(), 2.6, 0.01);
    EXPECT_EQ(UIFont::systemFontOfSize(0)->lineHeight(), 0);
}

TEST(NSStringDrawing, MeasuredSizes) {
    auto text = UIFont::fontWithName("Helvetica-Bold", 13);
    auto label = UIFont::fontWithName("Helvetica", 9.5);
    const CGFloat unbounded = std::numeric_limits<CGFloat>::max();
    struct Case {
        const char* name;
        CGSize size;
        CGSize expected;
    };
    const Case cases[] = {
        {"one line of text", sizeWithFont("Ads by RaVez", text), {85, 16}},
        {"one line of label", sizeWithFont("Ads by RaVez", label), {60, 12}},
        {"line breaks count as spaces", sizeWithFont("Ads by\nRaVez", label), {60, 12}},
        {"wrapped into 40 points", sizeWithFont("Ads by RaVez", label, CGSize{40, 48}), {29, 23}},
        {"fits unwrapped", sizeWithFont("Ads by RaVez", label, CGSize{100, 48}), {60, 12}},
        {"unbounded constraint", sizeWithFont("Ads by RaVez", label, CGSize{unbounded, unbounded}), {60, 12}},
        {"height allows one line", sizeWithFont("Ads by RaVez", label, CGSize{40, 20}), {29, 12}},
        {"height allows no line: still one", sizeWithFont("Ads by RaVez", label, CGSize{40, 1}), {29, 12}},
        {"explicit line break", sizeWithFont("Ads\nby RaVez", label, CGSize{100, 100}), {41, 23}},
        {"empty", sizeWithFont("", text), {0, 0}},
        {"no font", sizeWithFont("Ads by RaVez", nullptr), {0, 0}},
        {"size 0 font", sizeWithFont("Ads by RaVez", UIFont::systemFontOfSize(0)), {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.size, k.expected);
    }
}

TEST(NSStringDrawing, WordWrapDecidesWhetherTheLabelFits) {
    // The classic ad's text column: one line of bold 13-point text stays within 24 points, two do
    // not.
    auto font = UIFont::fontWithName("Helvetica-Bold", 13);
    CGSize column{200, 48};
    CGSize oneLine = sizeWithFont("Free sounds for your phone", font, column);
    CGSize twoLines = sizeWithFont("Free sounds for your phone: download them all", font, column);
    EXPECT_LE(oneLine.height, 24);
    EXPECT_GT(twoLines.height, 24);
    EXPECT_EQ(twoLines.height, std::ceil(2 * font->lineHeight()));
    EXPECT_LE(twoLines.width, column.width);
    // A word longer than the column breaks inside it rather than overflowing.
    CGSize longWord = sizeWithFont("Supercalifragilisticexpialidocious", font, CGSize{60, 100});
    EXPECT_LE(longWord.width, 60);
    EXPECT_GT(longWord.height, 16);
}

TEST(NSStringDrawing, TruncationAndShrinking) {
    auto font = UIFont::systemFontOfSize(17);
    const char* text = "A rather long line of text for a small label";
    CGSize natural = sizeWithFont(text, font);
    CGSize truncated = sizeWithFont(text, font, 100, UILineBreakModeTailTruncation);
    EXPECT_LE(truncated.width, 100);
    EXPECT_EQ(truncated.height, natural.height);

    CGFloat actual = 0;
    CGSize shrunk = sizeWithFont(text, font, 8, &actual, 200, UILineBreakModeTailTruncation);
    EXPECT_LT(actual, 17);
    EXPECT_GE(actual, 8);
    EXPECT_LE(shrunk.width, 200);
    EXPECT_GT(sizeWithFont(text, font->fontWithSize(actual + 1)).width, 200);

    sizeWithFont(text, font, 15, &actual, 20, UILineBreakModeTailTruncation);
    EXPECT_EQ(actual, 15); // never below the minimum
    sizeWithFont("short", font, 8, &actual, 200, UILineBreakModeTailTruncation);
    EXPECT_EQ(actual, 17);
}

TEST(NSStringDrawing, OddTextIsMeasuredWithoutTrouble) {
    auto font = UIFont::systemFontOfSize(12);
    const char raw[] = "bad \xff\xfe bytes \xed\xa0\x80 and a \0 nul";
    CGSize broken = sizeWithFont(std::string_view(raw, sizeof raw - 1), font);
    EXPECT_GT(broken.width, 0);
    EXPECT_EQ(broken.height, std::ceil(font->lineHeight()));

    // Text beyond the limit is left out, so a huge string costs no more than the limit.
    std::string huge(10 * 1024 * 1024, 'x');
    for (std::size_t i = 0; i < huge.size(); i += 7)
        huge[i] = ' ';
    CGSize wrapped = sizeWithFont(huge, font, CGSize{300, 1e9});
    EXPECT_GT(wrapped.height, 0);
    EXPECT_LT(wrapped.height, 64 * 1024 / 40 * font->lineHeight());
    EXPECT_EQ(sizeWithFont("text", font, CGSize{std::nan(""), std::nan("")}).height,
              std::ceil(font->lineHeight()));
}

TEST(NSStringDrawing, DrawsInTheFillColourAtTheSameSpotAtAnyScale) {
    auto font = UIFont::fontWithName("Helvetica-Bold", 13);
    std::array<std::size_t, 4> boxes[2];
    for (int i = 0; i < 2; ++i) {
        CGFloat scale = i + 1;
        CGContextRef c = makeBitmap(120, 24, scale);
        CurrentContext current(c);
        UIColor::blueColor()->setFill();
        CGSize drawn = drawAtPoint("Ads by RaVez", {10, 4}, font);
        EXPECT_EQ(drawn, sizeWithFont("Ads by RaVez", font));
        CGImageRef image = CGBitmapContextCreateImage(c);
        boxes[i] = inkBounds(*image);
        // Solid ink is pure blue.
        std::uint32_t darkest = 0;
        for (std::size_t y = 0; y < image->height(); ++y)
            for (std::size_t x = 0; x < image->width(); ++x)
                if (alphaOf(image->argbAt(x, y)) == 255)
                    darkest = image->argbAt(x, y);
        EXPECT_EQ(darkest, kOpaqueBlue);
    }
    // The baseline lies an ascender (9.48) below the top, and the tallest letters reach almost
    // that high above it.
    EXPECT_NEAR(static_cast<double>(boxes[0][1]), 4, 1.0);
    EXPECT_NEAR(static_cast<double>(boxes[0][0]), 10, 1.0);
    for (int edge = 0; edge < 4; ++edge)
        EXPECT_NEAR(static_cast<double>(boxes[1][edge]), 2.0 * static_cast<double>(boxes[0][edge]), 2.0)
            << edge;
}

TEST(NSStringDrawing, DrawInRectWrapsAlignsAndKeepsToWholeLines) {
    auto label = UIFont::fontWithName("Helvetica", 9.5);
    CGContextRef c = makeBitmap(64, 64);
    CurrentContext current(c);
    UIColor::blackColor()->setFill();
    EXPECT_EQ(drawInRect("Ads by RaVez", CGRectMake(4, 2, 40, 23), label), CGSizeMake(29, 23));
    CGSize right =
        drawInRect("Ads", CGRectMake(4, 26, 56, 12), label, UILineBreakModeWordWrap, UITextAlignmentRight);
    EXPECT_EQ(right.height, 12);
    // Only the first line fits into a rectangle one line high; the rest is not drawn.
    CGSize firstLine = drawInRect("one two three four", CGRectMake(2, 40, 30, 12), label);
    EXPECT_EQ(firstLine.height, 12);
    CGImageRef image = CGBitmapContextCreateImage(c);
    for (std::size_t y = 53; y < 64; ++y)
        for (std::size_t x = 0; x < 64; ++x)
            ASSERT_EQ(alphaOf(image->argbAt(x, y)), 0u) << x << "," << y;
    EXPECT_TRUE(matchesReferenceImage(*image, referencePath("text-wrapped"),
                                      {.channel = 16, .differingPixels = 0.01}));
}
