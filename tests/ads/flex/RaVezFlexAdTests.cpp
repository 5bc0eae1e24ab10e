/*
 * Tests RaVezFlexAd, which turns a decoded markup dictionary into views inside a container and
 * reports once to its delegate. Markup without assets is built and reported before create returns.
 * Markup with an asset table first downloads each asset through the network fixture and builds
 * only when all have arrived. A failed download, a malformed asset table or markup beyond the
 * class limits gives a single error and no views. After reporting, the ad releases its markup,
 * assets and downloads. Text and background colours come from the publisher but are fixed
 * process-wide by the first ad that asks, so their tests compare ads against one another rather
 * than against set values.
 */
#include "ads/flex/RaVezFlexAd.h"

#include "ads/core/RaVezURLDownload.h"
#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/flex/RaVezGradientView.h"
#include "ads/flex/RaVezImageView.h"
#include "ads/flex/RaVezLabelView.h"
#include "ads/flex/RaVezPagingScrollView.h"
#include "ads/flex/RaVezPlainView.h"
#include "ads/flex/RaVezTouchForwardingView.h"
#include "platform/animation/CAAnimation.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UIPageControl.h"
#include "tests/ads/flex/FlexMarkup.h"
#include "tests/ads/support/AdNetworkFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The page width the pages test multiplies by, and the frame the container is expected to keep.
const CGRect adFrame = CGRectMake(0, 0, 320, 48);

// Records every report, keeping the reported ad so tests can check it is the one create returned.
class RecordingFlexAdDelegate : public RaVezFlexAdDelegate {
public:
    std::vector<std::shared_ptr<RaVezFlexAd>> loaded;
    std::vector<NSError> errors;
    std::shared_ptr<RaVezFlexAd> lastFlexAd;
    // Runs after each report is recorded, and may drop the delegate's references to the ad.
    std::function<void()> onReport;

    void flexAdDidLoad(const std::shared_ptr<RaVezFlexAd>& flexAd) override {
        loaded.push_back(flexAd);
        lastFlexAd = flexAd;
        if (onReport)
            onReport();
    }
    void flexAdDidFailLoadWithError(const std::shared_ptr<RaVezFlexAd>& flexAd,
                                    const NSError& error) override {
        errors.push_back(error);
        lastFlexAd = flexAd;
        if (onReport)
            onReport();
    }
    // Loads and errors together, used to wait for a first report and to confirm no second one
    // follows.
    std::size_t reports() const { return loaded.size() + errors.size(); }
};

Dictionary markupObject(std::string_view json) {
    const Value value = markup(json);
    // Markup that doesn't decode to an object becomes an empty dictionary, which builds an ad with
    // no elements.
    return value.isDictionary() ? *value.asDictionary() : Dictionary();
}

struct Built {
    // Each Built gets its own delegate and publisher, so reports and publisher answers don't leak
    // between cases.
    std::shared_ptr<RecordingFlexAdDelegate> delegate = std::make_shared<RecordingFlexAdDelegate>();
    std::shared_ptr<TestPublisher> publisher = std::make_shared<TestPublisher>();
    std::shared_ptr<RaVezFlexAd> flexAd;

    // Top-level views only; page content sits deeper, under each pages view.
    const std::vector<std::shared_ptr<UIView>>& views() const { return flexAd->containerView()->subviews(); }
};

// Builds a markup that needs no download; the report has come before create returns.
Built build(std::string_view json) {
    Built built;
    built.flexAd = RaVezFlexAd::create(markupObject(json), built.delegate, built.publisher, adFrame);
    return built;
}

// The tolerance absorbs float rounding of components. An ASSERT failure here returns from this
// helper only.
void expectColor(const std::shared_ptr<UIColor>& color, double red, double green, double blue, double alpha) {
    ASSERT_TRUE(color);
    EXPECT_NEAR(color->red(), red, 1e-6);
    EXPECT_NEAR(color->green(), green, 1e-6);
    EXPECT_NEAR(color->blue(), blue, 1e-6);
    EXPECT_NEAR(color->alpha(), alpha, 1e-6);
}

void expectSameColor(const std::shared_ptr<UIColor>& color, const std::shared_ptr<UIColor>& expected) {
    ASSERT_TRUE(color);
    ASSERT_TRUE(expected);
    // Compares colour values, since a default colour need not be the same object as the one it was
    // copied from.
    EXPECT_TRUE(color->isEqual(*expected));
}

// Pages elements nested `depth` deep, the innermost holding one plain view.
std::string nestedPages(std::size_t depth) {
    // Each pass wraps the element in a pages element with one page, so depth 2 yields two pages
    // levels around the plain view.
    std::string element = R"({"t":"P","ut":"innermost"})";
    for (std::size_t level = 0; level < depth; ++level)
        element = R"({"t":"p","p":[{"v":[)" + element + "]}]}";
    return R"({"v":[)" + element + "]}";
}

std::string repeatedElements(std::size_t count) {
    std::string elements;
    for (std::size_t i = 0; i < count; ++i)
        elements += std::string(i ? "," : "") + R"({"t":"P"})";
    return R"({"v":[)" + elements + "]}";
}

// One pages element with `count` pages that are not objects (empty pages).
std::string pagesOfNothing(std::size_t count) {
    // Each "0" page is not an object, so it adds no views but still counts as a page.
    std::string pages;
    for (std::size_t i = 0; i < count; ++i)
        pages += std::string(i ? "," : "") + "0";
    return R"({"v":[{"t":"p","p":[)" + pages + "]}]}";
}

std::string assetTable(std::size_t count, const std::string& url) {
    std::string table;
    for (std::size_t i = 0; i < count; ++i)
        table += std::string(i ? "," : "") + "\"a" + std::to_string(i) + R"(":{"u":")" + url + "\"}";
    // Keys a0, a1 and on, all pointing at one URL.
    return R"({"$":{)" + table + "}}";
}

// --- Outcome without downloads ---

TEST(RaVezFlexAdTest, MarkupWithoutAssetsReportsDuringCreateAndReleasesItsInputs) {
    Built built = build(R"({})");
    ASSERT_EQ(built.delegate->loaded.size(), 1u);
    EXPECT_TRUE(built.delegate->errors.empty());
    EXPECT_EQ(built.delegate->loaded[0], built.flexAd);

    const auto& container = built.flexAd->containerView();
    EXPECT_EQ(container->frame(), adFrame);
    EXPECT_EQ(container->touchableArea(), container->bounds());
    EXPECT_TRUE(container->subviews().empty());
    // All three inputs are released once the report has been given.
    EXPECT_FALSE(built.flexAd->assets());
    EXPECT_FALSE(built.flexAd->decodedMarkup());
    EXPECT_FALSE(built.flexAd->downloads());
}

// After create returns, only the delegate holds the ad. Its report hook drops that reference, so
// the ad must be freed with nothing else keeping it alive.
TEST(RaVezFlexAdTest, DelegateMayDropTheFlexAdInsideItsReport) {
    auto delegate = std::make_shared<RecordingFlexAdDelegate>();
    delegate->onReport = [&] {
        delegate->loaded.clear();
        delegate->lastFlexAd.reset();
    };
    std::weak_ptr<RaVezFlexAd> watched = RaVezFlexAd::create(markupObject(R"({"v":[{"t":"P"}]})"), delegate,
                                                             std::weak_ptr<RaVezDelegate>(), adFrame);
    // Lets any queued work run before the ad is checked.
    AdNetworkFixture::drain(0.05);
    EXPECT_TRUE(watched.expired());
}

struct FailureCase {
    const char* name;
    std::string json;
};

// Each case fails during create with one error: flex domain, code -1 and an empty userInfo. No
// views are built and no download is started. The last two cases sit one past the limits, and with
// its own pages element, maxElements pages exceed maxElements.
TEST(RaVezFlexAdTest, MarkupBeyondItsBoundsOrWithABadAssetTableFailsInTheFlexDomain) {
    const std::vector<FailureCase> cases = {
        {"asset table as array", R"({"$":[{"u":"http://127.0.0.1:1/a.png"}]})"},
        {"asset table as string", R"({"$":"x"})"},
        {"asset table as null", R"({"$":null})"},
        {"pages one level too deep", nestedPages(RaVezFlexAd::maxPagesNesting + 1)},
        {"one element too many", repeatedElements(RaVezFlexAd::maxElements + 1)},
        {"too many pages", pagesOfNothing(RaVezFlexAd::maxElements)},
        {"one asset too many", assetTable(RaVezFlexAd::maxAssets + 1, "http://127.0.0.1:1/a.png")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Built built = build(c.json);
        ASSERT_EQ(built.delegate->errors.size(), 1u);
        EXPECT_TRUE(built.delegate->loaded.empty());
        EXPECT_EQ(built.delegate->errors[0].domain(), kRaVezFlexAdErrorDomain);
        EXPECT_EQ(built.delegate->errors[0].code(), -1);
        EXPECT_TRUE(built.delegate->errors[0].userInfo().empty());
        // The error names the same ad that create returned.
        EXPECT_EQ(built.delegate->lastFlexAd, built.flexAd);
        EXPECT_TRUE(built.flexAd->containerView()->subviews().empty());
        EXPECT_FALSE(built.flexAd->downloads());
    }
}

TEST(RaVezFlexAdTest, MarkupAtItsBoundsBuilds) {
    // Exactly at each limit the markup builds in full.
    Built deepest = build(nestedPages(RaVezFlexAd::maxPagesNesting));
    ASSERT_EQ(deepest.delegate->loaded.size(), 1u);
    // Follow the pages down to the innermost plain view.
    std::shared_ptr<UIView> view = deepest.views().at(0);
    // Page content hangs under the pager's touch-forwarding view, so each level descends through
    // it.
    for (std::size_t level = 0; level < RaVezFlexAd::maxPagesNesting; ++level) {
        auto pages = std::dynamic_pointer_cast<RaVezPagingScrollView>(view);
        ASSERT_TRUE(pages) << "level " << level;
        ASSERT_EQ(pages->touchForwardingView()->subviews().size(), 1u);
        view = pages->touchForwardingView()->subviews()[0];
    }
    auto innermost = std::dynamic_pointer_cast<RaVezPlainView>(view);
    ASSERT_TRUE(innermost);
    EXPECT_EQ(innermost->uiTag(), "innermost");

    Built widest = build(repeatedElements(RaVezFlexAd::maxElements));
    ASSERT_EQ(widest.delegate->loaded.size(), 1u);
    EXPECT_EQ(widest.views().size(), RaVezFlexAd::maxElements);
}

// --- Container settings ---

struct ContainerCase {
    const char* json;
    CGRect touchableArea; // the zero rectangle stands for the container's bounds
    float ignoreDuration;
    bool useCATransaction;
};

// "ta" sets the touchable area, "itid" the initial touch ignore duration and "ucat"
// useCATransaction. Rectangles with a side below 44, such as 43.9 wide or 40 tall, fall back to
// the bounds, while 44 by 44 is kept. "2s" reads 2, "no" reads false, an infinite duration gives 0
// and an array for "ucat" keeps true.
TEST(RaVezFlexAdTest, ContainerSettingsComeFromTheTopLevel) {
    const std::vector<ContainerCase> cases = {
        {R"({})", CGRectZero, 0, true},
        {R"({"ta":[0,0,320,40]})", CGRectZero, 0, true},
        {R"({"ta":[0,0,43.9,48]})", CGRectZero, 0, true},
        {R"({"ta":[10,0,300,48]})", CGRectMake(10, 0, 300, 48), 0, true},
        {R"({"ta":[5,6,44,44],"itid":1.5,"ucat":false})", CGRectMake(5, 6, 44, 44), 1.5f, false},
        {R"({"ta":"wide","itid":"2s","ucat":"no"})", CGRectZero, 2.0f, false},
        {R"({"ta":[0,0,1e39,48],"itid":1e39,"ucat":[1]})", CGRectZero, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Built built = build(c.json);
        ASSERT_EQ(built.delegate->loaded.size(), 1u);
        const auto& container = built.flexAd->containerView();
        const CGRect expected = c.touchableArea == CGRectZero ? container->bounds() : c.touchableArea;
        EXPECT_EQ(container->touchableArea(), expected);
        EXPECT_FLOAT_EQ(container->initialTouchIgnoreDuration(), c.ignoreDuration);
        EXPECT_EQ(container->useCATransaction(), c.useCATransaction);
    }
}

// The cav key marks an element whatever its value, null and 0 included. When several are marked,
// the last marked view wins.
TEST(RaVezFlexAdTest, LastElementMarkedCavIsTheClickAnimationView) {
    Built none = build(R"({"v":[{"t":"P"}]})");
    EXPECT_FALSE(none.flexAd->containerView()->clickAnimationView());

    Built built = build(R"({"v":[{"t":"P","cav":null},{"t":"bg"},{"t":"l","cav":0}]})");
    ASSERT_EQ(built.views().size(), 3u);
    EXPECT_EQ(built.flexAd->containerView()->clickAnimationView(), built.views()[2]);
}

// --- Element tree ---

struct TreeCase {
    const char* name;
    const char* json;
    // Class names of the container's subviews, in order.
    std::vector<std::string> classes;
};

// Only the exact kinds "l", "bg", "p", "P" and "i" build views. Anything else, including "L",
// non-strings and non-objects, is skipped without failing the ad. An image needs a downloaded
// asset. A pages element with an unknown string "pr" is skipped, but a non-string one builds.
// Elements that are not an array give no views yet still load.
TEST(RaVezFlexAdTest, ElementsBuildTheirViewsInOrderAndSkipWhatCannotBeBuilt) {
    const std::vector<TreeCase> cases = {
        {"every kind without assets",
         R"({"v":[{"t":"l"},{"t":"bg"},{"t":"p"},{"t":"P"}]})",
         {"RaVezLabelView", "RaVezGradientView", "RaVezPagingScrollView", "RaVezPlainView"}},
        {"unknown, missing and non-string kinds",
         R"({"v":[{"t":"x"},{"f":[0,0,1,1]},{"t":5},{"t":"L"},"l",7,null,[],{"t":"P"}]})",
         {"RaVezPlainView"}},
        {"image without a downloaded asset",
         R"({"v":[{"t":"i","$":"logo"},{"t":"i"},{"t":"l"}]})",
         {"RaVezLabelView"}},
        {"pages of an unknown presentation",
         R"({"v":[{"t":"p","pr":"x"},{"t":"p","pr":5},{"t":"p","pr":"s"}]})",
         {"RaVezPagingScrollView", "RaVezPagingScrollView"}},
        {"elements that are not an array", R"({"v":{"t":"P"}})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Built built = build(c.json);
        ASSERT_EQ(built.delegate->loaded.size(), 1u);
        std::vector<std::string> classes;
        for (const auto& view : built.views())
            classes.push_back(view->className());
        EXPECT_EQ(classes, c.classes);
    }
}

// The first element reads every common key. In the second, each value is unreadable, leaving a
// zero frame, a clear background, no tag and no animation. A two-number frame is also unreadable,
// and an animation item without usable keys gives no animation.
TEST(RaVezFlexAdTest, CommonKeysSetFrameBackgroundTagAnimationAndContainer) {
    Built built = build(R"({"v":[
        {"t":"P","f":[1,2,30,40],"bgc":[1,0,0,0.5],"ut":"box",
         "a":[{"t":"B","kp":"opacity","vt":"F","fv":0,"tv":1,"d":2}]},
        {"t":"l","f":"bad","bgc":"red","ut":7,"a":"fade"},
        {"t":"bg","f":[1,2],"a":[{"vt":"F"}]}]})");
    ASSERT_EQ(built.views().size(), 3u);
    const auto& container = built.flexAd->containerView();

    auto box = std::dynamic_pointer_cast<RaVezPlainView>(built.views()[0]);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->frame(), CGRectMake(1, 2, 30, 40));
    expectColor(box->backgroundColor(), 1, 0, 0, 0.5);
    EXPECT_EQ(box->uiTag(), "box");
    EXPECT_TRUE(box->animation());
    EXPECT_EQ(box->containerView(), container);

    auto label = std::dynamic_pointer_cast<RaVezLabelView>(built.views()[1]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->frame(), CGRectZero);
    expectColor(label->backgroundColor(), 0, 0, 0, 0);
    EXPECT_FALSE(label->uiTag());
    EXPECT_FALSE(label->animation());
    EXPECT_EQ(label->containerView(), container);

    auto gradient = std::dynamic_pointer_cast<RaVezGradientView>(built.views()[2]);
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->frame(), CGRectZero);
    EXPECT_FALSE(gradient->animation()); // no item gives an animation
}

// --- Labels ---

TEST(RaVezFlexAdTest, BareLabelTakesEveryDefault) {
    Built built = build(R"({"v":[{"t":"l"}]})");
    auto label = std::dynamic_pointer_cast<RaVezLabelView>(built.views().at(0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "");
    // The default font is the system font, compared by name, at the system font size.
    EXPECT_EQ(label->font()->fontName(), UIFont::systemFontOfSize(14)->fontName());
    EXPECT_EQ(label->font()->pointSize(), UIFont::systemFontSize());
    // With no colour keys the text takes the ad's primary text colour.
    expectSameColor(label->textColor(), built.flexAd->primaryTextColor());
    EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
    EXPECT_EQ(label->minimumFontSize(), 8.0);
    EXPECT_EQ(label->numberOfLines(), 1);
    expectColor(label->backgroundColor(), 0, 0, 0, 0);
}

struct LabelCase {
    const char* json; // one label element
    std::string text;
    std::string fontName;
    CGFloat fontSize;
    bool adjusts;
    CGFloat minimumFontSize;
    int lines;
};

// In the second case "11" reads as 11, and an unknown font name falls back to the system font. In
// the third, non-string text gives "", [20] keeps 14, and "x" reads as 0 lines rather than the
// default 1. In the fourth, infinite sizes keep 14 and 8, while 1e12 lines clamp to 2147483647.
TEST(RaVezFlexAdTest, LabelKeysAndTheirFallbacks) {
    const std::string system = UIFont::systemFontOfSize(14)->fontName();
    const std::vector<LabelCase> cases = {
        {R"({"t":"l","x":"Hi","fs":20,"fn":"Helvetica-Bold","afstfw":false,"mfs":10,"nol":2})", "Hi",
         "Helvetica-Bold", 20, false, 10, 2},
        {R"({"t":"l","fn":"No Such Font","fs":"11"})", "", system, 11, true, 8, 1},
        {R"({"t":"l","x":5,"fn":3,"fs":[20],"afstfw":null,"mfs":{},"nol":"x"})", "", system, 14, true, 8, 0},
        {R"({"t":"l","fs":1e39,"mfs":1e39,"nol":1e12})", "", system, 14, true, 8, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Built built = build(std::string(R"({"v":[)") + c.json + "]}");
        auto label = std::dynamic_pointer_cast<RaVezLabelView>(built.views().at(0));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), c.text);
        EXPECT_EQ(label->font()->fontName(), c.fontName);
        EXPECT_EQ(label->font()->pointSize(), c.fontSize);
        EXPECT_EQ(label->adjustsFontSizeToFitWidth(), c.adjusts);
        EXPECT_EQ(label->minimumFontSize(), c.minimumFontSize);
        EXPECT_EQ(label->numberOfLines(), c.lines);
    }
}

// A readable "fco" colour wins. Otherwise "fc" of 1 picks the secondary colour, and any other
// value the primary one. The string "1" reads as 1, and "red" isn't a colour, so the last label
// falls back to "fc".
TEST(RaVezFlexAdTest, LabelTextColourPrefersFcoThenChoosesByFc) {
    Built built = build(R"({"v":[
        {"t":"l","fc":1},
        {"t":"l","fc":1,"fco":[1,0,0,1]},
        {"t":"l","fc":2},
        {"t":"l","fc":"1","fco":"red"}]})");
    ASSERT_EQ(built.views().size(), 4u);
    auto color = [&](std::size_t i) {
        return std::dynamic_pointer_cast<RaVezLabelView>(built.views()[i])->textColor();
    };
    expectSameColor(color(0), built.flexAd->secondaryTextColor());
    expectColor(color(1), 1, 0, 0, 1);
    expectSameColor(color(2), built.flexAd->primaryTextColor());
    expectSameColor(color(3), built.flexAd->secondaryTextColor());
}

// --- Gradients and class-wide colours ---

TEST(RaVezFlexAdTest, GradientReadsIaTwiceAndDefaultsToTheAdBackgroundColour) {
    // Without "ia" the initial alpha is 0.5 and the end point 0.4375. A readable "ia" sets both,
    // here to 0.25. An unreadable "bc" falls back to the ad background colour.
    Built built =
        build(R"({"v":[{"t":"bg"},{"t":"bg","ia":0.25,"bc":[0,1,0,1]},{"t":"bg","ia":"x","bc":7}]})");
    ASSERT_EQ(built.views().size(), 3u);
    auto gradient = [&](std::size_t i) {
        return std::dynamic_pointer_cast<RaVezGradientView>(built.views()[i]);
    };
    EXPECT_FLOAT_EQ(gradient(0)->initialAlpha(), 0.5f);
    EXPECT_FLOAT_EQ(gradient(0)->endPointY(), 0.4375f);
    expectSameColor(gradient(0)->baseGradientColor(), built.flexAd->adBackgroundColor());
    EXPECT_FLOAT_EQ(gradient(1)->initialAlpha(), 0.25f);
    EXPECT_FLOAT_EQ(gradient(1)->endPointY(), 0.25f);
    expectColor(gradient(1)->baseGradientColor(), 0, 1, 0, 1);
    // A string reads as its leading number, here none: 0.
    EXPECT_FLOAT_EQ(gradient(2)->initialAlpha(), 0.0f);
    expectSameColor(gradient(2)->baseGradientColor(), built.flexAd->adBackgroundColor());
}

// The first ad's colours may already have been fixed by an earlier test in this process, so only
// sameness between the two ads is checked. The publisher change after the first build, and the
// second publisher's green answers, are both ignored.
TEST(RaVezFlexAdTest, ClassWideColoursAreFixedByTheFirstAdThatAsks) {
    Built first = build(R"({"v":[{"t":"bg"},{"t":"l"},{"t":"l","fc":1}]})");
    first.publisher->answers.adBackgroundColor = UIColor::blueColor();
    const auto background = first.flexAd->adBackgroundColor();
    const auto primary = first.flexAd->primaryTextColor();
    const auto secondary = first.flexAd->secondaryTextColor();

    // Built alone, so the second publisher's answers are set before create asks for them.
    Built second;
    second.publisher->answers.adBackgroundColor = UIColor::greenColor();
    second.publisher->answers.primaryTextColor = UIColor::greenColor();
    second.publisher->answers.secondaryTextColor = UIColor::greenColor();
    second.flexAd = RaVezFlexAd::create(markupObject(R"({"v":[{"t":"bg"},{"t":"l"},{"t":"l","fc":1}]})"),
                                        second.delegate, second.publisher, adFrame);
    ASSERT_EQ(second.views().size(), 3u);
    expectSameColor(std::dynamic_pointer_cast<RaVezGradientView>(second.views()[0])->baseGradientColor(),
                    background);
    expectSameColor(std::dynamic_pointer_cast<RaVezLabelView>(second.views()[1])->textColor(), primary);
    expectSameColor(std::dynamic_pointer_cast<RaVezLabelView>(second.views()[2])->textColor(), secondary);
    expectSameColor(second.flexAd->adBackgroundColor(), background);
}

// --- Pages ---

TEST(RaVezFlexAdTest, PagesHoldTheirElementsPageByPage) {
    // "ip" of -1 gives page 0. The 7 counts as a page but holds nothing, and the "x" element is
    // skipped. That leaves three pages and two content views.
    Built built = build(R"({"v":[{"t":"p","f":[0,0,320,48],"ip":-1,"ut":"pager","p":[
        {"v":[{"t":"l","ut":"first"}]},
        7,
        {"v":[{"t":"P","f":[5,0,10,10]},{"t":"x"}]}]}]})");
    auto pages = std::dynamic_pointer_cast<RaVezPagingScrollView>(built.views().at(0));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->initialPage(), 0u);
    EXPECT_EQ(pages->uiTag(), "pager");
    EXPECT_EQ(pages->containerView(), built.flexAd->containerView());
    ASSERT_TRUE(pages->pageControl());
    EXPECT_EQ(pages->pageControl()->numberOfPages(), 3);

    // All pages' content shares one view, each offset by its page index times the page width.
    const auto& content = pages->touchForwardingView()->subviews();
    ASSERT_EQ(content.size(), 2u);
    auto label = std::dynamic_pointer_cast<RaVezLabelView>(content[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->uiTag(), "first");
    EXPECT_EQ(label->containerView(), built.flexAd->containerView());
    // Page 2 lies two page widths along.
    EXPECT_EQ(content[1]->frame(), CGRectMake(2 * 320 + 5, 0, 10, 10));
}

// --- Assets over HTTP ---

class RaVezFlexAdAssetTest : public ::testing::Test {
protected:
    // Serves the replies set by each test on local URLs.
    AdNetworkFixture network;
    std::shared_ptr<RecordingFlexAdDelegate> delegate = std::make_shared<RecordingFlexAdDelegate>();

    // Waits for the first report, then drains so a duplicate report would be caught.
    std::shared_ptr<RaVezFlexAd> load(const std::string& json) {
        auto flexAd = RaVezFlexAd::create(markupObject(json), delegate, network.publisher(), adFrame);
        EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return delegate->reports() > 0; }));
        AdNetworkFixture::drain(0.1); // a second report would come now
        return flexAd;
    }
};

// An asset whose body isn't an image, an entry without "u" and an entry that isn't an object don't
// fail the ad. Image elements using them are just skipped. Each URL is fetched once, and the two
// real images plus the label are built.
TEST_F(RaVezFlexAdAssetTest, ImagesAreBuiltOnlyOnceEveryAssetArrived) {
    network.setImage("/flex/logo.png", AdNetworkFixture::pngImage(8, 8));
    network.setImage("/flex/photo.png", AdNetworkFixture::pngImage(4, 4, 1, 0, 0));
    network.setReply("/flex/text.txt", {200, {{"Content-Type", "text/plain"}}, "not an image"});
    auto flexAd = load(R"({"$":{
            "logo":{"u":")" +
                       network.url("/flex/logo.png") + R"("},
            "photo":{"u":")" +
                       network.url("/flex/photo.png") + R"("},
            "text":{"u":")" +
                       network.url("/flex/text.txt") + R"("},
            "nourl":{"x":1}, "notobject":5},
        "v":[{"t":"i","$":"logo","f":[0,0,40,40],"b":true,"bw":2,"br":"x","bdc":[1,0,0,1]},
             {"t":"i","$":"photo","bw":2},
             {"t":"i","$":"text"},
             {"t":"i","$":"nourl"},
             {"t":"l"}]})");
    ASSERT_EQ(delegate->loaded.size(), 1u);
    EXPECT_TRUE(delegate->errors.empty());
    EXPECT_EQ(network.requestsTo("/flex/logo.png").size(), 1u);
    EXPECT_EQ(network.requestsTo("/flex/photo.png").size(), 1u);
    EXPECT_EQ(network.requestsTo("/flex/text.txt").size(), 1u);
    EXPECT_FALSE(flexAd->assets());
    EXPECT_FALSE(flexAd->downloads());

    const auto& views = flexAd->containerView()->subviews();
    ASSERT_EQ(views.size(), 3u);
    auto beveled = std::dynamic_pointer_cast<RaVezImageView>(views[0]);
    ASSERT_TRUE(beveled);
    ASSERT_TRUE(beveled->image());
    EXPECT_EQ(beveled->frame(), CGRectMake(0, 0, 40, 40));
    EXPECT_TRUE(beveled->beveled());
    EXPECT_FLOAT_EQ(beveled->bevelWidth(), 2.0f);
    // A bevel reads "bw", "br" and "bdc"; the meeting point and light colour keep their defaults.
    EXPECT_FLOAT_EQ(beveled->bevelRadius(), 0.0f); // "x" reads as 0
    EXPECT_FLOAT_EQ(beveled->bevelCornerMeetingPoint(), 0.5f);
    expectColor(beveled->bevelDarkColor(), 1, 0, 0, 1);
    expectColor(beveled->bevelLightColor(), 0.937, 0.937, 0.937, 1);

    auto flat = std::dynamic_pointer_cast<RaVezImageView>(views[1]);
    ASSERT_TRUE(flat);
    ASSERT_TRUE(flat->image());
    EXPECT_FALSE(flat->beveled());
    EXPECT_FLOAT_EQ(flat->bevelWidth(), 0.0f); // bevel keys are read only for a bevel
    EXPECT_EQ(views[2]->className(), "RaVezLabelView");
}

// The number 1 turns the bevel on like true, and with no other bevel keys every default shows.
TEST_F(RaVezFlexAdAssetTest, DefaultBevelOfABevelledImage) {
    network.setImage("/flex/logo.png", AdNetworkFixture::pngImage(8, 8));
    auto flexAd = load(R"({"$":{"logo":{"u":")" + network.url("/flex/logo.png") + R"("}},
        "v":[{"t":"i","$":"logo","b":1}]})");
    ASSERT_EQ(delegate->loaded.size(), 1u);
    auto image = std::dynamic_pointer_cast<RaVezImageView>(flexAd->containerView()->subviews().at(0));
    ASSERT_TRUE(image);
    EXPECT_FLOAT_EQ(image->bevelWidth(), 0.5f);
    EXPECT_FLOAT_EQ(image->bevelRadius(), 6.5f);
    EXPECT_FLOAT_EQ(image->bevelCornerMeetingPoint(), 0.5f);
    expectColor(image->bevelDarkColor(), 0.4, 0.4, 0.4, 1);
    expectColor(image->bevelLightColor(), 0.937, 0.937, 0.937, 1);
}

// One 404 among the assets fails the whole ad with the download domain's HTTP status code. Nothing
// is built even though the logo arrived, and only one report is made.
TEST_F(RaVezFlexAdAssetTest, OneFailedDownloadFailsTheAdOnce) {
    network.setImage("/flex/logo.png", AdNetworkFixture::pngImage(8, 8));
    network.setReply("/flex/missing.png", {404, {}, "gone"});
    auto flexAd = load(R"({"$":{
            "logo":{"u":")" +
                       network.url("/flex/logo.png") + R"("},
            "missing":{"u":")" +
                       network.url("/flex/missing.png") + R"("}},
        "v":[{"t":"i","$":"logo"},{"t":"l"}]})");
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_TRUE(delegate->loaded.empty());
    EXPECT_EQ(delegate->errors[0].domain(), kRaVezURLDownloadErrorDomain);
    EXPECT_EQ(delegate->errors[0].code(), RaVezURLDownload::ErrorHTTPStatus);
    EXPECT_EQ(delegate->lastFlexAd, flexAd);
    EXPECT_FALSE(flexAd->downloads());
    EXPECT_TRUE(flexAd->containerView()->subviews().empty());
}

// The empty URL fails during create, so the error comes before create returns and the logo
// download is never started.
TEST_F(RaVezFlexAdAssetTest, DownloadThatFailsWhileStartingEndsTheAdBeforeTheRest) {
    network.setImage("/flex/logo.png", AdNetworkFixture::pngImage(8, 8));
    // No URL text that makes a connection: the first download fails before its start returns.
    auto flexAd = RaVezFlexAd::create(markupObject(R"({"$":{
            "broken":{"u":""},
            "logo":{"u":")" + network.url("/flex/logo.png") +
                                                   R"("}}})"),
                                      delegate, network.publisher(), adFrame);
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].domain(), kRaVezURLDownloadErrorDomain);
    AdNetworkFixture::drain(0.2);
    EXPECT_EQ(delegate->reports(), 1u);
    EXPECT_TRUE(network.requestsTo("/flex/logo.png").empty());
}

TEST_F(RaVezFlexAdAssetTest, DestroyingTheFlexAdCancelsItsDownloads) {
    // The reply is held back 0.5 seconds, so the ad is destroyed while its download is still
    // pending.
    network.setReply("/flex/slow.png", {200, {}, "x", 0.5});
    auto flexAd = RaVezFlexAd::create(
        markupObject(R"({"$":{"slow":{"u":")" + network.url("/flex/slow.png") + R"("}}})"), delegate,
        network.publisher(), adFrame);
    ASSERT_TRUE(flexAd->downloads());
    EXPECT_EQ(flexAd->downloads()->size(), 1u);
    flexAd.reset();
    // Drains past the reply's delay; a download left running would report by then.
    AdNetworkFixture::drain(0.8);
    EXPECT_EQ(delegate->reports(), 0u);
}

} // namespace
