#include "UIKitTestSupport.h"
#include "platform/animation/CALayer.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

class UIViewGeometryTest : public UIKitTest {};

TEST_F(UIViewGeometryTest, FrameBoundsCentreAndTransformStayConsistent) {
    auto view = std::make_shared<UIView>(CGRectMake(10, 20, 100, 50));
    expectRectNear(view->bounds(), CGRectMake(0, 0, 100, 50));
    expectPointNear(view->center(), {60, 45});

    view->setTransform(CGAffineTransformMakeScale(2, 2));
    expectRectNear(view->frame(), CGRectMake(-40, -5, 200, 100));
    expectRectNear(view->bounds(), CGRectMake(0, 0, 100, 50));

    view->setTransform(CGAffineTransformIdentity);
    view->setCenter({0, 0});
    expectRectNear(view->frame(), CGRectMake(-50, -25, 100, 50));
    view->setBounds(CGRectMake(5, 5, 20, 10));
    expectRectNear(view->frame(), CGRectMake(-10, -5, 20, 10));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    view->setFrame(CGRectMake(nan, 0, 1, 1));
    view->setAlpha(nan);
    expectRectNear(view->frame(), CGRectMake(-10, -5, 20, 10));
    EXPECT_EQ(view->alpha(), 1);
}

// A window with a view A at (10, 20, 100, 100) and inside it B at (5, 5, 50, 50); A is changed by
// each case.
struct ConversionCase {
    const char* name;
    CGAffineTransform transformOfA;
    CGRect boundsOfA;
    CGPoint pointInB;
    CGPoint pointInWindow;
};

class UIViewConversionTest : public UIViewGeometryTest,
                             public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(UIViewConversionTest, PointsConvertBothWays) {
    const ConversionCase& c = GetParam();
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto a = std::make_shared<UIView>(CGRectMake(10, 20, 100, 100));
    auto b = std::make_shared<UIView>(CGRectMake(5, 5, 50, 50));
    window->addSubview(a);
    a->addSubview(b);
    a->setBounds(c.boundsOfA);
    a->setTransform(c.transformOfA);

    expectPointNear(b->convertPointToView(c.pointInB, window), c.pointInWindow);
    expectPointNear(b->convertPointToView(c.pointInB, nullptr), c.pointInWindow);
    expectPointNear(b->convertPointFromView(c.pointInWindow, window), c.pointInB);
    expectPointNear(window->convertPointToView(c.pointInWindow, b), c.pointInB);
    expectPointNear(b->convertPointFromView(c.pointInWindow, nullptr), c.pointInB);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UIViewConversionTest,
    ::testing::Values(
        ConversionCase{"plain", CGAffineTransformIdentity, CGRectMake(0, 0, 100, 100), {1, 1}, {16, 26}},
        ConversionCase{
            "scrolledBounds", CGAffineTransformIdentity, CGRectMake(10, 0, 100, 100), {1, 1}, {6, 26}},
        // (6, 6) in A lies (-44, -44) from A's centre (60, 70); a quarter turn takes it to (44, -44).
        ConversionCase{"rotated",
                       CGAffineTransformMakeRotation(std::numbers::pi / 2),
                       CGRectMake(0, 0, 100, 100),
                       {1, 1},
                       {104, 26}},
        ConversionCase{
            "scaled", CGAffineTransformMakeScale(2, 2), CGRectMake(0, 0, 100, 100), {1, 1}, {-28, -18}},
        ConversionCase{"translated",
                       CGAffineTransformMakeTranslation(7, -3),
                       CGRectMake(0, 0, 100, 100),
                       {1, 1},
                       {23, 23}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIViewGeometryTest, RectanglesConvertToTheBoundingBoxOfTheirCorners) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto a = std::make_shared<UIView>(CGRectMake(10, 20, 100, 100));
    auto b = std::make_shared<UIView>(CGRectMake(5, 5, 50, 50));
    window->addSubview(a);
    a->addSubview(b);
    a->setTransform(CGAffineTransformMakeRotation(std::numbers::pi / 2));
    expectRectNear(b->convertRectToView(b->bounds(), window), CGRectMake(55, 25, 50, 50));
    // A frame taken from the parent's space into the view's own covers the view.
    expectRectNear(b->convertRectFromView(b->frame(), a), CGRectMake(0, 0, 50, 50));
}

TEST_F(UIViewGeometryTest, ViewsInDifferentWindowsConvertThroughTheScreen) {
    auto first = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto second = std::make_shared<UIWindow>(CGRectMake(0, 100, 320, 100));
    auto a = std::make_shared<UIView>(CGRectMake(10, 20, 100, 100));
    auto c = std::make_shared<UIView>(CGRectMake(0, 10, 50, 50));
    first->addSubview(a);
    second->addSubview(c);
    expectPointNear(a->convertPointToView({1, 1}, c), {11, -89});
    expectPointNear(c->convertPointToView({11, -89}, a), {1, 1});
    expectPointNear(second->convertPointToScreen({0, 0}), {0, 100});
    expectPointNear(second->convertPointFromScreen({5, 150}), {5, 50});
}

TEST_F(UIViewGeometryTest, SubviewOrderOperationsKeepTheLayersInStep) {
    auto parent = std::make_shared<UIView>();
    std::vector<std::shared_ptr<UIView>> v;
    for (int i = 0; i < 5; ++i) {
        v.push_back(std::make_shared<UIView>());
        v.back()->setTag(i);
    }
    auto order = [&] {
        std::string tags;
        for (const auto& s : parent->subviews())
            tags += std::to_string(s->tag());
        std::string layers;
        for (const auto& l : parent->layer()->sublayers())
            layers += std::to_string(UIView::viewForLayer(*l)->tag());
        EXPECT_EQ(tags, layers);
        return tags;
    };
    parent->addSubview(v[0]);
    parent->addSubview(v[1]);
    parent->addSubview(v[2]);
    parent->insertSubviewAtIndex(v[3], 1);
    EXPECT_EQ(order(), "0312");
    parent->bringSubviewToFront(v[0]);
    EXPECT_EQ(order(), "3120");
    parent->sendSubviewToBack(v[2]);
    EXPECT_EQ(order(), "2310");
    parent->exchangeSubviewAtIndex(0, 3);
    EXPECT_EQ(order(), "0312");
    parent->insertSubviewAboveSubview(v[4], v[3]);
    EXPECT_EQ(order(), "03412");
    parent->insertSubviewBelowSubview(v[2], v[0]);
    EXPECT_EQ(order(), "20341");
    parent->insertSubviewAboveSubview(v[2], v[4]);
    EXPECT_EQ(order(), "03421");
    parent->insertSubviewAtIndex(v[1], 99);
    EXPECT_EQ(order(), "03421");
    parent->exchangeSubviewAtIndex(0, 9);
    EXPECT_EQ(order(), "03421");

    // A view has one parent; a view cannot hold its own ancestor.
    auto other = std::make_shared<UIView>();
    other->addSubview(v[4]);
    EXPECT_EQ(order(), "0321");
    EXPECT_EQ(v[4]->superview(), other);
    v[4]->addSubview(other);
    v[4]->addSubview(v[4]);
    EXPECT_TRUE(v[4]->subviews().empty());
    v[3]->removeFromSuperview();
    EXPECT_EQ(order(), "021");
    EXPECT_EQ(v[3]->superview(), nullptr);
    EXPECT_EQ(v[3]->layer()->superlayer(), nullptr);
}

TEST_F(UIViewGeometryTest, ViewWithTagSearchesItselfThenDepthFirst) {
    auto root = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>();
    auto a1 = std::make_shared<UIView>();
    auto b = std::make_shared<UIView>();
    root->addSubview(a);
    a->addSubview(a1);
    root->addSubview(b);
    a1->setTag(7);
    b->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), a1);
    EXPECT_EQ(root->viewWithTag(0), root);
    EXPECT_EQ(root->viewWithTag(3), nullptr);
}

// A 100 x 100 parent grows to 200 x 150; its child starts at (10, 10, 30, 30).
struct AutoresizingCase {
    const char* name;
    unsigned mask;
    CGRect expected;
};

class UIViewAutoresizingTest : public UIViewGeometryTest,
                               public ::testing::WithParamInterface<AutoresizingCase> {};

TEST_P(UIViewAutoresizingTest, ParentResizeSharesTheChangeAmongFlexibleParts) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRectMake(10, 10, 30, 30));
    parent->addSubview(child);
    child->setAutoresizingMask(GetParam().mask);
    parent->setFrame(CGRectMake(0, 0, 200, 150));
    expectRectNear(child->frame(), GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, UIViewAutoresizingTest,
    ::testing::Values(
        AutoresizingCase{"none", UIViewAutoresizingNone, CGRectMake(10, 10, 30, 30)},
        AutoresizingCase{"width", UIViewAutoresizingFlexibleWidth, CGRectMake(10, 10, 130, 30)},
        AutoresizingCase{"leftMargin", UIViewAutoresizingFlexibleLeftMargin, CGRectMake(110, 10, 30, 30)},
        AutoresizingCase{"widthAndHeight", UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight,
                         CGRectMake(10, 10, 130, 80)},
        // Margins of 10 and 60 share 100 points: 100 x 10 / 70 to the left one.
        AutoresizingCase{"bothMargins",
                         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
                         CGRectMake(10 + 1000.0 / 70, 10, 30, 30)},
        AutoresizingCase{"allHorizontalAndBottom",
                         UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                             UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin,
                         CGRectMake(20, 10, 60, 30)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIViewGeometryTest, AutoresizingReachesGrandchildrenAndCanBeTurnedOff) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto grandchild = std::make_shared<UIView>(CGRectMake(0, 0, 100, 20));
    parent->addSubview(child);
    child->addSubview(grandchild);
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    grandchild->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->setBounds(CGRectMake(0, 0, 320, 100));
    expectRectNear(grandchild->frame(), CGRectMake(0, 0, 320, 20));

    child->setAutoresizesSubviews(false);
    parent->setBounds(CGRectMake(0, 0, 100, 100));
    expectRectNear(child->frame(), CGRectMake(0, 0, 100, 100));
    expectRectNear(grandchild->frame(), CGRectMake(0, 0, 320, 20));
}

class LayoutCounter : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

TEST_F(UIViewGeometryTest, LayoutRunsOnceWhenAskedAndTheDisplayTickLaysOutWindows) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto view = std::make_shared<LayoutCounter>(CGRectMake(0, 0, 10, 10));
    window->addSubview(view);
    window->makeKeyAndVisible();
    time.advance(0);
    EXPECT_EQ(view->layouts, 1);
    view->layoutIfNeeded();
    EXPECT_EQ(view->layouts, 1);

    view->setFrame(CGRectMake(0, 0, 20, 10)); // a new size asks for layout
    view->setFrame(CGRectMake(5, 5, 20, 10)); // a move does not add to it
    time.advance(0);
    EXPECT_EQ(view->layouts, 2);
}

class HookRecorder : public UIView {
public:
    HookRecorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void willMoveToSuperview(const std::shared_ptr<UIView>& s) override {
        log_.push_back(name_ + " willMoveToSuperview " + (s ? "view" : "none"));
    }
    void didMoveToSuperview() override { log_.push_back(name_ + " didMoveToSuperview"); }
    void willMoveToWindow(const std::shared_ptr<UIWindow>& w) override {
        log_.push_back(name_ + " willMoveToWindow " + (w ? "window" : "none"));
    }
    void didMoveToWindow() override {
        log_.push_back(name_ + " didMoveToWindow " + (window() ? "window" : "none"));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST_F(UIViewGeometryTest, MoveHooksRunInOrderAndWindowHooksReachTheSubtree) {
    std::vector<std::string> log;
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto parent = std::make_shared<HookRecorder>("parent", log);
    auto child = std::make_shared<HookRecorder>("child", log);
    parent->addSubview(child);
    EXPECT_EQ(log, (std::vector<std::string>{"child willMoveToSuperview view", "child didMoveToSuperview"}));

    log.clear();
    window->addSubview(parent);
    EXPECT_EQ(log,
              (std::vector<std::string>{"parent willMoveToSuperview view", "parent willMoveToWindow window",
                                        "child willMoveToWindow window", "parent didMoveToWindow window",
                                        "child didMoveToWindow window", "parent didMoveToSuperview"}));
    EXPECT_EQ(child->window(), window);

    log.clear();
    parent->removeFromSuperview();
    EXPECT_EQ(log,
              (std::vector<std::string>{"parent willMoveToSuperview none", "parent willMoveToWindow none",
                                        "child willMoveToWindow none", "parent didMoveToWindow none",
                                        "child didMoveToWindow none", "parent didMoveToSuperview"}));
    EXPECT_EQ(child->window(), nullptr);
}

} // namespace
