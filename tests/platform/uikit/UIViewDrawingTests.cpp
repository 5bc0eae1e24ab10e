#include "UIKitTestSupport.h"
#include "platform/animation/CALayer.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

#include <vector>

namespace {

class CountingView : public UIView {
public:
    using UIView::UIView;
    void drawRect(CGRect rect) override {
        rects.push_back(rect);
        hadContext = UIGraphicsGetCurrentContext() != nullptr;
    }
    std::vector<CGRect> rects;
    bool hadContext = false;
};

// Stands in for the compositor: each display draws the layer into a fresh backing.
class UIViewDrawingTest : public UIKitTest {
protected:
    UIViewDrawingTest() {
        CALayer::setDisplayHandler([this](CALayer& layer) {
            ++backings;
            UIGraphicsBeginImageContext(layer.bounds().size);
            layer.drawInContext(UIGraphicsGetCurrentContext());
            UIGraphicsEndImageContext();
        });
    }
    ~UIViewDrawingTest() override { CALayer::setDisplayHandler(nullptr); }
    int backings = 0;
};

TEST_F(UIViewDrawingTest, DrawRectRunsOnDisplayAndAgainOnlyWhenMarked) {
    auto view = std::make_shared<CountingView>(CGRectMake(0, 0, 40, 30));
    view->layer()->displayIfNeeded();
    ASSERT_EQ(view->rects.size(), 1u);
    EXPECT_EQ(view->rects[0], CGRectMake(0, 0, 40, 30));
    EXPECT_TRUE(view->hadContext);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr); // the stack is balanced again

    view->setCenter({100, 100});
    view->setAlpha(0.5);
    view->layer()->displayIfNeeded();
    EXPECT_EQ(view->rects.size(), 1u);

    view->setNeedsDisplay();
    view->layer()->displayIfNeeded();
    EXPECT_EQ(view->rects.size(), 2u);

    view->setBounds(CGRectMake(0, 0, 50, 30)); // a new size is drawn anew
    view->layer()->displayIfNeeded();
    ASSERT_EQ(view->rects.size(), 3u);
    EXPECT_EQ(view->rects[2], CGRectMake(0, 0, 50, 30));
}

TEST_F(UIViewDrawingTest, PlainViewNeedsNoBackingAfterItsFirstDisplay) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 40, 30));
    EXPECT_TRUE(view->drawsContent());
    view->layer()->displayIfNeeded();
    EXPECT_EQ(backings, 1);
    EXPECT_FALSE(view->drawsContent());
    view->setBounds(CGRectMake(0, 0, 80, 30));
    view->layer()->setNeedsDisplay();
    view->layer()->displayIfNeeded();
    EXPECT_EQ(backings, 1);

    view->setNeedsDisplay(); // asked for explicitly: drawn again
    EXPECT_TRUE(view->drawsContent());
    view->layer()->displayIfNeeded();
    EXPECT_EQ(backings, 2);
}

TEST_F(UIViewDrawingTest, EachViewWorksForItsOwnLayerOnly) {
    auto view = std::make_shared<UIView>();
    EXPECT_EQ(UIView::viewForLayer(*view->layer()), view);
    EXPECT_EQ(UIView::viewForLayer(*CALayer::layer()), nullptr);
    auto layer = view->layer();
    view.reset();
    EXPECT_EQ(UIView::viewForLayer(*layer), nullptr);
    layer->setNeedsDisplay();
    layer->displayIfNeeded(); // the view is gone: nothing to ask
    layer->setOpacity(0.5);
}

} // namespace
