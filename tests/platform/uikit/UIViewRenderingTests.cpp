#include "UIKitTestSupport.h"
#include "platform/animation/CALayer.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIWindow.h"

#include <cstdint>

namespace {

// What a view's drawRect draws into a fresh transparent context of its size.
CGImageRef drawingOf(UIView& view) {
    UIGraphicsBeginImageContext(view.bounds().size);
    view.drawRect(view.bounds());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image ? image->CGImage() : nullptr;
}

std::uint32_t alphaAt(const CGImageRef& image, int x, int y) {
    return image->argbAt(x, y) >> 24;
}

std::shared_ptr<UIImage> solidImage(CGSize size, double red) {
    UIGraphicsBeginImageContext(size);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), red, 0, 0, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, size.width, size.height));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

class UIViewRenderingTest : public UIKitTest {};

TEST_F(UIViewRenderingTest, ImageViewDrawsItsImageIntoTheCurrentContext) {
    auto imageView = std::make_shared<UIImageView>(solidImage({10, 10}, 1));
    EXPECT_EQ(imageView->frame(), CGRectMake(0, 0, 10, 10));
    imageView->setFrame(CGRectMake(0, 0, 40, 20));
    imageView->setContentMode(UIViewContentModeCenter);
    auto image = drawingOf(*imageView);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->argbAt(20, 10), 0xFFFF0000u);
    EXPECT_EQ(alphaAt(image, 5, 10), 0u);
    imageView->setContentMode(UIViewContentModeScaleToFill);
    EXPECT_EQ(drawingOf(*imageView)->argbAt(2, 2), 0xFFFF0000u);
}

TEST_F(UIViewRenderingTest, LabelDrawsItsTextCentredVertically) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 100, 60));
    label->setText("IIIIIIII");
    label->setTextAlignment(UITextAlignmentRight);
    auto image = drawingOf(*label);
    int inkLeft = 0, inkRight = 0, inkTop = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            if (!alphaAt(image, x, y))
                continue;
            (x < 50 ? inkLeft : inkRight)++;
            if (y < 15)
                ++inkTop;
        }
    EXPECT_GT(inkRight, 0);
    EXPECT_EQ(inkLeft, 0);
    EXPECT_EQ(inkTop, 0);
}

TEST_F(UIViewRenderingTest, SpinnerStepsRoundOnTheClockOnlyWhileShown) {
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->makeKeyAndVisible();
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    EXPECT_EQ(spinner->frame().size, CGSizeMake(20, 20));
    EXPECT_EQ(UIActivityIndicatorView(UIActivityIndicatorViewStyleWhiteLarge).frame().size,
              CGSizeMake(37, 37));
    EXPECT_TRUE(spinner->isHidden());
    window->addSubview(spinner);
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(spinner->currentStep(), 0);

    // The leading spoke is drawn brightest: at the top first, a quarter turn later at the right.
    auto brightness = [&](int x, int y) { return alphaAt(drawingOf(*spinner), x, y); };
    EXPECT_GT(brightness(10, 3), brightness(17, 10));
    time.advance(0.25);
    EXPECT_EQ(spinner->currentStep(), 3);
    EXPECT_GT(brightness(17, 10), brightness(10, 3));

    // Each step asks for a new drawing.
    spinner->layer()->displayIfNeeded();
    time.advance(1.0 / 12);
    EXPECT_TRUE(spinner->layer()->needsDisplay());
    time.advance(11.0 / 12);
    EXPECT_EQ(spinner->currentStep(), 3);

    spinner->removeFromSuperview();
    spinner->layer()->displayIfNeeded();
    time.advance(0.5);
    EXPECT_FALSE(spinner->layer()->needsDisplay());

    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
}

} // namespace
