/*
 * Checks UIPageControl's sizing, its clamping of page count and current page, and hiding for a
 * single page, which affects drawing and hit testing but not the view's own hidden flag. It also
 * checks dot rendering and how taps turn pages. Rendering goes through `render`, which draws the
 * control into an offscreen image context so pixels can be read back. The tap fixture puts a
 * three-page control in a key window and counts value-changed events, so only user-driven page
 * changes are counted.
 */
#include "UIKitTestSupport.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIPageControl.h"
#include "platform/uikit/UIWindow.h"

#include <climits>
#include <cstdint>
#include <string>

namespace {

struct SizeCase {
    int pages;
    CGFloat width;
};

TEST(UIPageControl, SizeHoldsTheDots) {
    UIPageControl control;
    for (const SizeCase& c :
         {SizeCase{-2, 0}, SizeCase{0, 0}, SizeCase{1, 7}, SizeCase{3, 39}, SizeCase{10, 151}}) {
        SCOPED_TRACE(c.pages);
        // Each page past the first adds 16 points: 7 + 2 × 16 = 39 and 7 + 9 × 16 = 151. Zero and
        // negative counts give no width, and the height is 36 throughout.
        EXPECT_EQ(control.sizeForNumberOfPages(c.pages), CGSizeMake(c.width, 36));
    }
    control.setNumberOfPages(3);
    // sizeToFit gives the bounds the same size that sizeForNumberOfPages gives for three pages.
    control.sizeToFit();
    EXPECT_EQ(control.bounds().size, CGSizeMake(39, 36));
}

TEST(UIPageControl, PagesAndCurrentPageStayInRange) {
    UIPageControl control;
    // A negative count is stored as 0, and with no pages any current page falls back to 0.
    control.setNumberOfPages(-4);
    EXPECT_EQ(control.numberOfPages(), 0);
    control.setCurrentPage(3);
    EXPECT_EQ(control.currentPage(), 0);

    control.setNumberOfPages(3);
    control.setCurrentPage(5);
    EXPECT_EQ(control.currentPage(), 2);
    control.setCurrentPage(-1);
    EXPECT_EQ(control.currentPage(), 0);
    control.setCurrentPage(2);
    // Shrinking the page count pulls a current page that no longer exists down to the new last
    // page, here from 2 to 1.
    control.setNumberOfPages(2);
    EXPECT_EQ(control.currentPage(), 1);
}

// One row per case: a page count, the hide flag, and whether dots should show.
struct ShowCase {
    int pages;
    bool hidesForSinglePage;
    bool shows;
};

TEST(UIPageControl, HidesForASinglePageOnlyWhenAsked) {
    for (const ShowCase& c : {ShowCase{0, false, false}, ShowCase{1, false, true}, ShowCase{1, true, false},
                              ShowCase{2, true, true}}) {
        SCOPED_TRACE(std::to_string(c.pages) + (c.hidesForSinglePage ? " hiding" : ""));
        UIPageControl control(CGRectMake(0, 0, 40, 36));
        control.setNumberOfPages(c.pages);
        control.setHidesForSinglePage(c.hidesForSinglePage);
        EXPECT_EQ(control.showsDots(), c.shows);
        // Hidden dots also make the control refuse points inside its own bounds, so touches pass
        // to whatever lies behind it.
        EXPECT_EQ(control.pointInside({20, 18}, nullptr), c.shows);
        EXPECT_FALSE(control.isHidden()); // the view's own setting is left alone
    }
}

// Opens an image context the size of the bounds, draws the control into it, and takes the image
// before closing the context. The begin and end calls must stay paired.
std::shared_ptr<UIImage> render(UIPageControl& control) {
    UIGraphicsBeginImageContext(control.bounds().size);
    control.drawRect(control.bounds());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

TEST(UIPageControl, CurrentDotIsWhiteAndTheOthersTranslucent) {
    UIPageControl control(CGRectMake(0, 0, 39, 36));
    control.setNumberOfPages(3);
    control.setCurrentPage(1);
    auto image = render(control);
    ASSERT_TRUE(image);
    const auto& pixels = image->CGImage();
    // With 3 pages in 39 points, the dot centres sit 16 apart at x 3, 19 and 35, so page 1 is the
    // middle dot.
    EXPECT_EQ(pixels->argbAt(19, 18), 0xFFFFFFFFu); // dot 1's centre
    const std::uint32_t other = pixels->argbAt(3, 18);
    // 0.3 × 255 = 76.5, with 2 allowed either way.
    EXPECT_NEAR(double(other >> 24), 0.3 * 255, 2);
    EXPECT_EQ(other & 0xFF, other >> 24); // white, premultiplied
    EXPECT_EQ(pixels->argbAt(35, 18), other);
    EXPECT_EQ(pixels->argbAt(11, 18), 0u); // between dots
    EXPECT_EQ(pixels->argbAt(19, 5), 0u);  // above them

    control.setNumberOfPages(1);
    control.setHidesForSinglePage(true);
    image = render(control);
    ASSERT_TRUE(image);
    // A hidden single page draws nothing where dot 0 would be.
    EXPECT_EQ(image->CGImage()->argbAt(3, 18), 0u);

    // A page count from outside far beyond what fits costs only the visible dots.
    control.setHidesForSinglePage(false);
    control.setNumberOfPages(INT_MAX);
    control.setCurrentPage(INT_MAX / 2);
    control.setBounds(CGRectMake(0, 0, 320, 36));
    image = render(control);
    ASSERT_TRUE(image);
    // This only checks that something is drawn at the middle of the 320-point bounds.
    EXPECT_NE(image->CGImage()->argbAt(160, 18), 0u);
}

// The control spans x 100 to 220, so its midpoint is x 160, and taps at y 118 land on its vertical
// centre. The value-changed target bumps `changes` once per event.
class UIPageControlTapTest : public UIKitTest {
protected:
    void SetUp() override {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        control = std::make_shared<UIPageControl>(CGRectMake(100, 100, 120, 36));
        control->setNumberOfPages(3);
        control->addTarget(
            nullptr, [this](UIControl&, const std::shared_ptr<UIEvent>&) { ++changes; },
            UIControlEventValueChanged);
        window->addSubview(control);
        window->makeKeyAndVisible();
    }
    void tap(CGFloat x) {
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseBegan, {x, 118});
        UIApplication::sharedApplication()->sendTouch(UITouchPhaseEnded, {x, 118});
        time.advance(1); // no double taps
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIPageControl> control;
    int changes = 0;
};

TEST_F(UIPageControlTapTest, TapOnAHalfTurnsThePageThatWay) {
    // x 200 is in the right half, so each tap moves one page on; x 110 is in the left half and
    // moves one page back.
    tap(200);
    EXPECT_EQ(control->currentPage(), 1);
    tap(200);
    tap(200); // no page after the last
    EXPECT_EQ(control->currentPage(), 2);
    EXPECT_EQ(changes, 2);
    tap(110);
    EXPECT_EQ(control->currentPage(), 1);
    EXPECT_EQ(changes, 3);

    control->setCurrentPage(0); // from code: no event
    // On page 0 a left-half tap has nowhere to go, so neither the page nor the event count
    // changes.
    tap(110);
    EXPECT_EQ(control->currentPage(), 0);
    EXPECT_EQ(changes, 3);
}

TEST_F(UIPageControlTapTest, HiddenSinglePageLetsTapsThrough) {
    auto behind = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    // Index 0 puts `behind` under the control, so it only gets the hit when the control refuses
    // the point.
    window->insertSubviewAtIndex(behind, 0);
    control->setNumberOfPages(1);
    control->setHidesForSinglePage(true);
    EXPECT_EQ(window->hitTest({160, 118}, nullptr), behind);
    control->setHidesForSinglePage(false);
    EXPECT_EQ(window->hitTest({160, 118}, nullptr), control);
}

} // namespace
