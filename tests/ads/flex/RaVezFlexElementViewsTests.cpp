/*
 * Runs the four flex element views (gradient, label, image and plain) through a table that builds
 * each kind the same way, then checks construction, the element-view interface, animation start,
 * touch recording, label font fitting and drawing. The fixture's clock, window, touch and render
 * helpers drive the views. Each loop pass attaches its views to the window and detaches them at
 * the end, so the next kind starts from an empty window. Drawing checks either read single
 * premultiplied pixels through pixelIs or compare a whole render with a stored reference image.
 * The bevel geometry test calls a static helper directly and needs no fixture.
 */
#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/flex/RaVezFlexAnimations.h"
#include "ads/flex/RaVezGradientView.h"
#include "ads/flex/RaVezImageView.h"
#include "ads/flex/RaVezLabelView.h"
#include "ads/flex/RaVezPlainView.h"
#include "platform/animation/CAAnimationGroup.h"
#include "platform/animation/CALayer.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/UITouch.h"
#include "tests/ads/flex/FlexMarkup.h"
#include "tests/ads/render/RenderTestSupport.h"
#include "tests/support/graphics/ImageComparison.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Double-precision pi, used for the expected bevel angles.
constexpr double pi = std::numbers::pi;

// Maps a reference name to its PNG, e.g. "gradient-classic" becomes
// "tests/ads/flex/reference/gradient-classic.png".
std::string referencePath(const std::string& name) {
    return "tests/ads/flex/reference/" + name + ".png";
}

// Base colour (0.2, 0.4, 0.8), initial alpha 0.5 and end point 0.4375. The table tests only rely
// on it being the gradient kind.
std::shared_ptr<UIView> makeGradient(CGRect frame) {
    return std::make_shared<RaVezGradientView>(frame, UIColor::colorWithRed(0.2, 0.4, 0.8, 1), 0.5f, 0.4375f);
}
// The label gets text so that it has something to lay out.
std::shared_ptr<UIView> makeLabel(CGRect frame) {
    auto label = std::make_shared<RaVezLabelView>(frame);
    label->setText("Tap for sounds");
    return label;
}
std::shared_ptr<UIView> makeImage(CGRect frame) {
    return std::make_shared<RaVezImageView>(frame);
}
std::shared_ptr<UIView> makePlain(CGRect frame) {
    return std::make_shared<RaVezPlainView>(frame);
}

// The reference dynamic_cast throws std::bad_cast if a view lacks the interface, so a wrong kind
// fails loudly instead of yielding null.
RaVezFlexAdViewProtocol& element(const std::shared_ptr<UIView>& view) {
    return dynamic_cast<RaVezFlexAdViewProtocol&>(*view);
}

// The four element kinds, made the same way for the tables below.
struct ElementKind {
    // Passed to SCOPED_TRACE so that a failure names the kind.
    const char* name;
    std::function<std::shared_ptr<UIView>(CGRect)> make;
    // Whether the kind answers respondsToSetContainerView and keeps a touch history. Only the
    // gradient is false, and the touch tests expect its history to stay absent.
    bool records;
};
// Every table-driven test loops over all entries, so a kind added here goes through each of them.
const std::array<ElementKind, 4> elementKinds{{
    {"gradient", makeGradient, false},
    {"label", makeLabel, true},
    {"image", makeImage, true},
    {"plain", makePlain, true},
}};

// Builds the shape a recording view reports: a dictionary whose only key, "touches", holds the
// record strings in order. The vector is taken by value so that each string can be moved in.
Value touchHistory(std::vector<std::string> records) {
    Array values;
    for (auto& record : records)
        values.push_back(Value::string(std::move(record)));
    return Value::dictionary(Dictionary{{"touches", Value::array(std::move(values))}});
}

// A superview that notes every touch call that reaches it.
class TouchWitness : public UIView {
public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override {
        note("began", touches);
    }
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override {
        note("moved", touches);
    }
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override {
        note("ended", touches);
    }
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override {
        note("cancelled", touches);
    }

    // Call names in arrival order. Each one arrives after the element view above it has seen the
    // touch.
    std::vector<std::string> calls;
    // One touch per call, taken with anyObject since each test touch is single. Used to check that
    // the same object is passed along.
    std::vector<std::shared_ptr<UITouch>> touches;

private:
    void note(const char* call, const UITouchSet& set) {
        calls.push_back(call);
        touches.push_back(set.anyObject());
    }
};

// A premultiplied pixel as 0xAARRGGBB, compared channel by channel.
::testing::AssertionResult pixelIs(const CGImageRef& image, std::size_t x, std::size_t y,
                                   std::uint32_t expected, int tolerance = 2) {
    // argbAt gives the pixel as 0xAARRGGBB, matching the expected value.
    const std::uint32_t actual = image->argbAt(x, y);
    // Steps through the four 8-bit channels, blue at shift 0 up to alpha at 24. For example,
    // 0xff9ab3e6 against 0xff99b3e6 differs by 1 in red and passes at tolerance 2.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = (actual >> shift) & 0xff, e = (expected >> shift) & 0xff;
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                 << actual << ", expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

// Supplies the window, clock, touch and renderView helpers used below.
class RaVezFlexElementViewsTest : public RenderTest {};

// ---- Construction and the element-view interface

TEST_F(RaVezFlexElementViewsTest, ConstructionAndContainerReference) {
    // A non-zero origin catches a view that resets its frame.
    const CGRect frame = CGRectMake(5, 6, 70, 30);
    for (const ElementKind& kind : elementKinds) {
        SCOPED_TRACE(kind.name);
        auto view = kind.make(frame);
        EXPECT_EQ(view->frame(), frame);
        EXPECT_TRUE(view->isUserInteractionEnabled()); // a label takes touches, unlike a plain label
        // True for label, image and plain; false for the gradient.
        EXPECT_EQ(element(view).respondsToSetContainerView(), kind.records);
        // Until they are set, every kind has no tag and no animation.
        EXPECT_FALSE(element(view).uiTag());
        EXPECT_FALSE(element(view).animation());
    }

    // The constructor arguments are expected back unchanged from the getters.
    auto gradient = std::make_shared<RaVezGradientView>(frame, UIColor::redColor(), 0.25f, 0.75f);
    EXPECT_TRUE(gradient->isOpaque());
    EXPECT_EQ(gradient->baseGradientColor(), UIColor::redColor());
    EXPECT_EQ(gradient->initialAlpha(), 0.25f);
    EXPECT_EQ(gradient->endPointY(), 0.75f);

    auto image = std::make_shared<RaVezImageView>(frame);
    // The image view's background is a colour with alpha 0, so pixels it does not draw stay
    // transparent.
    ASSERT_TRUE(image->backgroundColor());
    EXPECT_EQ(image->backgroundColor()->CGColor()->alpha(), 0);

    // The container is not owned: it goes when its owner lets go of it.
    auto container = std::make_shared<RaVezFlexAdContainerView>(CGRectMake(0, 0, 320, 48));
    auto plain = std::make_shared<RaVezPlainView>(frame);
    plain->setContainerView(container);
    EXPECT_EQ(plain->containerView(), container);
    container.reset();
    EXPECT_FALSE(plain->containerView());
}

TEST_F(RaVezFlexElementViewsTest, ViewDidAppearStartsTheAnimationFromThatMoment) {
    // One animation in the markup; the begin time comes from the group settings passed below.
    const Value items = markup(R"([{"t": "B", "kp": "opacity", "vt": "F", "d": 1}])");
    for (const ElementKind& kind : elementKinds) {
        SCOPED_TRACE(kind.name);
        auto view = kind.make(CGRectMake(0, 0, 40, 40));
        // Appearing with no animation set must add nothing to the layer.
        element(view).viewDidAppear();
        EXPECT_FALSE(view->layer()->hasAnimations()) << "no animation, none started";

        element(view).setAnimation(
            RaVezFlexAnimations::animationGroupFromArray(items, markup(R"({"bt": 0.5})")));
        time.advance(3); // the group's begin time counts from the appearance, not from its making
        element(view).viewDidAppear();
        // Reads the presentation opacity a given number of seconds after the appearance, on the
        // fixture clock.
        const auto opacityAfter = [&](double seconds) {
            return view->layer()->presentationPropertiesAtTime(time.now() + seconds).opacity;
        };
        // 0.25 s is before the 0.5 s begin time, so the model value 1 still shows.
        EXPECT_EQ(opacityAfter(0.25), 1);
        // Once the animation is running, the presentation value here is expected to be 0.5.
        EXPECT_NEAR(opacityAfter(1.0), 0.5, 1e-6);
        // By 1.6 s the animation is over and the layer shows 1 again.
        EXPECT_EQ(opacityAfter(1.6), 1);
        EXPECT_EQ(view->layer()->animationKeys().size(), 0u); // added with no key
    }
}

// ---- Touches

TEST_F(RaVezFlexElementViewsTest, RecordingViewsTimeTouchesByTheContainerClockAndTheContainerSeesThem) {
    for (const ElementKind& kind : elementKinds) {
        SCOPED_TRACE(kind.name);
        // The container sits 100 points down the window, so window and container y differ.
        auto container = std::make_shared<RaVezFlexAdContainerView>(CGRectMake(0, 100, 320, 48));
        // The touchable area covers the whole container, so every touch in it is stored.
        container->setTouchableArea(CGRectMake(0, 0, 320, 48));
        window->addSubview(container);
        auto view = kind.make(CGRectMake(10, 5, 100, 30));
        element(view).setUiTag("headline");
        // Only kinds that answer yes get the container; the gradient sits in it without one.
        if (element(view).respondsToSetContainerView())
            element(view).setContainerView(container);
        container->addSubview(view);
        // The first render time is the zero of the container clock, so the touches below are timed
        // 1.5 s and 1.75 s.
        container->setFirstRenderTime(time.now());

        time.advance(1.5);
        // Window point (57.3, 123.6) is (57.3, 23.6) in the container and (47.3, 18.6) in the view
        // at (10, 5). The expected records write these as 57,24 and 47,19, with began as 0 and
        // ended as 1.
        touch(UITouchPhaseBegan, CGPointMake(57.3, 123.6));
        time.advance(0.25);
        touch(UITouchPhaseEnded, CGPointMake(57.3, 123.6));

        // Located in the element view; the container records the same touch in its own place.
        if (kind.records)
            EXPECT_EQ(element(view).userInteractionHistory(),
                      touchHistory({"0,47,19,1.500000", "1,47,19,1.750000"}));
        else
            EXPECT_TRUE(element(view).userInteractionHistory().isAbsent());
        // The container stores the touch for every kind, the gradient included.
        EXPECT_EQ(container->storedTouches(),
                  (std::vector<std::string>{"0,57,24,1.500000", "1,57,24,1.750000"}));
        container->removeFromSuperview();
    }
}

TEST_F(RaVezFlexElementViewsTest, TouchesGoOnToTheNextResponderAndOnlyBeginAndEndAreRecorded) {
    for (const ElementKind& kind : elementKinds) {
        SCOPED_TRACE(kind.name);
        // The witness is the element view's superview and so its next responder.
        auto witness = std::make_shared<TouchWitness>(CGRectMake(0, 0, 320, 100));
        window->addSubview(witness);
        auto view = kind.make(CGRectMake(20, 20, 60, 40));
        witness->addSubview(view);

        // (30, 30) in the window is (10, 10) in the view at (20, 20).
        touch(UITouchPhaseBegan, CGPointMake(30, 30));
        // Moved reaches the witness but is not recorded.
        touch(UITouchPhaseMoved, CGPointMake(32.5, 31));
        // The ended point (32.5, 31) is (12.5, 11) in the view; the expected record writes it as
        // 12,11.
        touch(UITouchPhaseEnded, CGPointMake(32.5, 31));
        // A second touch that is cancelled: only its begin, at (20, 20), is recorded.
        touch(UITouchPhaseBegan, CGPointMake(40, 40));
        touch(UITouchPhaseCancelled, CGPointMake(40, 40));

        // Every phase is expected to reach the witness in order for all four kinds.
        EXPECT_EQ(witness->calls,
                  (std::vector<std::string>{"began", "moved", "ended", "began", "cancelled"}));
        ASSERT_EQ(witness->touches.size(), 5u);
        EXPECT_TRUE(witness->touches[0]);
        EXPECT_EQ(witness->touches[0], witness->touches[2]); // the same touch object is handed on
        // Without a container the records are timed 0.
        if (kind.records)
            EXPECT_EQ(element(view).userInteractionHistory(),
                      touchHistory({"0,10,10,0.000000", "1,12,11,0.000000", "0,20,20,0.000000"}));
        else
            EXPECT_TRUE(element(view).userInteractionHistory().isAbsent());
        witness->removeFromSuperview();
    }
}

TEST_F(RaVezFlexElementViewsTest, HistoriesAreAbsentUntilTheFirstTouchAndKeptForTheLifeOfTheView) {
    for (const ElementKind& kind : elementKinds) {
        SCOPED_TRACE(kind.name);
        // At the window origin, so the taps at (4, 4) land in the view.
        auto view = kind.make(CGRectMake(0, 0, 320, 48));
        element(view).setUiTag("tagged");
        // Before any touch, even with a tag set, the history is absent rather than an empty list.
        EXPECT_TRUE(element(view).userInteractionHistory().isAbsent());
        window->addSubview(view);
        // Two taps give two began and two ended records.
        for (int tap = 0; tap < 2; ++tap) {
            touch(UITouchPhaseBegan, CGPointMake(4, 4));
            touch(UITouchPhaseEnded, CGPointMake(4, 4));
        }
        const Value history = element(view).userInteractionHistory();
        if (kind.records) {
            const Dictionary* entries = history.asDictionary();
            ASSERT_TRUE(entries);
            EXPECT_EQ(entries->keys(), std::vector<std::string>{"touches"});
            ASSERT_TRUE((*entries)["touches"].asArray());
            // Four entries, one for each begin and end across both taps, so the records persist
            // from one tap to the next.
            EXPECT_EQ((*entries)["touches"].asArray()->size(), 4u);
        } else {
            EXPECT_TRUE(history.isAbsent());
        }
        view->removeFromSuperview();
    }
}

// ---- Labels

TEST_F(RaVezFlexElementViewsTest, LabelLayout) {
    // As the assembly sets a label up by default: the system font at its standard size, one line,
    // shrinking to fit down to 8 points.
    struct Case {
        const char* name;
        const char* text;
        int lines;
        bool shrinks;
        CGFloat minimumSize;
        // Bounds for the point size fontForWidth picks at width 120. Equal bounds mean the size
        // must stay exactly there.
        CGFloat smallestExpected, largestExpected;
    };
    // The system size is the starting size for every case.
    const CGFloat standard = UIFont::systemFontSize();
    // "shrinks to fit the width" expects a size in [8, standard - 0.5]: at least half a point
    // below standard, but not under the minimum.
    const Case cases[] = {
        {"fits", "Boom", 1, true, 8, standard, standard},
        {"shrinks to fit the width", "Tap for the loudest sounds", 1, true, 8, 8, standard - 0.5},
        {"stops at the minimum", "Tap here for the loudest and silliest sounds of the whole year", 1, true, 8,
         8, 8},
        {"does not shrink when told not to", "Tap for the loudest sounds", 1, false, 8, standard, standard},
        {"only one-line labels shrink", "Tap for the loudest sounds", 2, true, 8, standard, standard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = std::make_shared<RaVezLabelView>(CGRectMake(0, 0, 120, 40));
        label->setText(c.text);
        label->setFont(UIFont::systemFontOfSize(standard));
        label->setNumberOfLines(c.lines);
        label->setAdjustsFontSizeToFitWidth(c.shrinks);
        label->setMinimumFontSize(c.minimumSize);
        // The font the label would draw with across the full 120-point width.
        const CGFloat drawn = label->fontForWidth(120)->pointSize();
        EXPECT_GE(drawn, c.smallestExpected);
        EXPECT_LE(drawn, c.largestExpected);
        // The text rect must fit the width, and each line at most one line height rounded up to
        // whole points.
        const CGRect text = label->textRectForBounds(label->bounds(), c.lines);
        EXPECT_LE(text.size.width, 120);
        // Text heights are whole points.
        EXPECT_LE(text.size.height, c.lines * std::ceil(label->fontForWidth(120)->lineHeight()));
    }
    // A two-line label with default font settings.
    auto wrapped = std::make_shared<RaVezLabelView>(CGRectMake(0, 0, 120, 40));
    wrapped->setText("Tap for the loudest sounds");
    wrapped->setNumberOfLines(2);
    // With two lines allowed, the long text wraps, so its rect is taller than one line.
    EXPECT_GT(wrapped->textRectForBounds(wrapped->bounds(), 2).size.height, wrapped->font()->lineHeight());
}

// ---- Drawing

TEST_F(RaVezFlexElementViewsTest, GradientFadesFromTheInitialAlphaOverWhiteToTheBaseColourAtTheEndPoint) {
    // The base colour in 8-bit channels, 0x3366cc.
    const auto base = UIColor::colorWithRed(0.2, 0.4, 0.8, 1); // 51, 102, 204
    struct Case {
        const char* name;
        float initialAlpha, endPointY;
        // Expected top-row pixel. Classic shine puts the base colour at alpha 0.5 over white: red
        // 0.5·51 + 0.5·255 = 153 (0x99), green 178.5 (0xb3), blue 229.5 (0xe6). A transparent top
        // still has alpha of about 0.5/64 half a pixel down, so it is nearly white, 0xfdfdfe.
        std::uint32_t top;
    };
    // The top row is sampled half a pixel into the 64-point fade.
    const Case cases[] = {
        {"classic shine", 0.5f, 1.0f, 0xff99b3e6},
        {"transparent top", 0.0f, 1.0f, 0xfffdfdfe},
        {"opaque top", 1.0f, 1.0f, 0xff3366cc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 8 by 64 rendered at scale 1, so each pixel row is one point.
        RaVezGradientView gradient(CGRectMake(0, 0, 8, 64), base, c.initialAlpha, c.endPointY);
        const CGImageRef image = renderView(gradient, 1.0);
        ASSERT_TRUE(image);
        EXPECT_TRUE(pixelIs(image, 4, 0, c.top, 3));
        // With the end point at the bottom, the last row is the base colour in every case.
        EXPECT_TRUE(pixelIs(image, 4, 63, 0xff3366cc, 3));
    }

    // The fade ends 17 points down; below it everything is the base colour.
    RaVezGradientView shallow(CGRectMake(0, 0, 8, 64), base, 0.0f, 17.0f / 64);
    // The fade ends at 17/64 of 64 points, i.e. 17 points.
    const CGImageRef image = renderView(shallow, 1.0);
    // The centre of row 8 is 8.5 of 17 points down, and alpha 0.5 gives the same pixel as classic
    // shine.
    EXPECT_TRUE(pixelIs(image, 4, 8, 0xff99b3e6, 3)); // half-way down the fade: alpha 0.5
    // From row 17 downward the match must be exact, with tolerance 0.
    for (std::size_t y : {17u, 18u, 40u, 63u})
        EXPECT_TRUE(pixelIs(image, 4, y, 0xff3366cc, 0)) << y;
}

TEST_F(RaVezFlexElementViewsTest, GradientReferences) {
    // Each on its own: a gradient fills everything below its end point that it is allowed to,
    // which on screen is its own layer.
    struct Case {
        const char* reference;
        std::shared_ptr<UIColor> base;
        float initialAlpha, endPointY;
    };
    const Case cases[] = {
        {"gradient-classic", UIColor::colorWithRed(0.443, 0.514, 0.631, 1), 0.5f, 0.4375f},
        {"gradient-deep", UIColor::colorWithRed(0.8, 0.2, 0.1, 1), 0.1f, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        RaVezGradientView gradient(CGRectMake(0, 0, 100, 48), c.base, c.initialAlpha, c.endPointY);
        // Default render scale, to match the stored reference images.
        const CGImageRef image = renderView(gradient);
        ASSERT_TRUE(image);
        EXPECT_TRUE(matchesReferenceImage(*image, referencePath(c.reference)));
    }
}

// Pure geometry from bounds, band width, radius and meeting point; nothing is drawn.
TEST(RaVezImageViewBevel, Geometry) {
    struct Case {
        const char* name;
        CGRect bounds;
        CGFloat width, radius, meetingPoint;
        CGRect inner;
        CGFloat innerRadius;
        std::array<CGFloat, 4> stroke; // left, top, right, bottom
        // Angles at which the dark part of the stroke gives way to light and back.
        CGFloat darkToLight, lightToDark;
    };
    // From the rows: inner is the bounds inset by the band, so (0,0,60,60) with 2 gives
    // (2,2,56,56). The inner radius is radius plus band, 6 + 2 = 8. The stroke runs on the band
    // centre, half a band in: 1 and 59. The angles follow 3π/2 + m·π/2 and π/2 + m·π/2 for meeting
    // point m, so m = 0.5 gives 7π/4 and 3π/4. Meeting points beyond [0, 1] are expected to act as
    // 0 or 1.
    const Case cases[] = {
        {"60 x 60, band 2, radius 6",
         CGRectMake(0, 0, 60, 60),
         2,
         6,
         0.5,
         CGRectMake(2, 2, 56, 56),
         8,
         {1, 1, 59, 59},
         7 * pi / 4,
         3 * pi / 4},
        {"meeting at 0: top-right light, bottom-left dark",
         CGRectMake(0, 0, 60, 60),
         2,
         6,
         0,
         CGRectMake(2, 2, 56, 56),
         8,
         {1, 1, 59, 59},
         3 * pi / 2,
         pi / 2},
        {"meeting at 1: the reverse",
         CGRectMake(0, 0, 60, 60),
         2,
         6,
         1,
         CGRectMake(2, 2, 56, 56),
         8,
         {1, 1, 59, 59},
         2 * pi,
         pi},
        {"the assembly's defaults on moved bounds",
         CGRectMake(10, 5, 40, 30),
         0.5,
         6.5,
         0.5,
         CGRectMake(10.5, 5.5, 39, 29),
         7,
         {10.25, 5.25, 49.75, 34.75},
         7 * pi / 4,
         3 * pi / 4},
        {"beyond 1 counts as 1",
         CGRectMake(0, 0, 60, 60),
         2,
         6,
         7,
         CGRectMake(2, 2, 56, 56),
         8,
         {1, 1, 59, 59},
         2 * pi,
         pi},
        {"below 0 counts as 0",
         CGRectMake(0, 0, 60, 60),
         2,
         6,
         -3,
         CGRectMake(2, 2, 56, 56),
         8,
         {1, 1, 59, 59},
         3 * pi / 2,
         pi / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bounds origin carries through: (10, 5, 40, 30) with band 0.5 gives a right stroke at
        // 10 + 40 − 0.25 = 49.75.
        const auto g = RaVezImageView::bevelGeometry(c.bounds, c.width, c.radius, c.meetingPoint);
        EXPECT_EQ(g.inner, c.inner);
        EXPECT_EQ(g.innerCornerRadius, c.innerRadius);
        EXPECT_EQ((std::array<CGFloat, 4>{g.strokeLeft, g.strokeTop, g.strokeRight, g.strokeBottom}),
                  c.stroke);
        // The stroke corner radius is expected to equal the given radius unchanged.
        EXPECT_EQ(g.strokeCornerRadius, c.radius);
        // EXPECT_DOUBLE_EQ allows the few-ulp error of computing multiples of π.
        EXPECT_DOUBLE_EQ(g.darkToLightAngle, c.darkToLight);
        EXPECT_DOUBLE_EQ(g.lightToDarkAngle, c.lightToDark);
    }
}

// Channel values differ so that dark and light band pixels cannot be confused.
constexpr std::uint32_t darkPixel = 0xff000099;  // 0, 0, 0.6
constexpr std::uint32_t lightPixel = 0xffff9900; // 1, 0.6, 0

// A 2-point band with radius 6, as in the first geometry rows. A null picture gives a view that
// draws only the frame.
std::shared_ptr<RaVezImageView> bevelledImageView(CGRect frame, float meetingPoint,
                                                  std::shared_ptr<UIImage> picture) {
    auto view = std::make_shared<RaVezImageView>(frame);
    view->setImage(std::move(picture));
    view->setBeveled(true);
    view->setBevelWidth(2);
    view->setBevelRadius(6);
    view->setBevelCornerMeetingPoint(meetingPoint);
    view->setBevelDarkColor(UIColor::colorWithRed(0, 0, 0.6, 1));
    view->setBevelLightColor(UIColor::colorWithRed(1, 0.6, 0, 1));
    return view;
}

TEST_F(RaVezFlexElementViewsTest, BevelledImageSidesAndCornerMeetingPoints) {
    // Pixels wholly inside the 2-point band, either side of the meeting points at 7/4 and 3/4 pi.
    struct Case {
        float meetingPoint;
        std::uint32_t topRightUpper, topRightLower, bottomLeftUpper, bottomLeftLower;
    };
    // Two pixels sit in each corner: (55, 1) on the top side of the meeting angle and (58, 4) on
    // the right side. At 0.5 they split dark and light; at 0 both are light and at 1 both are
    // dark.
    const Case cases[] = {
        {0.0f, lightPixel, lightPixel, darkPixel, darkPixel},
        {0.5f, darkPixel, lightPixel, darkPixel, lightPixel},
        {1.0f, darkPixel, darkPixel, lightPixel, lightPixel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meetingPoint);
        auto view =
            bevelledImageView(CGRectMake(0, 0, 60, 60), c.meetingPoint, quadrantImage(CGSizeMake(20, 20)));
        // Scale 1, so pixel coordinates equal points.
        const CGImageRef image = renderView(*view, 1.0);
        ASSERT_TRUE(image);
        // The sides are the same in every case: top and left dark, right and bottom light. Only
        // the corners move with the meeting point.
        EXPECT_TRUE(pixelIs(image, 30, 0, darkPixel));   // top
        EXPECT_TRUE(pixelIs(image, 0, 30, darkPixel));   // left
        EXPECT_TRUE(pixelIs(image, 59, 30, lightPixel)); // right
        EXPECT_TRUE(pixelIs(image, 30, 59, lightPixel)); // bottom
        EXPECT_TRUE(pixelIs(image, 55, 1, c.topRightUpper));
        EXPECT_TRUE(pixelIs(image, 58, 4, c.topRightLower));
        EXPECT_TRUE(pixelIs(image, 1, 55, c.bottomLeftUpper));
        EXPECT_TRUE(pixelIs(image, 4, 58, c.bottomLeftLower));
        EXPECT_EQ(image->argbAt(0, 0), 0u); // outside the rounded corner
        // The picture fills the inner rectangle upright: red, green / blue, yellow.
        EXPECT_TRUE(pixelIs(image, 10, 10, 0xffe61a1a));
        // Points 10 and 49 lie well inside the inner rect (2 to 58), one in each quadrant of the
        // picture.
        EXPECT_TRUE(pixelIs(image, 49, 10, 0xff1ab333));
        EXPECT_TRUE(pixelIs(image, 10, 49, 0xff1a33e6));
        EXPECT_TRUE(pixelIs(image, 49, 49, 0xfff2d91a));
    }
}

TEST_F(RaVezFlexElementViewsTest, ImageWithoutBevelIsStretchedUprightAndNoImageDrawsOnlyTheFrame) {
    auto plain = std::make_shared<RaVezImageView>(CGRectMake(0, 0, 40, 30));
    // A 10 by 10 picture stretched into 40 by 30, so each corner pixel shows that corner's
    // quadrant colour.
    plain->setImage(quadrantImage(CGSizeMake(10, 10)));
    CGImageRef image = renderView(*plain, 1.0);
    ASSERT_TRUE(image);
    EXPECT_TRUE(pixelIs(image, 0, 0, 0xffe61a1a));
    EXPECT_TRUE(pixelIs(image, 39, 0, 0xff1ab333));
    EXPECT_TRUE(pixelIs(image, 0, 29, 0xff1a33e6));
    EXPECT_TRUE(pixelIs(image, 39, 29, 0xfff2d91a));

    // A bevel without a picture still draws its band.
    auto frameOnly = bevelledImageView(CGRectMake(0, 0, 60, 60), 0.5f, nullptr);
    image = renderView(*frameOnly, 1.0);
    ASSERT_TRUE(image);
    EXPECT_TRUE(pixelIs(image, 0, 30, darkPixel));
    // With no picture, the centre shows only the transparent background.
    EXPECT_EQ(image->argbAt(30, 30), 0u);

    // Clearing the picture leaves nothing drawn over the transparent background.
    plain->setImage(nullptr);
    image = renderView(*plain, 1.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->argbAt(20, 15), 0u);
}

TEST_F(RaVezFlexElementViewsTest, BevelledImageReferences) {
    // 236 wide: three 60-point views at x = 0, 64 and 128, then the 44-point classic at 192,
    // ending at 192 + 44 = 236.
    auto panel = std::make_shared<UIView>(CGRectMake(0, 0, 236, 60));
    const float meetingPoints[] = {0.0f, 0.5f, 1.0f};
    // One view per meeting point: 0, 0.5 and 1.
    for (int i = 0; i < 3; ++i)
        panel->addSubview(bevelledImageView(CGRectMake(i * 64.0, 0, 60, 60), meetingPoints[i],
                                            quadrantImage(CGSizeMake(29, 29))));
    // The assembly's default bevel: half-point band, radius 6.5, greys of 0.4 and 0.937.
    auto classic = std::make_shared<RaVezImageView>(CGRectMake(192, 8, 44, 44));
    classic->setImage(quadrantImage(CGSizeMake(29, 29)));
    classic->setBeveled(true);
    classic->setBevelWidth(0.5);
    classic->setBevelRadius(6.5);
    classic->setBevelCornerMeetingPoint(0.5);
    classic->setBevelDarkColor(UIColor::colorWithWhite(0.4, 1));
    classic->setBevelLightColor(UIColor::colorWithWhite(0.937, 1));
    panel->addSubview(classic);
    // Default scale, to match the stored reference image.
    const CGImageRef image = renderView(*panel);
    ASSERT_TRUE(image);
    EXPECT_TRUE(matchesReferenceImage(*image, referencePath("bevelled-images")));
}

} // namespace
