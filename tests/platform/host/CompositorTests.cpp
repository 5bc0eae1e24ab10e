#include "HostTestSupport.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/graphics/ImageComparison.h"

#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CATransform3D.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/CairoCompositor.h"
#include "platform/host/LayerBackingStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

std::string reference(const std::string& name) {
    return "tests/platform/host/reference/" + name + ".png";
}

CGImageRef frameOf(const std::vector<std::shared_ptr<CALayer>>& roots, double scale = 1, double time = 0) {
    CairoCompositor compositor(scale);
    compositor.render(roots, time);
    return compositor.snapshot();
}

} // namespace

TEST(CairoCompositor, DrawsBackgroundsSublayersAndZOrder) {
    auto screen = screenLayer();
    auto red = solidLayer(CGRectMake(20, 40, 160, 120), rgba(1, 0, 0));
    auto green = solidLayer(CGRectMake(100, 100, 160, 120), rgba(0, 1, 0));
    auto blue = solidLayer(CGRectMake(60, 260, 200, 160), rgba(0, 0, 1));
    // Below green by order, above it by zPosition.
    red->setZPosition(1);
    // A bounds origin shifts what the sublayers of a layer are drawn against.
    blue->setBounds(CGRectMake(50, 50, 200, 160));
    auto inner = solidLayer(CGRectMake(50, 50, 40, 40), rgba(1, 1, 0));
    blue->addSublayer(inner);
    screen->addSublayer(red);
    screen->addSublayer(green);
    screen->addSublayer(blue);
    // A second window over the first: half-transparent black across the bottom.
    auto bar = solidLayer(CGRectMake(0, 440, 320, 40), rgba(0, 0, 0, 0.5));

    CGImageRef frame = frameOf({screen, bar});
    EXPECT_TRUE(matchesReferenceImage(*frame, reference("backgrounds")));
    EXPECT_TRUE(near(pixelAt(frame, 150, 130), opaque(255, 0, 0))) << "zPosition puts red over green";
    EXPECT_TRUE(near(pixelAt(frame, 65, 265), opaque(255, 255, 0))) << "inner sits at the bounds origin";
    EXPECT_TRUE(near(pixelAt(frame, 10, 460), opaque(128, 128, 128)));
    EXPECT_TRUE(near(pixelAt(frame, 5, 5), opaque(255, 255, 255)));
}

TEST(CairoCompositor, DrawsContentsAndBackingImages) {
    auto screen = screenLayer(rgba(0.9, 0.9, 0.9));
    // A CGImage stretched over its layer, and a UIImage holding one.
    auto stretched = solidLayer(CGRectMake(20, 20, 128, 64), rgba(0, 0, 0));
    stretched->setContents(checkerImage());
    auto wrapped = solidLayer(CGRectMake(170, 20, 64, 64), nullptr);
    wrapped->setContents(UIImage::imageWithCGImage(checkerImage()));
    // Drawn by its delegate into a backing image at the frame's scale.
    auto drawer = std::make_shared<CircleDrawer>();
    auto drawn = solidLayer(CGRectMake(60, 140, 200, 200), rgba(0.2, 0.4, 0.9));
    drawn->setDelegate(drawer);
    screen->addSublayer(stretched);
    screen->addSublayer(wrapped);
    screen->addSublayer(drawn);

    CGImageRef frame = frameOf({screen}, 2);
    EXPECT_TRUE(matchesReferenceImage(*frame, reference("contents")));
    EXPECT_EQ(drawer->draws, 1);
    // The corner outside the circle shows the background colour under the drawing.
    EXPECT_TRUE(near(pixelAt(frame, 2 * 62, 2 * 142), opaque(51, 102, 230)));
    EXPECT_TRUE(near(pixelAt(frame, 2 * 160, 2 * 240), opaque(230, 26, 26)));
}

TEST(CairoCompositor, TranslucentLayerWithSublayersIsOneGroup) {
    auto screen = screenLayer();
    auto group = solidLayer(CGRectMake(40, 40, 240, 240), nullptr);
    group->setOpacity(0.5f);
    group->addSublayer(solidLayer(CGRectMake(0, 0, 160, 160), rgba(1, 0, 0)));
    group->addSublayer(solidLayer(CGRectMake(80, 80, 160, 160), rgba(0, 0, 1)));
    // The same pair, each half-transparent on its own, for comparison.
    auto loose = solidLayer(CGRectMake(40, 300, 240, 160), nullptr);
    auto looseRed = solidLayer(CGRectMake(0, 0, 120, 100), rgba(1, 0, 0));
    auto looseBlue = solidLayer(CGRectMake(60, 50, 120, 100), rgba(0, 0, 1));
    looseRed->setOpacity(0.5f);
    looseBlue->setOpacity(0.5f);
    loose->addSublayer(looseRed);
    loose->addSublayer(looseBlue);
    screen->addSublayer(group);
    screen->addSublayer(loose);

    CGImageRef frame = frameOf({screen});
    EXPECT_TRUE(matchesReferenceImage(*frame, reference("opacity-group")));
    // Where the two overlap, the group shows blue over white only: the red does not show through.
    EXPECT_TRUE(near(pixelAt(frame, 160, 160), opaque(128, 128, 255)));
    EXPECT_TRUE(near(pixelAt(frame, 140, 380), opaque(128, 64, 191), 3)) << "separate layers mix";
}

TEST(CairoCompositor, GroupsReachEverySublayer) {
    // An empty container, faded, whose sublayers lie far outside its bounds, one of them turned
    // and holding a sublayer of its own further out.
    auto screen = screenLayer();
    auto container = solidLayer(CGRectMake(0, 0, 0, 0), nullptr);
    container->setOpacity(0.5f);
    auto close = solidLayer(CGRectMake(200, 400, 40, 40), rgba(0, 0, 0));
    auto turned = solidLayer(CGRectMake(40, 200, 40, 40), rgba(0, 0, 0));
    turned->setTransform(CATransform3DMakeRotation(pi / 4, 0, 0, 1));
    turned->addSublayer(solidLayer(CGRectMake(100, 0, 20, 20), rgba(0, 0, 0)));
    container->addSublayer(close);
    container->addSublayer(turned);
    screen->addSublayer(container);

    CGImageRef frame = frameOf({screen}, 2);
    EXPECT_TRUE(near(pixelAt(frame, 2 * 230, 2 * 430), opaque(128, 128, 128)));
    EXPECT_TRUE(near(pixelAt(frame, 2 * 60, 2 * 220), opaque(128, 128, 128)));
    // The grandchild's centre: 110 points right of the turned layer's corner, turned by 45 degrees.
    double cx = 60 + (110 - 20) * std::cos(pi / 4) - (10 - 20) * std::sin(pi / 4);
    double cy = 220 + (110 - 20) * std::sin(pi / 4) + (10 - 20) * std::cos(pi / 4);
    EXPECT_TRUE(near(pixelAt(frame, 2 * cx, 2 * cy), opaque(128, 128, 128)));
}

TEST(CairoCompositor, MasksToBoundsClipsSublayersToTheRoundedBounds) {
    auto screen = screenLayer();
    auto clipping = solidLayer(CGRectMake(40, 40, 240, 160), rgba(0.8, 0.8, 0.8));
    clipping->setMasksToBounds(true);
    clipping->setCornerRadius(30);
    clipping->addSublayer(solidLayer(CGRectMake(-40, 80, 360, 120), rgba(0, 0.6, 0)));
    auto open = solidLayer(CGRectMake(40, 260, 240, 160), rgba(0.8, 0.8, 0.8));
    open->setCornerRadius(30);
    open->addSublayer(solidLayer(CGRectMake(-40, 80, 360, 120), rgba(0, 0.6, 0)));
    screen->addSublayer(clipping);
    screen->addSublayer(open);

    CGImageRef frame = frameOf({screen});
    EXPECT_TRUE(matchesReferenceImage(*frame, reference("masks-to-bounds")));
    EXPECT_TRUE(near(pixelAt(frame, 20, 150), opaque(255, 255, 255))) << "cut off outside the bounds";
    EXPECT_TRUE(near(pixelAt(frame, 43, 197), opaque(255, 255, 255))) << "cut off at the rounded corner";
    EXPECT_TRUE(near(pixelAt(frame, 20, 370), opaque(0, 153, 0))) << "drawn outside without masking";
    EXPECT_TRUE(near(pixelAt(frame, 43, 263), opaque(255, 255, 255))) << "background rounded";
}

TEST(CairoCompositor, TransformsActAboutTheAnchorPoint) {
    auto screen = screenLayer();
    auto turned = solidLayer(CGRectMake(60, 60, 200, 100), rgba(0.9, 0.5, 0.1));
    turned->setTransform(CATransform3DMakeRotation(pi / 6, 0, 0, 1));
    turned->addSublayer(solidLayer(CGRectMake(0, 0, 40, 40), rgba(0.1, 0.1, 0.5)));
    // Rotated about its top-left corner instead of its centre.
    auto corner = solidLayer(CGRectMake(0, 0, 120, 60), rgba(0.2, 0.7, 0.3));
    corner->setAnchorPoint({0, 0});
    corner->setPosition({100, 220});
    corner->setTransform(CATransform3DMakeRotation(pi / 4, 0, 0, 1));
    // Half-way through a flip about the y axis, in perspective: the near edge stands taller.
    auto flipped = solidLayer(CGRectMake(60, 340, 200, 120), rgba(0.3, 0.3, 0.9));
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0 / 500;
    flipped->setTransform(CATransform3DConcat(CATransform3DMakeRotation(pi / 3, 0, 1, 0), perspective));
    flipped->addSublayer(solidLayer(CGRectMake(0, 0, 100, 120), rgba(0.9, 0.9, 0.2)));
    screen->addSublayer(turned);
    screen->addSublayer(corner);
    screen->addSublayer(flipped);

    CGImageRef frame = frameOf({screen});
    EXPECT_TRUE(matchesReferenceImage(*frame, reference("transforms")));
    EXPECT_TRUE(near(pixelAt(frame, 160, 110), opaque(230, 128, 26))) << "the centre stays";
    EXPECT_TRUE(near(pixelAt(frame, 102, 224), opaque(51, 179, 77))) << "turned about the corner";
    EXPECT_TRUE(near(pixelAt(frame, 90, 215), opaque(255, 255, 255)));
    // Cosine of 60 degrees: the flipped layer spans about half its width.
    EXPECT_TRUE(near(pixelAt(frame, 70, 400), opaque(255, 255, 255)));
    EXPECT_TRUE(near(pixelAt(frame, 250, 400), opaque(255, 255, 255)));
}

TEST(CairoCompositor, PerspectiveMakesTheNearEdgeTaller) {
    auto screen = screenLayer();
    auto flipped = solidLayer(CGRectMake(60, 180, 200, 120), rgba(0, 0, 0));
    CATransform3D perspective = CATransform3DIdentity;
    perspective.m34 = -1.0 / 400;
    flipped->setTransform(CATransform3DConcat(CATransform3DMakeRotation(pi / 4, 0, 1, 0), perspective));
    screen->addSublayer(flipped);
    CGImageRef frame = frameOf({screen});

    auto columnHeight = [&](int x) {
        int height = 0;
        for (int y = 0; y < 480; ++y)
            height += (pixelAt(frame, x, y) & 0xFF) < 128 ? 1 : 0;
        return height;
    };
    int left = 0, right = 0;
    for (int x = 0; x < 320; ++x)
        if (columnHeight(x) > 0) {
            right = x;
            if (left == 0)
                left = x;
        }
    ASSERT_GT(right, left);
    // Rotating about y by a positive angle brings the left edge forward.
    EXPECT_GT(columnHeight(left + 2), 125);
    EXPECT_LT(columnHeight(right - 2), 115);
    EXPECT_NEAR(right - left, 200 * std::cos(pi / 4), 12);
}

TEST(CairoCompositor, ShowsRunningAnimationsAtTheClocksTime) {
    VirtualTime time;
    auto screen = screenLayer();
    auto moving = solidLayer(CGRectMake(20, 40, 80, 80), rgba(0.8, 0.1, 0.1));
    auto fading = solidLayer(CGRectMake(180, 240, 100, 100), rgba(0.1, 0.1, 0.8));
    screen->addSublayer(moving);
    screen->addSublayer(fading);
    auto move = CABasicAnimation::animationWithKeyPath("position");
    move->setFromValue(Value::geometry(CGPoint{60, 80}));
    move->setToValue(Value::geometry(CGPoint{260, 80}));
    move->setDuration(1);
    moving->addAnimation(move, "move");
    auto turn = CABasicAnimation::animationWithKeyPath("transform.rotation");
    turn->setToValue(Value::number(pi / 2));
    turn->setDuration(1);
    moving->addAnimation(turn, "turn");
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(Value::number(1));
    fade->setToValue(Value::number(0));
    fade->setDuration(2);
    fading->addAnimation(fade, "fade");

    time.advance(0.5);
    CairoCompositor compositor(1);
    compositor.render({screen}, time.now());
    CGImageRef frame = compositor.snapshot();
    EXPECT_TRUE(matchesReferenceImage(*frame, reference("animation-midway")));
    EXPECT_TRUE(near(pixelAt(frame, 160, 80), opaque(204, 26, 26))) << "half-way along";
    EXPECT_TRUE(near(pixelAt(frame, 60, 80), opaque(255, 255, 255)));
    EXPECT_TRUE(near(pixelAt(frame, 230, 290), opaque(83, 83, 217), 3)) << "a quarter faded";
}

TEST(CairoCompositor, ScaleSetsTheFrameSize) {
    struct Case {
        double scale;
        int width, height;
    };
    const Case cases[] = {{1, 320, 480}, {2, 640, 960},  {1.5, 480, 720}, {0.25, 80, 120},
                          {0, 320, 480}, {-2, 320, 480}, {NAN, 320, 480}, {100, 2560, 3840}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        CairoCompositor compositor(c.scale);
        FrameBuffer frame = compositor.frame();
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        EXPECT_GE(frame.stride, 4 * frame.width);
    }
}

// ---- Frames only when something changed

class CompositorDamage : public ::testing::Test {
protected:
    VirtualTime time;
    CairoCompositor compositor{1};
    std::shared_ptr<CALayer> screen = screenLayer();
    std::shared_ptr<CALayer> box = solidLayer(CGRectMake(10, 10, 50, 50), rgba(1, 0, 0));
    std::shared_ptr<CircleDrawer> drawer = std::make_shared<CircleDrawer>();
    std::shared_ptr<CALayer> drawn = solidLayer(CGRectMake(100, 100, 60, 60), nullptr);

    void SetUp() override {
        drawn->setDelegate(drawer);
        screen->addSublayer(box);
        screen->addSublayer(drawn);
        ASSERT_TRUE(draw());
    }
    bool draw(double after = 0.1) {
        time.advance(after);
        return compositor.renderIfChanged({screen}, time.now());
    }
};

TEST_F(CompositorDamage, NothingChangedDrawsNothing) {
    std::uint64_t frames = compositor.framesDrawn();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(draw(1));
    EXPECT_EQ(compositor.framesDrawn(), frames);
    EXPECT_EQ(drawer->draws, 1);
}

TEST_F(CompositorDamage, ChangesToTheTreesDrawOneFrame) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    auto extra = solidLayer(CGRectMake(200, 200, 10, 10), rgba(0, 1, 0));
    const Case cases[] = {
        {"colour", [&] { box->setBackgroundColor(rgba(0, 0, 1)); }},
        {"position",
         [&] {
             box->setPosition({80, 80});
         }},
        {"opacity", [&] { box->setOpacity(0.5f); }},
        {"transform", [&] { box->setTransform(CATransform3DMakeScale(2, 2, 1)); }},
        {"contents", [&] { box->setContents(checkerImage()); }},
        {"sublayer added", [&] { screen->addSublayer(extra); }},
        {"sublayer order", [&] { screen->insertSublayerAtIndex(extra, 0); }},
        {"sublayer removed", [&] { extra->removeFromSuperlayer(); }},
        {"marked for display", [&] { drawn->setNeedsDisplay(); }},
        {"displayed outside a frame", [&] { drawn->display(); }},
        {"hidden", [&] { box->setHidden(true); }},
        {"shown", [&] { box->setHidden(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(draw());
        EXPECT_FALSE(draw());
    }
    EXPECT_EQ(drawer->draws, 3);
}

TEST_F(CompositorDamage, ChangesThatCannotShowDrawNothing) {
    box->setHidden(true);
    ASSERT_TRUE(draw());
    box->addSublayer(solidLayer(CGRectMake(0, 0, 5, 5), rgba(0, 0, 0)));
    box->setBackgroundColor(rgba(0, 1, 1));
    box->setPosition({90, 90});
    EXPECT_FALSE(draw()) << "changes to a hidden layer";
    box->setHidden(false);
    ASSERT_TRUE(draw());
    box->setPosition({35, 35});
    box->setPosition({90, 90});
    EXPECT_FALSE(draw()) << "changed and changed back";
}

TEST_F(CompositorDamage, RunningAnimationsDrawUntilTheyEnd) {
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(Value::number(1));
    fade->setToValue(Value::number(0));
    fade->setDuration(1);
    box->addAnimation(fade, "fade");
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(draw(0.1));
    EXPECT_TRUE(draw(0.5)) << "the end: back to the model";
    EXPECT_FALSE(draw(0.5));
    EXPECT_FALSE(draw(5));
}

TEST_F(CompositorDamage, PausedOrWaitingAnimationsDrawNothing) {
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setFromValue(Value::number(1));
    fade->setToValue(Value::number(0));
    fade->setDuration(1);
    fade->setBeginTime(time.now() + 100);
    box->addAnimation(fade, "later");
    EXPECT_FALSE(draw(1)) << "not begun, no backwards fill";
    auto paused = CABasicAnimation::animationWithKeyPath("position");
    paused->setToValue(Value::geometry(CGPoint{200, 200}));
    paused->setDuration(1);
    paused->setSpeed(0);
    paused->setTimeOffset(0.5);
    drawn->addAnimation(paused, "paused");
    EXPECT_TRUE(draw());
    EXPECT_FALSE(draw(1));
    EXPECT_FALSE(draw(1));
}

TEST_F(CompositorDamage, DrawingIsRedoneOnlyWhenMarked) {
    drawn->setPosition({200, 300});
    drawn->setOpacity(0.5f);
    EXPECT_TRUE(draw());
    EXPECT_EQ(drawer->draws, 1);
    drawer->red = 0.1;
    drawn->setNeedsDisplay();
    EXPECT_TRUE(draw());
    EXPECT_EQ(drawer->draws, 2);
    CGImageRef frame = compositor.snapshot();
    EXPECT_TRUE(near(pixelAt(frame, 200, 300), opaque(140, 140, 140), 3));
}

TEST_F(CompositorDamage, LayersHiddenWhenMarkedAreDrawnWhenShown) {
    drawn->setHidden(true);
    drawn->setNeedsDisplay();
    EXPECT_TRUE(draw());
    EXPECT_EQ(drawer->draws, 1);
    drawn->setHidden(false);
    EXPECT_TRUE(draw());
    EXPECT_EQ(drawer->draws, 2);
}

TEST(LayerBackingStore, ContentsSetAfterDrawingReplaceTheDrawing) {
    auto screen = screenLayer();
    auto drawer = std::make_shared<CircleDrawer>();
    auto layer = solidLayer(CGRectMake(0, 0, 64, 64), nullptr);
    layer->setDelegate(drawer);
    screen->addSublayer(layer);
    CairoCompositor compositor(1);
    compositor.render({screen}, 0);
    EXPECT_TRUE(near(pixelAt(compositor.snapshot(), 32, 32), opaque(230, 26, 26)));

    layer->setContents(checkerImage());
    compositor.render({screen}, 0);
    EXPECT_TRUE(near(pixelAt(compositor.snapshot(), 4, 4), opaque(26, 51, 153))) << "the image";
    EXPECT_TRUE(near(pixelAt(compositor.snapshot(), 20, 4), opaque(255, 217, 26)));

    layer->setNeedsDisplay();
    compositor.render({screen}, 0);
    EXPECT_TRUE(near(pixelAt(compositor.snapshot(), 32, 32), opaque(230, 26, 26))) << "drawn again";
}

TEST(LayerBackingStore, ForgetsLayersThatAreGone) {
    LayerBackingStore& store = LayerBackingStore::shared();
    CairoCompositor compositor(1);
    store.prune();
    std::size_t before = store.imageCount();
    {
        auto drawer = std::make_shared<CircleDrawer>();
        auto layer = solidLayer(CGRectMake(0, 0, 64, 64), nullptr);
        layer->setDelegate(drawer);
        compositor.render({layer}, 0);
        EXPECT_EQ(store.imageCount(), before + 1);
    }
    compositor.render({}, 0);
    EXPECT_EQ(store.imageCount(), before);
}

TEST(LayerBackingStore, LayersThatDrawNothingKeepNoImage) {
    LayerBackingStore& store = LayerBackingStore::shared();
    CairoCompositor compositor(1);
    store.prune();
    std::size_t before = store.imageCount();
    auto silent = std::make_shared<CALayerDelegate>();
    auto delegated = solidLayer(CGRectMake(0, 0, 64, 64), nullptr);
    delegated->setDelegate(silent);
    delegated->setContents(checkerImage());
    auto plain = solidLayer(CGRectMake(0, 0, 64, 64), nullptr);
    auto huge = solidLayer(CGRectMake(0, 0, 1e6, 1e6), nullptr);
    auto drawer = std::make_shared<CircleDrawer>();
    huge->setDelegate(drawer);
    compositor.render({delegated, plain, huge}, 0);
    EXPECT_EQ(store.imageCount(), before + 1) << "only the huge layer, drawn at a lower scale";
    EXPECT_TRUE(near(pixelAt(compositor.snapshot(), 20, 4), opaque(255, 217, 26))) << "contents still show";
}

TEST(LayerRenderer, RenderInContextDrawsTheModelInTheLayersOwnSpace) {
    VirtualTime time;
    auto drawer = std::make_shared<CircleDrawer>();
    auto layer = solidLayer(CGRectMake(100, 100, 40, 40), rgba(0, 0, 1));
    layer->setTransform(CATransform3DMakeRotation(1, 0, 0, 1));
    auto child = solidLayer(CGRectMake(20, 20, 20, 20), nullptr);
    child->setDelegate(drawer);
    layer->addSublayer(child);
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setToValue(Value::number(0));
    fade->setDuration(1);
    layer->addAnimation(fade, "fade");
    time.advance(0.5);

    CGContextRef context = CGContext::createBitmap({40, 40}, 2);
    CairoCompositor compositor(2);
    layer->renderInContext(context);
    CGImageRef image = CGBitmapContextCreateImage(context);
    EXPECT_TRUE(near(image->argbAt(4, 4), opaque(0, 0, 255))) << "unturned, not faded";
    EXPECT_TRUE(near(image->argbAt(60, 60), opaque(230, 26, 26))) << "the sublayer's drawing";
}

TEST(LayerRenderer, OutlandishGeometryDrawsNothingAndBreaksNothing) {
    auto screen = screenLayer();
    auto flat = solidLayer(CGRectMake(10, 10, 50, 50), rgba(1, 0, 0));
    flat->setTransform(CATransform3DMakeScale(0, 1, 1));
    auto behind = solidLayer(CGRectMake(10, 100, 300, 50), rgba(1, 0, 0));
    CATransform3D t = CATransform3DMakeRotation(1.5, 0, 1, 0);
    t.m34 = -1.0 / 50;
    behind->setTransform(CATransform3DConcat(CATransform3DMakeRotation(1.5, 0, 1, 0), t));
    auto enormous = solidLayer(CGRectMake(0, 0, 1e12, 1e12), rgba(0, 1, 0, 0.5));
    enormous->setCornerRadius(1e300);
    enormous->setMasksToBounds(true);
    auto negative = solidLayer(CGRectMake(0, 0, 10, 10), rgba(1, 0, 0));
    negative->setBounds(CGRectMake(0, 0, -50, -50));
    negative->setOpacity(7);
    screen->addSublayer(flat);
    screen->addSublayer(behind);
    screen->addSublayer(negative);
    CairoCompositor compositor(1);
    compositor.render({screen, enormous}, 0);
    CGImageRef frame = compositor.snapshot();
    EXPECT_TRUE(near(pixelAt(frame, 30, 30), opaque(255, 255, 255))) << "flattened to nothing";
    EXPECT_TRUE(near(pixelAt(frame, 160, 400), opaque(255, 255, 255))) << "the enormous layer is left out";
}

TEST(LayerRenderer, DeepTreesAreCutOffInsteadOfOverflowing) {
    auto screen = screenLayer();
    auto parent = screen;
    for (int i = 0; i < 1000; ++i) {
        auto child = solidLayer(CGRectMake(0, 0, 320, 480), nullptr);
        parent->addSublayer(child);
        parent = child;
    }
    CairoCompositor compositor(1);
    EXPECT_TRUE(compositor.renderIfChanged({screen}, 0));
    EXPECT_FALSE(compositor.renderIfChanged({screen}, 0));
}
