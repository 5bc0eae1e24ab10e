#include "EndToEndSupport.h"

#include "ads/flex/RaVezFlexAd.h"
#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/flex/RaVezGradientView.h"
#include "ads/flex/RaVezLabelView.h"
#include "ads/flex/RaVezPagingScrollView.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIScrollView.h"
#include "tests/support/graphics/ImageComparison.h"
#include "json/CJSONDeserializer.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Flex ads from adnet's inventory, shown by the app as a user sees them.
class FlexAdTest : public EndToEndTest {
protected:
    // Launches the app with that inventory ad as its first ad and returns the container showing it.
    std::shared_ptr<RaVezFlexAdContainerView> launchWithFlexAd(const std::string& id) {
        queueAd(id);
        if (!launchAndWaitForFirstAd() || logCount(kReceived) != 1)
            return nullptr;
        return std::dynamic_pointer_cast<RaVezFlexAdContainerView>(shownAdView());
    }

    // The banner as the screen shows it now, cut out of a full drawing of the screen.
    CGImageRef bannerOnScreen() {
        drawScreen();
        CGRect banner = adView()->bounds();
        CGPoint origin = onAd(0, 0);
        return CGImageCreateWithImageInRect(
            compositor.snapshot(), CGRectMake(origin.x, origin.y, banner.size.width, banner.size.height));
    }

    static std::string referencePath(const std::string& name) {
        return "tests/endtoend/reference/" + name + ".png";
    }

    // The body of the ad's only click, decoded.
    Value clickBody(std::size_t index) {
        auto clicks = records("click");
        if (clicks.size() <= index)
            return Value();
        std::optional<NSError> error;
        return CJSONDeserializer::deserializer()->deserialize(Value::data(bytesOf(clicks[index].body)),
                                                              &error);
    }

    // The number of items of an array value; -1 for anything else.
    static long itemsOf(const Value& value) {
        const Array* items = value.asArray();
        return items ? static_cast<long>(items->size()) : -1;
    }

    static std::vector<std::string> keysOf(const Value& value) {
        std::vector<std::string> keys;
        if (const Dictionary* entries = value.asDictionary())
            for (const auto& [key, item] : *entries)
                keys.push_back(key);
        return keys;
    }
};

struct AnimationMoments {
    const char* ad;
    std::vector<std::pair<const char*, double>> moments; // reference, seconds after the first drawing
};

class FlexAnimationTest : public FlexAdTest, public ::testing::WithParamInterface<AnimationMoments> {};

// Flex ads caught at given moments of their animations: the first drawing starts them, so the
// moments count from it.
TEST_P(FlexAnimationTest, MatchesTheReferenceAtEachMoment) {
    auto container = launchWithFlexAd(GetParam().ad);
    ASSERT_TRUE(container);
    drawScreen();
    double elapsed = 0;
    for (const auto& [reference, seconds] : GetParam().moments) {
        time.advance(seconds - elapsed);
        elapsed = seconds;
        CGImageRef banner = bannerOnScreen();
        ASSERT_TRUE(banner);
        EXPECT_TRUE(matchesReferenceImage(*banner, referencePath(reference))) << reference;
    }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, FlexAnimationTest,
                         ::testing::Values(
                             // The icon fading in while the title slides in from the right; then the icon at
                             // its largest and the subtitle fading in.
                             AnimationMoments{"flex-party",
                                              {{"flex-party-sliding", 0.3}, {"flex-party-swelling", 0.9}}},
                             // The first page's label rising and brightening.
                             AnimationMoments{"flex-pages", {{"flex-pages-rising", 0.25}}}),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param.ad))
                                 if (c != '-')
                                     name += c;
                             return name;
                         });

// A swipe from the first page to the second and a tap on it: the click reports the container's
// touches, the paging view's page changes under its default tag and the two tagged labels that were
// touched, depth first; the third page's label, never touched, is left out.
TEST_F(FlexAdTest, ClickReportsInteractionsByTag) {
    auto container = launchWithFlexAd("flex-pages");
    ASSERT_TRUE(container);
    drawScreen();
    time.advance(1); // past the ad's half-second in which touches are ignored

    touch(UITouchPhaseBegan, onAd(250, 24));
    time.advance(0.2);
    for (CGFloat x = 230; x >= 50; x -= 20) {
        touch(UITouchPhaseMoved, onAd(x, 24));
        time.advance(0.01);
    }
    touch(UITouchPhaseEnded, onAd(50, 24));
    for (int i = 0; i < 20; ++i) {
        time.advance(0.05);
        drawScreen();
    }
    drain();
    ASSERT_TRUE(records("click").empty()) << "a swipe is no click";

    touch(UITouchPhaseBegan, onAd(100, 24));
    time.advance(0.2);
    touch(UITouchPhaseEnded, onAd(100, 24));
    ASSERT_TRUE(waitFor([&] { return !records("click").empty(); }));
    EXPECT_EQ(records("click")[0].path, "/click/flex-pages");

    Value body = clickBody(0);
    const Value& interactions = body["interactions"];
    ASSERT_TRUE(interactions.isDictionary()) << records("click")[0].body;
    EXPECT_EQ(keysOf(body), std::vector<std::string>{"interactions"});
    EXPECT_EQ(keysOf(interactions),
              (std::vector<std::string>{"container", "scroll", "page-animals", "page-machines"}));
    EXPECT_EQ(keysOf(interactions["container"]), std::vector<std::string>{"touches"});
    EXPECT_EQ(itemsOf(interactions["container"]["touches"]), 3) << "the swipe's start, then the tap";
    EXPECT_EQ(itemsOf(interactions["scroll"]), 1) << "one change of page";
    EXPECT_EQ(itemsOf(interactions["page-animals"]["touches"]), 1) << "where the swipe began";
    EXPECT_EQ(itemsOf(interactions["page-machines"]["touches"]), 2);
}

// Every malformed value falls back to its default: the ad is still shown, built from what can be
// built.
TEST_F(FlexAdTest, MalformedMarkupFallsBackToDefaults) {
    auto container = launchWithFlexAd("flex-malformed");
    ASSERT_TRUE(container);
    EXPECT_EQ(container->touchableArea(), container->bounds()) << "a touchable area lower than 44";

    const auto& views = container->subviews();
    ASSERT_EQ(views.size(), 3u) << "gradient, label and the paging view; the rest is skipped";
    auto gradient = std::dynamic_pointer_cast<RaVezGradientView>(views[0]);
    auto label = std::dynamic_pointer_cast<RaVezLabelView>(views[1]);
    auto pages = std::dynamic_pointer_cast<RaVezPagingScrollView>(views[2]);
    ASSERT_TRUE(gradient && label && pages);
    EXPECT_EQ(gradient->frame(), CGRectZero);
    EXPECT_EQ(label->frame(), CGRectMake(10, 4, 300, 40));
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(label->font()->pointSize(), UIFont::systemFontSize());
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->uiTag(), std::nullopt);
    EXPECT_EQ(pages->scrollView()->contentSize().width, 3 * pages->frame().size.width);
    EXPECT_EQ(pages->scrollView()->contentOffset(), CGPointZero) << "an initial page of -1 shows the first";

    for (int i = 0; i < 5; ++i) {
        drawScreen();
        time.advance(0.2);
    }
    EXPECT_TRUE(soundButtonPlays(3));
}

// An asset that cannot be fetched fails the ad; the host hears of the failure and the app goes on.
TEST_F(FlexAdTest, FailedAssetFailsTheAd) {
    queueAd("flex-broken-asset");
    ASSERT_TRUE(launchAndWaitForFirstAd());
    EXPECT_EQ(logCount(kFailed), 1);
    EXPECT_EQ(logCount(kReceived), 0);
    EXPECT_TRUE(adHost()->view()->isHidden());
    EXPECT_TRUE(soundButtonPlays(1));
}

// A flex ad replaced by the next ad is freed with its container and element views once the flip
// is over: the container lets go of the ad that owns it when it leaves the screen.
TEST_F(FlexAdTest, ReplacedFlexAdIsFreed) {
    std::weak_ptr<RaVezAd> ad;
    std::weak_ptr<RaVezFlexAd> flexAd;
    std::weak_ptr<UIView> container, element;
    {
        auto shown = launchWithFlexAd("flex-party");
        ASSERT_TRUE(shown && shown->ad() && shown->ad()->flexAd());
        ASSERT_FALSE(shown->subviews().empty());
        ad = shown->ad();
        flexAd = shown->ad()->flexAd();
        container = shown;
        element = shown->subviews().back();
    }
    drawScreen();
    time.advance(1);
    drawScreen();

    queueAd("horn-pro");
    time.advance(AdViewController::kRefreshInterval);
    ASSERT_TRUE(waitFor([&] { return shownAdView() != container.lock(); }));
    for (int i = 0; i < 4; ++i) {
        drawScreen();
        time.advance(0.5);
    }
    drawScreen();
    EXPECT_TRUE(flexAd.expired());
    EXPECT_TRUE(ad.expired());
    EXPECT_TRUE(container.expired());
    EXPECT_TRUE(element.expired());
}

} // namespace
