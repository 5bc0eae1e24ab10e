// A flex ad's markup decides how many views there are and how large they are. Drawing them has to
// stay within the compositor's bounds whatever the markup says: before those bounds, a markup of
// 2 KB made the compositor keep gigabytes of backing images, or spend seconds on every frame.
#include "ads/flex/RaVezFlexAd.h"

#include "ads/flex/RaVezFlexAdContainerView.h"
#include "platform/animation/AnimationEngine.h"
#include "platform/animation/CALayer.h"
#include "platform/host/CairoCompositor.h"
#include "platform/host/LayerBackingStore.h"
#include "platform/host/LayerRenderer.h"
#include "tests/ads/flex/FlexMarkup.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class LoadRecorder : public RaVezFlexAdDelegate {
public:
    int loads = 0;
    void flexAdDidLoad(const std::shared_ptr<RaVezFlexAd>&) override { ++loads; }
    void flexAdDidFailLoadWithError(const std::shared_ptr<RaVezFlexAd>&, const NSError&) override {}
};

// A markup of `count` copies of one element; it needs no download, so it is built at once.
std::shared_ptr<RaVezFlexAd> builtAd(std::size_t count, const std::string& element,
                                     const std::shared_ptr<LoadRecorder>& recorder) {
    std::string elements;
    for (std::size_t i = 0; i < count; ++i)
        elements += (i ? "," : "") + element;
    const Value decoded = markup(R"({"v":[)" + elements + "]}");
    auto flexAd = RaVezFlexAd::create(*decoded.asDictionary(), recorder, std::weak_ptr<RaVezDelegate>(),
                                      CGRectMake(0, 0, 320, 48));
    EXPECT_EQ(recorder->loads, 1);
    return flexAd;
}

// Each of these elements alone is as large as a backing image can be.
const std::string largeLabel = R"({"t":"l","f":[0,0,4096,4096],"x":"Large","fs":400})";
// A perspective held by the fill mode: the element is drawn through an offscreen image of its
// bounds in every frame.
const std::string largeElementInPerspective = R"({"t":"P","f":[0,0,4096,4096],"bgc":[1,0,0,1],
    "a":[{"t":"B","kp":"transform","vt":"T3","d":100,"fm":"fb",
          "fv":[1,0,0,-0.0001, 0,1,0,-0.0001, 0,0,1,0, 0,0,0,1],
          "tv":[1,0,0,-0.0001, 0,1,0,-0.0001, 0,0,1,0, 0,0,0,1]}]})";

TEST(RaVezFlexAdDrawingTest, LargeElementsKeepTheBackingImagesWithinTheirBound) {
    VirtualTime time;
    auto recorder = std::make_shared<LoadRecorder>();
    auto flexAd = builtAd(12, largeLabel, recorder);
    CairoCompositor compositor(1);
    compositor.render({flexAd->containerView()->layer()}, time.now());

    const LayerBackingStore& store = LayerBackingStore::shared();
    EXPECT_LE(store.pixelsInUse(), LayerBackingStore::kMaxPixelsInUse);
    // The first labels still drew their text, at full size.
    const auto& first = flexAd->containerView()->subviews().at(0)->layer();
    const CGImageRef image = store.contentImage(*first, first->modelProperties());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 4096u);
}

TEST(RaVezFlexAdDrawingTest, LargeElementsInPerspectiveKeepEachFrameWithinItsBound) {
    VirtualTime time;
    auto recorder = std::make_shared<LoadRecorder>();
    auto flexAd = builtAd(12, largeElementInPerspective, recorder);
    CairoCompositor compositor(1);
    // The first frame makes the ad appear, which starts the animations; the second shows them.
    compositor.render({flexAd->containerView()->layer()}, time.now());
    time.advance(0.5);
    AnimationEngine::shared().tick(time.now());
    compositor.render({flexAd->containerView()->layer()}, time.now());

    EXPECT_GT(LayerRenderer::offscreenPixelsOfLastDrawing(), 0);
    EXPECT_LE(LayerRenderer::offscreenPixelsOfLastDrawing(), LayerRenderer::kMaxOffscreenPixelsPerDrawing);
}

} // namespace
