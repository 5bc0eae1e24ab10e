/*
 * Checks the single ad view's layout helpers for text ads, tile images and bevels, the placing of
 * its action icon, its hit test, and that an ad that is not ready draws nothing. A subclass adds
 * the fake ad network, serving a 38 x 38 icon and a 20 x 20 action icon before any ad loads. With
 * it the tests cover pixel firing on the first ready drawing, comparison with reference PNGs, and
 * touches stored and sent with the next click.
 */
#include "RenderTestSupport.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezController.h"
#include "ads/render/RaVezOldSchoolSingleAdView.h"
#include "platform/graphics/NSStringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITouch.h"
#include "tests/ads/support/AdNetworkFixture.h"
#include "tests/support/graphics/ImageComparison.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using TextAdLayout = RaVezOldSchoolSingleAdView::TextAdLayout;

std::string referencePath(const std::string& name) {
    return "tests/ads/render/reference/" + name + ".png";
}

// An image that fails to encode yields empty bytes.
Bytes pngOf(const std::shared_ptr<UIImage>& image) {
    return UIImagePNGRepresentation(image).value_or(Bytes{});
}

class RaVezOldSchoolSingleAdViewTest : public RenderTest {
protected:
    std::shared_ptr<RaVezOldSchoolSingleAdView> makeAdView(const std::shared_ptr<RaVezAd>& ad) {
        auto adView = std::make_shared<RaVezOldSchoolSingleAdView>(CGRectMake(0, 0, 320, 48));
        adView->setAd(ad);
        return adView;
    }
};

TEST_F(RaVezOldSchoolSingleAdViewTest, LabelGoesUnderTextOfAtMostTwentyFourPoints) {
    struct Case {
        const char* name;
        CGSize text;
        CGRect textRect;
        std::optional<CGRect> labelRect;
    };
    // A 320 x 48 ad, a 38 x 38 icon (39 x 39 with its bevels), a 20 x 20 action icon: the text
    // column runs from 39 + 4 + 8 = 51 to 320 - 4 - 20 - 8 = 288; the label is 60 x 11.
    const Case cases[] = {
        {"one line", {120, 16}, {{51, 8.5}, {120, 16}}, CGRect{{228, 28.5}, {60, 11}}},
        {"exactly 24 points", {200, 24}, {{51, 4.5}, {200, 24}}, CGRect{{228, 32.5}, {60, 11}}},
        {"24.1 points", {200, 24.1}, {{51, 11.95}, {200, 24.1}}, std::nullopt},
        {"two lines", {230, 32}, {{51, 8}, {230, 32}}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<CGSize> constraints;
        int labelMeasured = 0;
        // The text measure gets the column's free size, and the label measure is called only when
        // a label is placed.
        TextAdLayout layout = RaVezOldSchoolSingleAdView::layoutTextAd(
            {320, 48}, {38, 38}, {20, 20},
            [&](CGSize constraint) {
                constraints.push_back(constraint);
                return k.text;
            },
            [&] {
                ++labelMeasured;
                return CGSize{60, 11};
            });
        // The constraint is the text column, 288 - 51 = 237 wide and the full 48 high.
        EXPECT_EQ(constraints, std::vector<CGSize>{CGSizeMake(237, 48)});
        // The icon is centred on its bevelled size: (48 - 39) / 2 = 4.5.
        EXPECT_EQ(layout.iconOrigin, CGPointMake(4, 4.5));
        // Only y is compared with a tolerance, because the centring is fractional. It is then set
        // to the expected value so the whole rect can be compared exactly.
        EXPECT_NEAR(layout.text.origin.y, k.textRect.origin.y, 1e-9);
        layout.text.origin.y = k.textRect.origin.y;
        EXPECT_EQ(layout.text, k.textRect);
        // With a label, text and label are centred as one block with a 4-point gap: 16 + 4 + 11 =
        // 31, so the text starts at (48 - 31) / 2 = 8.5 and the label at 8.5 + 16 + 4 = 28.5. The
        // label's right edge sits at 288. Without a label the text is centred alone: (48 - 24.1) /
        // 2 = 11.95.
        EXPECT_EQ(layout.label, k.labelRect);
        EXPECT_EQ(labelMeasured, k.labelRect ? 1 : 0); // no label, no lookup of its text
    }
}

TEST_F(RaVezOldSchoolSingleAdViewTest, TileImagesAndBevelsAddOnePoint) {
    const auto tile = quadrantImage({29, 29});
    // The bevels make 29 x 29 into 30 x 30, centred down the 48 height: (48 - 30) / 2 = 9.
    EXPECT_EQ(RaVezOldSchoolSingleAdView::rectForTileImage(tile, CGRectMake(0, 0, 200, 48)),
              CGRectMake(6, 9, 30, 30));
    EXPECT_EQ(RaVezOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(tile), CGSizeMake(30, 30));
    EXPECT_EQ(RaVezOldSchoolSingleAdView::sizeWithBevelsAndRoundedCornersForImage(quadrantImage({38, 20})),
              CGSizeMake(39, 21));
}

TEST_F(RaVezOldSchoolSingleAdViewTest, ActionIconSitsAtTheRightEdgeAndPulsesOnClick) {
    auto adView = makeAdView(nullptr);
    adView->setActionIcon(quadrantImage({20, 16}));
    const auto first = std::dynamic_pointer_cast<UIImageView>(adView->clickAnimationView());
    ASSERT_TRUE(first);
    // The icon is 4 points in from the right edge, 320 - 4 - 20 = 296, and centred down: (48 - 16)
    // / 2 = 16.
    EXPECT_EQ(first->frame(), CGRectMake(296, 16, 20, 16));
    EXPECT_EQ(first->superview(), adView);

    adView->setActionIcon(quadrantImage({30, 30}));
    const auto second = adView->clickAnimationView();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // Setting a new action icon removes the old view.
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(second->frame(), CGRectMake(286, 9, 30, 30));
}

TEST_F(RaVezOldSchoolSingleAdViewTest, TouchIsInsideUpToButNotOnTheFarEdges) {
    auto adView = makeAdView(nullptr);
    adView->setFrame(CGRectMake(0, 100, 320, 48));
    window->addSubview(adView);
    struct Case {
        CGPoint inWindow;
        bool inside;
    };
    // The ad view's rect in the window is half-open: its origin counts, but x = 320 and y = 148 do
    // not.
    const Case cases[] = {{{0, 100}, true},
                          {{319.9, 147.9}, true},
                          {{320, 120}, false},
                          {{10, 148}, false},
                          {{10, 99.9}, false}};
    for (const Case& k : cases) {
        UITouch touch(window, adView, k.inWindow, time.now(), 1);
        EXPECT_EQ(adView->touchIsInSelf(touch), k.inside) << k.inWindow.x << "," << k.inWindow.y;
    }
}

TEST_F(RaVezOldSchoolSingleAdViewTest, AdThatIsNotReadyDrawsNothing) {
    // A created but unloaded ad is not ready, so nothing is drawn and no first render time is
    // kept.
    auto adView = makeAdView(RaVezAd::create());
    const CGImageRef image = renderView(*adView, 1.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->argbAt(160, 24), 0u);
    EXPECT_EQ(image->argbAt(10, 10), 0u);
    EXPECT_FALSE(adView->firstRenderTime());
    EXPECT_EQ(adView->timeIntervalSinceFirstRender(), 0.0);
}

// ---- With ads from the fake ad network

class RaVezOldSchoolSingleAdViewNetworkTest : public RaVezOldSchoolSingleAdViewTest {
protected:
    RaVezOldSchoolSingleAdViewNetworkTest() {
        // The images are registered before any ad loads, so each load can fetch them.
        network.setImage(AdNetworkFixture::iconImagePath, pngOf(quadrantImage({38, 38})));
        network.setImage("/static/iphone/img/url.png", pngOf(quadrantImage({20, 20})));
    }

    std::shared_ptr<RaVezAd> loadAd(const Dictionary& reply) {
        network.setAdReply(reply);
        auto ad = network.loadAd();
        EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
        return ad;
    }
    std::size_t pixelRequests() const {
        // Accounting and tracking pixels are counted together; each first drawing should add 2.
        return network.requestsTo(AdNetworkFixture::accountingPixelPath).size() +
               network.requestsTo(AdNetworkFixture::trackingPixelPath).size();
    }

    AdNetworkFixture network;
};

TEST_F(RaVezOldSchoolSingleAdViewNetworkTest, FirstReadyDrawingFiresThePixelsOfTextAndBannerAds) {
    struct Case {
        const char* name;
        Dictionary reply;
        std::int32_t medium;
    };
    const Case cases[] = {
        {"text ad", network.textAdReply(), RaVezAd::MediumText},
        {"banner", network.bannerAdReply(), RaVezAd::MediumBanner},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto ad = loadAd(k.reply);
        const std::size_t earlier = pixelRequests();
        ASSERT_EQ(ad->medium(), k.medium);
        auto adView = makeAdView(ad);
        // Making the view and draining fires no pixel; only drawing does.
        AdNetworkFixture::drain();
        EXPECT_EQ(pixelRequests(), earlier);

        const double drawnAt = time.now();
        renderView(*adView);
        EXPECT_EQ(adView->firstRenderTime(), drawnAt);
        EXPECT_TRUE(ad->accountingPixelLoaded());
        EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return pixelRequests() == earlier + 2; }));

        time.advance(1.5);
        renderView(*adView);
        EXPECT_EQ(adView->firstRenderTime(), drawnAt); // the first drawing counts
        EXPECT_EQ(adView->timeIntervalSinceFirstRender(), 1.5);
        AdNetworkFixture::drain();
        EXPECT_EQ(pixelRequests(), earlier + 2);
    }
}

TEST_F(RaVezOldSchoolSingleAdViewNetworkTest, TextAdReference) {
    auto ad = loadAd(network.textAdReply());
    auto adView = makeAdView(ad);
    // One line of text: the label goes under it.
    const CGSize text =
        sizeWithFont(*ad->text(), UIFont::fontWithName("Helvetica-Bold", 13), CGSizeMake(237, 48));
    ASSERT_LE(text.height, 24.0);
    const CGImageRef image = renderView(*adView);
    ASSERT_TRUE(image);
    EXPECT_TRUE(
        matchesReferenceImage(*image, referencePath("text-ad"), {.channel = 2, .differingPixels = 0.002}));
}

TEST_F(RaVezOldSchoolSingleAdViewNetworkTest, BannerReference) {
    network.setImage(AdNetworkFixture::bannerImagePath, pngOf(quadrantImage({320, 48})));
    auto ad = loadAd(network.bannerAdReply());
    auto adView = makeAdView(ad);
    const CGImageRef image = renderView(*adView);
    ASSERT_TRUE(image);
    EXPECT_TRUE(
        matchesReferenceImage(*image, referencePath("banner"), {.channel = 2, .differingPixels = 0.002}));
}

TEST_F(RaVezOldSchoolSingleAdViewNetworkTest, TouchesEndingOutsideTravelWithTheNextClick) {
    auto ad = loadAd(network.textAdReply());
    auto controller = RaVezController::create();
    auto adView = makeAdView(ad);
    adView->setController(controller);
    adView->setFrame(CGRectMake(0, 100, 320, 48));
    window->addSubview(adView);
    const double start = time.now();
    renderView(*adView);

    // In, out of the ad, and let go outside: no click.
    time.advance(1.5);
    touch(UITouchPhaseBegan, {57.3, 123.6});
    EXPECT_TRUE(adView->touched());
    time.advance(0.25);
    touch(UITouchPhaseMoved, {57, 160});
    EXPECT_FALSE(adView->touched());
    EXPECT_FALSE(adView->highlightView()->superview());
    time.advance(0.25);
    touch(UITouchPhaseEnded, {10.4, 180.5});
    // Each stored touch is phase, whole-number view coordinates and seconds since the first
    // render: the window point (57.3, 123.6) in the view at y 100 becomes 57,24 at 1.5 s. The move
    // out of the ad is not stored.
    EXPECT_EQ(adView->storedTouches(), (std::vector<std::string>{"0,57,24,1.500000", "1,10,80,2.000000"}));
    AdNetworkFixture::drain();
    EXPECT_TRUE(network.clickRequests().empty());
    EXPECT_TRUE(adView->isUserInteractionEnabled());

    // A tap on the ad: both interactions go with the click.
    time.advance(1.0);
    touch(UITouchPhaseBegan, {200, 110});
    time.advance(0.125);
    touch(UITouchPhaseEnded, {201, 111});
    // The stored touches are used up by the click and sent ahead of the tap's own two.
    EXPECT_FALSE(adView->storedTouches());
    EXPECT_FALSE(adView->touched());
    EXPECT_TRUE(adView->animatingForClick());
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return !network.clickRequests().empty(); }));
    const auto click = network.clickRequests().front();
    EXPECT_EQ(click.method, "POST");
    EXPECT_EQ(click.body, R"({"interactions":["0,57,24,1.500000","1,10,80,2.000000","0,200,10,3.000000",)"
                          R"("1,201,11,3.125000"]})");
    // 1.5 + 0.25 + 0.25 + 1.0 + 0.125 = 3.125, the tap's end time in the body.
    EXPECT_EQ(time.now() - start, 3.125);
}

} // namespace
