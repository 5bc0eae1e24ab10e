/*
 * Exercises how search ads are drawn and driven. The layout test feeds size tables to the pure
 * function RaVezSearchAdView::layoutSearchAd. The RaVezSearchBar tests check how a wrapper places
 * an inner UISearchBar beside an optional tile strip and passes editing through to it. The
 * RaVezSearchAdView tests load ads from the local fake network and check three things: the
 * composed picture against a reference image, the first render setting the touch clock and firing
 * both pixels once, and a tap reaching the controller's displaySearchWithAd. SearchRenderTest
 * installs the layer backing store and render handler before any test body runs, and clears the
 * static CALayer handlers when it is torn down.
 */
#include "RenderTestSupport.h"

#include "ads/core/RaVezAd.h"
#include "ads/render/RaVezSearchAdView.h"
#include "ads/render/RaVezSearchBar.h"
#include "platform/animation/CALayer.h"
#include "platform/host/LayerBackingStore.h"
#include "platform/host/LayerRenderer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UISearchBar.h"
#include "platform/uikit/UISearchBarDelegate.h"
#include "tests/ads/support/AdNetworkFixture.h"
#include "tests/ads/support/RecordingAdDelegate.h"
#include "tests/support/graphics/ImageComparison.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using SearchAdLayout = RaVezSearchAdView::SearchAdLayout;

// Yields an empty Bytes when PNG encoding fails instead of throwing, so the server then answers
// with an empty image body.
Bytes pngOf(const std::shared_ptr<UIImage>& image) {
    return UIImagePNGRepresentation(image).value_or(Bytes{});
}

// The host's drawing, which turns a never-shown view's layer into a picture (in the application
// the compositor installs it).
class SearchRenderTest : public RenderTest {
protected:
    // Runs before the test body, so a layer drawn by renderInContext in the tests already has a
    // backing store and a render handler.
    SearchRenderTest() {
        LayerBackingStore::shared().install();
        LayerRenderer::installRenderHandler();
    }
    // The handlers are static on CALayer, so clearing them keeps this class's drawing setup from
    // reaching tests that do not derive from it.
    ~SearchRenderTest() override {
        CALayer::setDisplayHandler(nullptr);
        CALayer::setRenderHandler(nullptr);
    }
};

// A controller that writes down the search pages it is asked to open.
class SearchRecordingAdDelegate : public RecordingAdDelegate {
public:
    // Holds one entry per displaySearchWithAd call, in call order, keeping the arguments as they
    // were passed.
    struct SearchRequest {
        std::shared_ptr<RaVezAd> ad;
        std::optional<std::string> placeholderText;
        std::optional<std::string> webpageURL;
    };
    void displaySearchWithAd(const std::shared_ptr<RaVezAd>& ad,
                             const std::optional<std::string>& placeholderText,
                             const std::optional<std::string>& webpageURL) override {
        searches.push_back({ad, placeholderText, webpageURL});
    }
    std::vector<SearchRequest> searches;
};

// The expected rectangles follow one pattern. For the usual banner, the 38x38 icon gets a 39x39
// tile at x 6, centred vertically at (48 - 39) / 2 = 4.5. The 30-wide label ends 4 points from the
// right edge, at x 320 - 30 - 4 = 286, and sits at (48 - 22) / 2 = 13. The bar spans the gap
// between them, 286 - 45 = 241. With no icon the tile shrinks to 1x1 at 23.5, so the bar starts at
// 7. At a width of 60 the label lands at 26, left of the bar's start at 45, and the bar width is
// held at 0 rather than going negative.
TEST(RaVezSearchAdViewLayoutTest, BarRunsFromTheTileToTheLabel) {
    struct Case {
        const char* name;
        CGSize bounds;
        std::optional<CGSize> icon;
        CGSize label;
        SearchAdLayout expected;
    };
    const Case cases[] = {
        {"the usual banner",
         {320, 48},
         CGSize{38, 38},
         {30, 22},
         {{{6, 4.5}, {39, 39}}, {{45, 0}, {241, 48}}, {{286, 13}, {30, 22 * 2.2}}}},
        {"no icon",
         {320, 48},
         std::nullopt,
         {30, 22},
         {{{6, 23.5}, {1, 1}}, {{7, 0}, {279, 48}}, {{286, 13}, {30, 22 * 2.2}}}},
        {"one-line label",
         {320, 48},
         CGSize{29, 29},
         {38, 11},
         {{{6, 9}, {30, 30}}, {{36, 0}, {242, 48}}, {{278, 18.5}, {38, 11 * 2.2}}}},
        {"too narrow for a bar",
         {60, 48},
         CGSize{38, 38},
         {30, 22},
         {{{6, 4.5}, {39, 39}}, {{45, 0}, {0, 48}}, {{26, 13}, {30, 22 * 2.2}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A case without an icon passes nullptr, which is the no-icon input layoutSearchAd is
        // given here.
        const auto icon = k.icon ? quadrantImage(*k.icon) : nullptr;
        const SearchAdLayout layout = RaVezSearchAdView::layoutSearchAd(k.bounds, icon, k.label);
        EXPECT_EQ(layout.tile, k.expected.tile);
        EXPECT_EQ(layout.bar, k.expected.bar);
        EXPECT_EQ(layout.label, k.expected.label);
    }
    // Worked in double precision: 22 x 2.2 is not 48.4 exactly.
    EXPECT_EQ(RaVezSearchAdView::layoutSearchAd({320, 48}, nullptr, {30, 22}).label.size.height, 22 * 2.2);
}

// ---- The live search bar

class RaVezSearchBarTest : public SearchRenderTest {};

// The field's frame is in the wrapper's own coordinates, so it starts at y 0 even when the wrapper
// sits at y 20. With a tile it starts where the tile's width ends, for example 45 for a 38-point
// tile, leaving 320 - 45 = 275. The integer style maps as 1 to Black and 2 to BlackTranslucent,
// while 0 and the unknown 7 both give Default.
TEST_F(RaVezSearchBarTest, FieldStartsAfterTheTileOrFillsTheFrame) {
    struct Case {
        const char* name;
        CGRect frame;
        std::optional<CGSize> tile;
        int barStyle;
        CGRect barFrame;
        UIBarStyle style;
    };
    const Case cases[] = {
        {"with a tile", {{0, 0}, {320, 48}}, CGSize{38, 38}, 1, {{45, 0}, {275, 48}}, UIBarStyleBlack},
        {"placed lower",
         {{0, 20}, {320, 44}},
         CGSize{29, 29},
         2,
         {{36, 0}, {284, 44}},
         UIBarStyleBlackTranslucent},
        {"without a tile", {{0, 20}, {300, 44}}, std::nullopt, 0, {{0, 0}, {300, 44}}, UIBarStyleDefault},
        {"unknown style", {{0, 0}, {320, 44}}, std::nullopt, 7, {{0, 0}, {320, 44}}, UIBarStyleDefault},
    };
    // The same colour object is expected back from tintColor, so the wrapper passes it through
    // unchanged.
    const auto tint = UIColor::colorWithRed(0.1, 0.5, 0.2, 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto tile = k.tile ? quadrantImage(*k.tile) : nullptr;
        auto bar = std::make_shared<RaVezSearchBar>(k.frame, tile, k.barStyle, tint);
        const auto& field = bar->searchBar();
        ASSERT_TRUE(field);
        EXPECT_EQ(bar->frame(), k.frame);
        EXPECT_EQ(field->frame(), k.barFrame);
        EXPECT_EQ(field->barStyle(), k.style);
        EXPECT_EQ(field->tintColor(), tint);
        EXPECT_EQ(field->autoresizingMask(), UIViewAutoresizingFlexibleWidth);
        EXPECT_EQ(field->autocorrectionType(), UITextAutocorrectionTypeNo);
        EXPECT_EQ(field->autocapitalizationType(), UITextAutocapitalizationTypeNone);
        EXPECT_TRUE(field->showsCancelButton());
        if (k.tile) {
            ASSERT_TRUE(bar->tileImageView());
            // The tile view covers the whole wrapper, not just the tile's width, so the field is
            // drawn over it.
            EXPECT_EQ(bar->tileImageView()->frame(),
                      CGRectMake(0, 0, k.frame.size.width, k.frame.size.height));
            // The tile view comes first among the subviews and therefore draws beneath the field.
            EXPECT_EQ(bar->subviews(), (std::vector<std::shared_ptr<UIView>>{bar->tileImageView(), field}));
        } else {
            EXPECT_FALSE(bar->tileImageView());
            EXPECT_EQ(bar->subviews(), std::vector<std::shared_ptr<UIView>>{field});
        }
    }
}

// Renders a plain UISearchBar and uses the result as the reference for the bar's background. Every
// sampled pixel of the strip outside the tile must equal the bar picture's leftmost column at the
// same row, so the strip repeats that column across its whole width.
TEST_F(RaVezSearchBarTest, StripContinuesTheBarsBackgroundUnderTheTile) {
    auto field = std::make_shared<UISearchBar>(CGRectMake(0, 0, 200, 48));
    field->setTintColor(UIColor::colorWithRed(0.1, 0.5, 0.2, 1));
    // The reference bar is drawn by renderInContext, which is why this test needs the render
    // handler from SearchRenderTest.
    UIGraphicsBeginImageContext(field->bounds().size);
    field->layer()->renderInContext(UIGraphicsGetCurrentContext());
    const auto barPicture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(barPicture);

    const auto strip =
        RaVezSearchBar::tileImageViewWithFrame(CGRectMake(0, 0, 100, 48), quadrantImage({29, 29}), *field);
    ASSERT_TRUE(strip && strip->image());
    EXPECT_EQ(strip->frame(), CGRectMake(0, 0, 100, 48));
    const CGImageRef pixels = strip->image()->CGImage();
    ASSERT_EQ(pixels->width(), 100u);
    ASSERT_EQ(pixels->height(), 48u);
    // The sample points all lie outside the tile's rectangle (6, 9, 30, 30): x 0 and 3 fall to its
    // left, x 50 and 99 to its right, and y 1 and 46 above and below it.
    for (std::size_t y : {1u, 12u, 24u, 46u})
        for (std::size_t x : {0u, 3u, 50u, 99u})
            EXPECT_EQ(pixels->argbAt(x, y), barPicture->CGImage()->argbAt(0, y)) << x << "," << y;
    // The tile's quadrants, within (6, 9, 30, 30).
    EXPECT_EQ(pixels->argbAt(12, 15), quadrantImage({29, 29})->CGImage()->argbAt(5, 5));
    // The 29-point image is drawn into a 30-point square. Strip pixel (30, 33) is tile-local (24,
    // 24) and is compared with source pixel (23, 23), which lies in the yellow quadrant.
    EXPECT_EQ(pixels->argbAt(30, 33), quadrantImage({29, 29})->CGImage()->argbAt(23, 23));
}

// Checks a strip over a frame no bitmap can hold: nothing to fill, no endless loop.
TEST_F(RaVezSearchBarTest, StripOfAnImpossibleFrameIsEmpty) {
    auto field = std::make_shared<UISearchBar>(CGRectMake(0, 0, 200, 48));
    const auto strip =
        RaVezSearchBar::tileImageViewWithFrame(CGRectMake(0, 0, 1e12, 48), quadrantImage({29, 29}), *field);
    // A view is still returned for such a frame; only its image is left empty.
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->image());
}

// Logs each delegate callback as a string, in the order the callbacks arrive, so a single vector
// comparison can check both the events and their sequence.
class SearchBarDelegateRecorder : public UISearchBarDelegate {
public:
    void searchBarTextDidChange(UISearchBar&, const std::string& text) override {
        log.push_back("change " + text);
    }
    void searchBarSearchButtonClicked(UISearchBar& bar) override { log.push_back("search " + bar.text()); }
    void searchBarCancelButtonClicked(UISearchBar&) override { log.push_back("cancel"); }
    std::vector<std::string> log;
};

// Checks that the wrapper hands its delegate, its text, its placeholder, the first responder and
// its enabled state through to the inner field.
TEST_F(RaVezSearchBarTest, PassesEditingThroughToTheInnerBar) {
    auto bar =
        std::make_shared<RaVezSearchBar>(CGRectMake(0, 0, 320, 48), quadrantImage({38, 38}), 0, nullptr);
    window->addSubview(bar);
    auto recorder = std::make_shared<SearchBarDelegateRecorder>();
    // The delegate is read back through lock(), so both the wrapper and the field hold it weakly.
    // The recorder must stay owned by the test for as long as events are expected.
    bar->setDelegate(recorder);
    EXPECT_EQ(bar->delegate().lock(), recorder);
    EXPECT_EQ(bar->searchBar()->delegate().lock(), recorder);

    bar->setPlaceholder("Search the web");
    EXPECT_EQ(bar->searchBar()->placeholder(), "Search the web");
    EXPECT_EQ(bar->placeholder(), "Search the web");
    bar->setText("caf");
    EXPECT_EQ(bar->searchBar()->text(), "caf");
    bar->setShowsCancelButton(false);
    EXPECT_FALSE(bar->searchBar()->showsCancelButton());
    bar->setShowsCancelButton(true);

    EXPECT_TRUE(bar->canBecomeFirstResponder());
    // Becoming first responder on the wrapper makes the inner field the window's first responder,
    // so typed keys go straight to the field.
    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->searchBar()->isFirstResponder());
    const auto keys = window->firstResponder();
    ASSERT_EQ(keys, bar->searchBar());
    keys->insertText("e");
    EXPECT_EQ(bar->text(), "cafe");
    // Inserting a newline counts as pressing the search button and logs "search cafe" with the
    // text at that moment.
    keys->insertText("\n");

    // Switched off, the bar takes neither typing nor the search key, though it keeps the keyboard.
    bar->setUserInteractionEnabled(false);
    EXPECT_FALSE(bar->isUserInteractionEnabled());
    keys->insertText("s");
    keys->insertText("\n");
    EXPECT_EQ(bar->text(), "cafe");
    bar->setUserInteractionEnabled(true);
    keys->insertText("s");
    // The log has no entry for setText("caf"), so setting text from code raises no change
    // callback. It also has nothing from the keys typed while interaction was off.
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"change cafe", "search cafe", "change cafes"}));

    EXPECT_TRUE(bar->resignFirstResponder());
    EXPECT_FALSE(bar->searchBar()->isFirstResponder());
}

// ---- The search ad view, with ads from the fake ad network

class RaVezSearchAdViewTest : public SearchRenderTest {
protected:
    // Serves the quadrant picture as the ad icon so that the reference comparison can tell if the
    // icon is misplaced or flipped.
    RaVezSearchAdViewTest() {
        network.setImage(AdNetworkFixture::iconImagePath, pngOf(quadrantImage({38, 38})));
    }

    // A text ad turned search ad: "20" present, the "search" action and no icon of its own.
    Dictionary searchAdReply() const {
        Dictionary reply = network.textAdReply();
        reply.set("20", Value::string("1"));
        reply.set("6", Value::string("search"));
        reply.remove("18");
        return reply;
    }
    // Passing nullptr as the publisher makes the fixture use its own default publisher, and the
    // controller becomes the ad delegate. The checks use EXPECT, so the ad is returned even when
    // it failed to load.
    std::shared_ptr<RaVezAd> loadAd(const Dictionary& reply) {
        network.setAdReply(reply);
        auto ad = network.loadAd(nullptr, controller);
        EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
        EXPECT_EQ(ad->medium(), RaVezAd::MediumSearch);
        return ad;
    }
    std::shared_ptr<RaVezSearchAdView> makeAdView(const std::shared_ptr<RaVezAd>& ad) {
        auto adView = std::make_shared<RaVezSearchAdView>(CGRectMake(0, 0, 320, 48));
        adView->setAd(ad);
        return adView;
    }
    // Counts the accounting and tracking pixel requests together, so a test can only see that both
    // fired, not which one fired first.
    std::size_t pixelRequests() const {
        return network.requestsTo(AdNetworkFixture::accountingPixelPath).size() +
               network.requestsTo(AdNetworkFixture::trackingPixelPath).size();
    }

    AdNetworkFixture network;
    // Owned only by this fixture, so resetting it leaves the ad with no controller.
    std::shared_ptr<SearchRecordingAdDelegate> controller = std::make_shared<SearchRecordingAdDelegate>();
};

TEST_F(RaVezSearchAdViewTest, ComposedBannerReference) {
    auto ad = loadAd(searchAdReply());
    auto adView = makeAdView(ad);
    // The picture is composed when the ad is set, before the view has ever been rendered.
    const auto& picture = adView->searchAdImage();
    ASSERT_TRUE(picture && picture->image());
    EXPECT_FALSE(picture->superview()); // drawn by the ad view, never shown as a view
    EXPECT_FALSE(adView->clickAnimationView());
    EXPECT_TRUE(adView->subviews().empty());
    const CGImageRef pixels = picture->image()->CGImage();
    ASSERT_EQ(pixels->width(), 320u);
    ASSERT_EQ(pixels->height(), 48u);
    // The strip behind the icon carries the bar's background across to the field.
    EXPECT_EQ(pixels->argbAt(2, 24), pixels->argbAt(46, 24));
    // The reference image sits in the source tree. The options set how far the comparison
    // tolerates differences between pixels.
    EXPECT_TRUE(matchesReferenceImage(*pixels, "tests/ads/render/reference/search-ad.png",
                                      {.channel = 2, .differingPixels = 0.002}));

    // The view draws that picture.
    const CGImageRef drawn = renderView(*adView, 1.0);
    // renderView draws the view tree at 1.0 scale, giving 320x48 pixels, the same size as the
    // composed picture, so the same reference image applies to both.
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(matchesReferenceImage(*drawn, "tests/ads/render/reference/search-ad.png",
                                      {.channel = 2, .differingPixels = 0.002}));
}

// Rendering sets firstRenderTime to the clock at that moment, and later renders leave it alone.
// Two pixel requests follow the first render, and nothing more is sent after the second render.
TEST_F(RaVezSearchAdViewTest, DrawingStartsTheTouchClockAndFiresThePixelsReadyOrNot) {
    // An ad that never loaded still has its picture drawn.
    auto unloaded = makeAdView(RaVezAd::create());
    ASSERT_TRUE(unloaded->searchAdImage());
    const CGImageRef image = renderView(*unloaded, 1.0);
    ASSERT_TRUE(image);
    // The centre pixel is not fully transparent, so the unloaded ad was still drawn.
    EXPECT_NE(image->argbAt(160, 24), 0u);
    EXPECT_EQ(unloaded->firstRenderTime(), time.now());

    auto ad = loadAd(searchAdReply());
    const std::size_t earlier = pixelRequests();
    auto adView = makeAdView(ad);
    const double drawnAt = time.now();
    // The default scale of 2.0 is used here because only the side effects of drawing matter in
    // this part.
    renderView(*adView);
    EXPECT_EQ(adView->firstRenderTime(), drawnAt);
    // The pixels go out over the local server, so the test runs the main loop until both requests
    // have arrived rather than checking at once.
    EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return pixelRequests() == earlier + 2; }));
    time.advance(2);
    renderView(*adView);
    EXPECT_EQ(adView->firstRenderTime(), drawnAt);
    // Runs the loop a while longer so that any extra pixel request would have time to land before
    // the count is checked.
    AdNetworkFixture::drain();
    EXPECT_EQ(pixelRequests(), earlier + 2);
}

// When "21" is absent the placeholder falls back to the ad's text, which the fixture sets to
// "Clatterbox test ad". The URL passed on is exactly "22" when present, or nullopt when absent.
TEST_F(RaVezSearchAdViewTest, TapOpensTheSearchPageThroughTheController) {
    struct Case {
        const char* name;
        std::optional<std::string> placeholder; // "21"
        std::optional<std::string> helpPage;    // "22"
        std::string expectedPlaceholder;
    };
    const Case cases[] = {
        {"placeholder and help page", "Search sounds", "http://127.0.0.1/help", "Search sounds"},
        {"the ad's text as placeholder", std::nullopt, std::nullopt, "Clatterbox test ad"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        controller->searches.clear();
        Dictionary reply = searchAdReply();
        if (k.placeholder)
            reply.set("21", Value::string(*k.placeholder));
        if (k.helpPage)
            reply.set("22", Value::string(*k.helpPage));
        auto ad = loadAd(reply);
        auto adView = makeAdView(ad);
        // With the view 100 points down, window point (100, 120) is view point (100, 20). That is
        // why the stored records read 100,20 and 101,21.
        adView->setFrame(CGRectMake(0, 100, 320, 48));
        window->addSubview(adView);
        renderView(*adView);

        // Touching one second after the render makes each stored record's time read 1.000000. Both
        // touches happen on the same tick, so both show the same time.
        time.advance(1);
        touch(UITouchPhaseBegan, {100, 120});
        touch(UITouchPhaseEnded, {101, 121});
        ASSERT_EQ(controller->searches.size(), 1u);
        EXPECT_EQ(controller->searches[0].ad, ad);
        EXPECT_EQ(controller->searches[0].placeholderText, k.expectedPlaceholder);
        EXPECT_EQ(controller->searches[0].webpageURL, k.helpPage);
        // No click yet (the search submitted on the page is the click); the touches stay.
        EXPECT_EQ(adView->storedTouches(),
                  (std::vector<std::string>{"0,100,20,1.000000", "1,101,21,1.000000"}));
        EXPECT_FALSE(adView->animatingForClick());
        EXPECT_TRUE(adView->isUserInteractionEnabled());

        // A touch that ends off the ad opens nothing.
        touch(UITouchPhaseBegan, {100, 120});
        // Window y 200 falls below the view's band from 100 to 148, so the touch ends off the ad.
        // Both of its touches are still stored, bringing the total to 4.
        touch(UITouchPhaseEnded, {100, 200});
        EXPECT_EQ(controller->searches.size(), 1u);
        EXPECT_EQ(adView->storedTouches()->size(), 4u);
        AdNetworkFixture::drain();
        // Drains the loop before checking, so that a click request sent in the background would
        // have shown up by now.
        EXPECT_TRUE(network.clickRequests().empty());
        // Takes the view out of the window so that only the next case's view is there to receive
        // its touches.
        adView->removeFromSuperview();
    }
}

// Calls clickDidHappen first with no controller and then with no ad; the test asks only that both
// calls return. setAd(nullptr) also drops the composed picture.
TEST_F(RaVezSearchAdViewTest, TapWithoutAControllerOpensNothing) {
    auto ad = loadAd(searchAdReply());
    auto adView = makeAdView(ad);
    controller.reset();
    adView->clickDidHappen(); // the ad's controller is gone
    adView->setAd(nullptr);
    adView->clickDidHappen();
    EXPECT_FALSE(adView->searchAdImage());
}

} // namespace
