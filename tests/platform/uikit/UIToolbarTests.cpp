#include "UIKitTestSupport.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UIToolbar.h"
#include "platform/uikit/UIWindow.h"

#include <string>
#include <vector>

namespace {

std::shared_ptr<UIImage> icon() {
    UIGraphicsBeginImageContext({24, 24});
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 1, 1, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(4, 4, 16, 16));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

CGPoint centerOf(CGRect r) {
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

class BarTest : public UIKitTest {
protected:
    void SetUp() override {
        window->addSubview(toolbar);
        window->addSubview(navigationBar);
        window->makeKeyAndVisible();
    }
    void tapAt(const std::shared_ptr<UIView>& bar, CGRect frameInBar) {
        CGPoint p = bar->convertPointToView(centerOf(frameInBar), nullptr);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, p);
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, p);
    }
    UIBarButtonItem::Action record(std::string name) {
        return [this, name](UIBarButtonItem&) { taps.push_back(name); };
    }
    std::shared_ptr<UIBarButtonItem> space() {
        return std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr);
    }

    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    std::shared_ptr<UIToolbar> toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 436, 320, 44));
    std::shared_ptr<UINavigationBar> navigationBar =
        std::make_shared<UINavigationBar>(CGRectMake(0, 0, 320, 44));
    std::vector<std::string> taps;
};

TEST_F(BarTest, SystemItemsHaveThePlatformsValues) {
    EXPECT_EQ(UIBarButtonSystemItemDone, 0);
    EXPECT_EQ(UIBarButtonSystemItemFlexibleSpace, 5);
    EXPECT_EQ(UIBarButtonSystemItemAction, 9);
    EXPECT_EQ(UIBarButtonSystemItemRefresh, 13);
    EXPECT_EQ(UIBarButtonSystemItemStop, 14);
}

TEST_F(BarTest, FlexibleSpacesShareTheWidthLeftOver) {
    auto back = std::make_shared<UIBarButtonItem>(icon(), UIBarButtonItemStylePlain, nullptr, record("back"));
    auto forward =
        std::make_shared<UIBarButtonItem>(icon(), UIBarButtonItemStylePlain, nullptr, record("forward"));
    auto reload = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemRefresh, nullptr, record("reload"));
    auto action = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemAction, nullptr, record("action"));
    std::vector<std::shared_ptr<UIBarButtonItem>> items = {back,   space(), forward, space(),
                                                           reload, space(), action};
    toolbar->setItems(items);

    std::vector<CGRect> frames;
    for (const auto& item : items)
        frames.push_back(*toolbar->frameForItem(item));
    EXPECT_EQ(frames.front().origin.x, UIToolbar::edgeMargin);
    EXPECT_EQ(frames.back().origin.x + frames.back().size.width, 320 - UIToolbar::edgeMargin);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].origin.x, frames[i - 1].origin.x + frames[i - 1].size.width) << "item " << i;
    EXPECT_NEAR(frames[1].size.width, frames[3].size.width, 1);
    EXPECT_NEAR(frames[3].size.width, frames[5].size.width, 1);
    EXPECT_GT(frames[1].size.width, 20);

    for (const auto& [item, name] :
         {std::pair{back, "back"}, {forward, "forward"}, {reload, "reload"}, {action, "action"}})
        tapAt(toolbar, *toolbar->frameForItem(item));
    tapAt(toolbar, frames[1]);
    EXPECT_EQ(taps, (std::vector<std::string>{"back", "forward", "reload", "action"}));
}

TEST_F(BarTest, WithoutAFlexibleSpaceItemsStandFromTheLeftAndAnOverfullBarGivesSpacesNothing) {
    auto a = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemStop, nullptr, nullptr);
    auto b = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemRefresh, nullptr, nullptr);
    toolbar->setItems({a, nullptr, b});
    EXPECT_EQ(toolbar->items().size(), 2u) << "null items are left out";
    CGRect fa = *toolbar->frameForItem(a), fb = *toolbar->frameForItem(b);
    EXPECT_EQ(fa.origin.x, UIToolbar::edgeMargin);
    EXPECT_EQ(fb.origin.x, fa.origin.x + fa.size.width + UIToolbar::itemSpacing);

    std::vector<std::shared_ptr<UIBarButtonItem>> crowd;
    for (int i = 0; i < 12; ++i)
        crowd.push_back(
            std::make_shared<UIBarButtonItem>("Word", UIBarButtonItemStyleBordered, nullptr, nullptr));
    auto flexible = space();
    crowd.insert(crowd.begin() + 6, flexible);
    toolbar->setItems(crowd);
    EXPECT_EQ(toolbar->frameForItem(flexible)->size.width, 0);
    EXPECT_EQ(toolbar->frameForItem(a), std::nullopt);
}

TEST_F(BarTest, DisabledItemsAndItemsWhoseTargetIsGoneDoNothing) {
    auto target = std::make_shared<NSObject>();
    auto item = std::make_shared<UIBarButtonItem>(icon(), UIBarButtonItemStylePlain, target, record("back"));
    item->setEnabled(false);
    toolbar->setItems({item});
    CGRect frame = *toolbar->frameForItem(item);
    tapAt(toolbar, frame);
    EXPECT_TRUE(taps.empty());
    item->setEnabled(true);
    tapAt(toolbar, frame);
    EXPECT_EQ(taps.size(), 1u);
    target.reset();
    tapAt(toolbar, frame);
    EXPECT_EQ(taps.size(), 1u);
}

TEST_F(BarTest, AnActionMayReplaceTheBarsItems) {
    std::shared_ptr<UIBarButtonItem> stop;
    stop = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemStop, nullptr, [this](UIBarButtonItem&) {
        taps.push_back("stop");
        toolbar->setItems(
            {std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemRefresh, nullptr, record("reload"))});
    });
    toolbar->setItems({stop});
    CGRect frame = *toolbar->frameForItem(stop);
    stop.reset();
    tapAt(toolbar, frame);
    tapAt(toolbar, frame);
    EXPECT_EQ(taps, (std::vector<std::string>{"stop", "reload"}));
}

TEST_F(BarTest, TheNavigationBarShowsItsTopItemsTitleAndButtons) {
    auto item = std::make_shared<UINavigationItem>("");
    navigationBar->setItems({item});
    EXPECT_EQ(navigationBar->topItem(), item);
    EXPECT_EQ(navigationBar->leftItemFrame(), std::nullopt);
    item->setLeftBarButtonItem(
        std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemDone, nullptr, record("done")));
    EXPECT_EQ(item->leftBarButtonItem()->title(), "Done");
    EXPECT_EQ(item->leftBarButtonItem()->style(), UIBarButtonItemStyleDone);
    auto left = navigationBar->leftItemFrame();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->origin.x, UINavigationBar::edgeMargin);
    CGRect title = navigationBar->titleFrame();
    EXPECT_GE(title.origin.x, left->origin.x + left->size.width);
    EXPECT_NEAR(title.origin.x + title.size.width / 2, 160, 1e-9) << "centred on the bar";
    tapAt(navigationBar, *left);
    EXPECT_EQ(taps, std::vector<std::string>{"done"});

    auto pushed = std::make_shared<UINavigationItem>("Second");
    navigationBar->pushNavigationItem(pushed);
    EXPECT_EQ(navigationBar->backItem(), item);
    EXPECT_EQ(navigationBar->leftItemFrame(), std::nullopt) << "only the top item shows";
    EXPECT_EQ(navigationBar->popNavigationItemAnimated(), pushed);
    EXPECT_TRUE(navigationBar->leftItemFrame());
    navigationBar->setItems({});
    EXPECT_EQ(navigationBar->popNavigationItemAnimated(), nullptr);
}

} // namespace
