/*
 * Checks the host window's sizing rules: startScale picks the first scale from the usable display
 * area, windowSize turns it into whole pixels, fit places the 320x480 screen inside any drawable
 * area, and the returned viewport maps mouse positions back to screen points. It also checks that
 * Xft.dpi resources become a scale factor, that a CairoCompositor redrawn after setScale matches
 * one built at that scale, and that window icons reach SDL with straight alpha. Each table-driven
 * test runs its cases under SCOPED_TRACE, so a failure names its case.
 */
#include "HostTestSupport.h"

#include "platform/graphics/UIImage.h"
#include "platform/host/CairoCompositor.h"
#include "platform/host/WindowIcon.h"
#include "platform/host/WindowLayout.h"
#include "platform/host/X11ScaleFactor.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(WindowLayout, StartsAtTheLargestScaleUpToTwoThatFitsTheDisplay) {
    // Each case gives the usable display area (none when unknown), the size the decorations take,
    // the display's pixels per desktop unit, and the scale expected back.
    struct Case {
        const char* name;
        std::optional<CGSize> usable;
        CGSize decorations;
        double pixelsPerUnit;
        double scale;
    };
    // Worked cases: the laptop leaves 768 - 48 = 720 rows, and 720 / 480 = 1.5, while its width
    // would allow 1366 / 320 ≈ 4.3, so height limits. The roomy display allows about 2.85 and is
    // capped at 2. The portrait one stops at 400 / 320 = 1.25. At two pixels per unit, (1536 - 96)
    // / 480 = 3 in pixels is 1.5 in units. Missing, empty or NaN areas fall back to 1.
    const Case cases[] = {
        {"roomy display", CGSize{2560, 1400}, {0, 30}, 1, 2},
        {"laptop, height limits", CGSize{1366, 768}, {0, 48}, 1, 1.5},
        {"no decorations known yet", CGSize{1366, 768}, WindowLayout::kDecorationAllowance, 1, 1.5125},
        {"portrait, width limits", CGSize{400, 2000}, {0, 0}, 1, 1.25},
        {"tiny display goes below 1", CGSize{240, 400}, {0, 40}, 1, 0.75},
        {"smaller than anything usable", CGSize{30, 40}, {0, 0}, 1, WindowLayout::kMinScale},
        {"X11 at twice the dpi, same physical size", CGSize{2732, 1536}, {0, 96}, 2, 1.5},
        {"X11 at twice the dpi, roomy", CGSize{5120, 2800}, {0, 0}, 2, 2},
        {"unknown display", std::nullopt, {0, 0}, 1, 1},
        {"empty area", CGSize{0, 0}, {0, 0}, 1, 1},
        {"nonsense area", CGSize{NAN, 900}, {0, 0}, 1, 1},
        {"nonsense factor counts as none", CGSize{1366, 768}, {0, 48}, NAN, 1.5},
        {"decorations larger than the display", CGSize{300, 300}, {400, 400}, 1, WindowLayout::kMinScale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double scale = WindowLayout::startScale(c.usable, c.decorations, c.pixelsPerUnit);
        EXPECT_DOUBLE_EQ(scale, c.scale);
        // Whole pixels on both sides, in the screen's exact shape.
        CGSize size = WindowLayout::windowSize(scale, std::isfinite(c.pixelsPerUnit) ? c.pixelsPerUnit : 1);
        // Width to height stays 2:3, the 320x480 shape.
        EXPECT_DOUBLE_EQ(size.width * 3, size.height * 2);
        // Fitting is only checked for a known display wider than 320 at a scale above kMinScale,
        // because at the minimum the window may be larger than the display.
        if (c.usable && c.usable->width > 320 && scale > WindowLayout::kMinScale) {
            EXPECT_LE(size.width + c.decorations.width, c.usable->width);
            EXPECT_LE(size.height + c.decorations.height, c.usable->height);
        }
    }
}

TEST(WindowLayout, FitsTheScreenIntoAnyWindowWithoutStretching) {
    struct Case {
        CGSize drawable;
        double scale;
        CGPoint origin;
        CGSize frame;
    };
    // Worked case 400x700: the width allows 400 / 320 = 1.25 and the height 700 / 480 ≈ 1.46, so
    // the smaller wins. That gives a 400x600 frame, and the 100 spare rows split into 50 above and
    // 50 below. For 1000x480 the scale is 1, with (1000 - 320) / 2 = 340 on each side. At 333 /
    // 320 the height 480 × 1.040625 = 499.5 rounds up to 500. 5000x9000 is capped at kMaxScale and
    // centred.
    const Case cases[] = {
        {{640, 960}, 2, {0, 0}, {640, 960}},
        {{400, 700}, 1.25, {0, 50}, {400, 600}},       // taller: bars above and below
        {{1000, 480}, 1, {340, 0}, {320, 480}},        // wider: bars left and right
        {{333, 500}, 333.0 / 320, {0, 0}, {333, 500}}, // fractional, rounded up to whole pixels
        {{5000, 9000}, 8, {1220, 2580}, {2560, 3840}}, // beyond the largest scale: centred
        {{0, 0}, 1, {0, 0}, {320, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.drawable.width << "x" << c.drawable.height);
        WindowLayout::Viewport viewport = WindowLayout::fit(c.drawable, CairoCompositor::kMaxScale);
        EXPECT_DOUBLE_EQ(viewport.scale, c.scale);
        EXPECT_DOUBLE_EQ(viewport.origin.x, c.origin.x);
        EXPECT_DOUBLE_EQ(viewport.origin.y, c.origin.y);
        EXPECT_DOUBLE_EQ(viewport.frameSize.width, c.frame.width);
        EXPECT_DOUBLE_EQ(viewport.frameSize.height, c.frame.height);
        // The compositor draws exactly the frame the window makes room for.
        CairoCompositor compositor(viewport.scale);
        EXPECT_EQ(compositor.frame().width, c.frame.width);
        EXPECT_EQ(compositor.frame().height, c.frame.height);
    }
}

TEST(WindowLayout, MapsMousePositionsToScreenPointsAtEveryScale) {
    struct Case {
        const char* name;
        CGSize window, drawable;
        CGPoint mouse;
        std::optional<CGPoint> point;
        bool onScreen;
    };
    // Worked: at 400x700 the viewport has scale 1.25 and origin y 50, so mouse (200, 50) maps to
    // (160, 0). Mouse (200, 20) is on the bar and still yields (160, 0), held at the screen's
    // edge, while showsScreenAt reports false. For Wayland, (150, 300) in window units times 960 /
    // 480 = 2 is (300, 600) in pixels, and dividing by scale 3 gives (100, 200). A zero window
    // size gives no point.
    const Case cases[] = {
        {"scale 2", {640, 960}, {640, 960}, {200, 300}, CGPoint{100, 150}, true},
        {"scale 1.5", {480, 720}, {480, 720}, {150, 300}, CGPoint{100, 200}, true},
        {"bars above: below the top bar", {400, 700}, {400, 700}, {200, 50}, CGPoint{160, 0}, true},
        {"bars above: on the top bar", {400, 700}, {400, 700}, {200, 20}, CGPoint{160, 0}, false},
        {"bars beside: the screen's middle", {1000, 480}, {1000, 480}, {500, 240}, CGPoint{160, 240}, true},
        {"bars beside: left of the screen", {1000, 480}, {1000, 480}, {100, 240}, CGPoint{0, 240}, false},
        {"twice the pixels (Wayland)", {480, 720}, {960, 1440}, {150, 300}, CGPoint{100, 200}, true},
        {"no window size", {0, 0}, {640, 960}, {10, 10}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowLayout::Viewport viewport = WindowLayout::fit(c.drawable, CairoCompositor::kMaxScale);
        auto point = viewport.screenPoint(c.mouse, c.window, c.drawable);
        ASSERT_EQ(point.has_value(), c.point.has_value());
        if (point) {
            EXPECT_DOUBLE_EQ(point->x, c.point->x);
            EXPECT_DOUBLE_EQ(point->y, c.point->y);
        }
        EXPECT_EQ(viewport.showsScreenAt(c.mouse, c.window, c.drawable), c.onScreen);
    }
}

TEST(X11ScaleFactor, ReadsXftDpiFromTheResourceManager) {
    struct Case {
        const char* resources;
        std::optional<double> factor;
    };
    // The factor is Xft.dpi divided by 96: 192 gives 2, 144 gives 1.5 and 120 gives 1.25. Spaces
    // and tabs around the name and value, and a trailing carriage return, are allowed. When the
    // key repeats, the last line decides, so a bad last value gives none even after a good one.
    const Case cases[] = {
        {"Xft.dpi:\t192\n", 2},
        {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
        {"Xft.dpi: 120", 1.25},
        {"  Xft.dpi  :  96  \r\n", 1},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2}, // the last one counts
        {"Xft.dpi:\t192\nXft.dpi:\tlots\n", std::nullopt},
        {"", std::nullopt},
        {"Xft.dpix:\t192\n", std::nullopt},
        {"*dpi:\t192\n", std::nullopt},
        {"Xft.dpi:\n", std::nullopt},
        {"Xft.dpi:\t-96\n", std::nullopt},
        {"Xft.dpi:\t9600\n", std::nullopt},
        {"Xft.dpi:\tnan\n", std::nullopt},
        {"Xft.dpi:\t192px\n", std::nullopt},
        {"Xft.dpi", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        EXPECT_EQ(X11ScaleFactor::fromResources(c.resources), c.factor);
    }
}

// A window that is resized draws its frames anew at the new scale: the same pixels as a compositor
// made at that scale, not the old frame stretched.
TEST(CairoCompositor, DrawsSharpAtANewScale) {
    // The edge layer sits at fractional coordinates, so its borders cover pixels only in part,
    // where a stretched old frame and a fresh drawing differ.
    auto screen = screenLayer(rgba(1, 1, 1));
    auto edge = solidLayer(CGRectMake(10.5, 20.25, 100, 60), rgba(0.8, 0.1, 0.1));
    screen->addSublayer(edge);
    auto text = CALayer::layer();
    text->setFrame(CGRectMake(40, 200, 64, 64));
    text->setContents(checkerImage());
    screen->addSublayer(text);
    std::vector<std::shared_ptr<CALayer>> roots{screen};

    CairoCompositor resized(1);
    ASSERT_TRUE(resized.renderIfChanged(roots, 0));
    // Each new scale must draw exactly once: renderIfChanged reports true on the first call after
    // setScale and false on the next.
    for (double scale : {1.25, 2.0, 0.75}) {
        SCOPED_TRACE(scale);
        resized.setScale(scale);
        EXPECT_TRUE(resized.renderIfChanged(roots, 0)) << "a new scale needs a frame though nothing changed";
        EXPECT_FALSE(resized.renderIfChanged(roots, 0));
        CairoCompositor fresh(scale);
        fresh.render(roots, 0);
        FrameBuffer a = resized.frame(), b = fresh.frame();
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        // Rows are compared one at a time over 4 × width bytes, so any padding within stride past
        // a row's pixels is left out.
        for (int y = 0; y < a.height; ++y)
            ASSERT_EQ(std::memcmp(a.pixels + y * a.stride, b.pixels + y * b.stride, 4 * a.width), 0)
                << "row " << y;
    }
    // Setting the scale already in use must not count a frame.
    std::uint64_t drawn = resized.framesDrawn();
    resized.setScale(0.75);
    EXPECT_FALSE(resized.renderIfChanged(roots, 0)) << "the same scale again changes nothing";
    EXPECT_EQ(resized.framesDrawn(), drawn);
}

TEST(WindowIcon, GivesSDLStraightAlpha) {
    // A 2x1 bitmap: the left pixel is orange at alpha 0.5, the right one is opaque blue.
    CGContextRef context = CGContext::createBitmap({2, 1}, 1);
    CGContextSetRGBFillColor(context, 1, 0.5, 0, 0.5);
    CGContextFillRect(context, CGRectMake(0, 0, 1, 1));
    CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    CGContextFillRect(context, CGRectMake(1, 0, 1, 1));
    CGImageRef image = CGBitmapContextCreateImage(context);
    SDL_Surface* surface = WindowIcon::surfaceOf(*image);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->format->format, SDL_PIXELFORMAT_ARGB8888);
    auto* row = static_cast<const std::uint32_t*>(surface->pixels);
    // Straight alpha keeps red at 0xFF and green at 0x80 under alpha 0x80; premultiplied, both
    // would be halved.
    EXPECT_TRUE(near(row[0], 0x80FF8000u)) << "half-transparent orange, not premultiplied";
    EXPECT_TRUE(near(row[1], opaque(0, 0, 255)));
    SDL_FreeSurface(surface);
}
