#include "GraphicsTestSupport.h"

#include "platform/graphics/UIColor.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(UIColor, ClassColours) {
    struct Case {
        const char* name;
        std::shared_ptr<UIColor> color;
        CGFloat red, green, blue, alpha;
    };
    const Case cases[] = {
        {"black", UIColor::blackColor(), 0, 0, 0, 1},
        {"white", UIColor::whiteColor(), 1, 1, 1, 1},
        {"clear", UIColor::clearColor(), 0, 0, 0, 0},
        {"gray", UIColor::grayColor(), 0.5, 0.5, 0.5, 1},
        {"dark gray", UIColor::darkGrayColor(), 1.0 / 3, 1.0 / 3, 1.0 / 3, 1},
        {"light gray", UIColor::lightGrayColor(), 2.0 / 3, 2.0 / 3, 2.0 / 3, 1},
        {"red", UIColor::redColor(), 1, 0, 0, 1},
        {"orange", UIColor::orangeColor(), 1, 0.5, 0, 1},
        {"white with alpha", UIColor::colorWithWhite(0.5, 0.5), 0.5, 0.5, 0.5, 0.5},
        {"components", UIColor::colorWithRed(0.443, 0.514, 0.631, 1.0), 0.443, 0.514, 0.631, 1},
        {"out of range clamped", UIColor::colorWithRed(2, -1, 0.5, 7), 1, 0, 0.5, 1},
        {"not a number is zero", UIColor::colorWithRed(std::nan(""), 1, 1, 1), 0, 1, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_DOUBLE_EQ(k.color->red(), k.red);
        EXPECT_DOUBLE_EQ(k.color->green(), k.green);
        EXPECT_DOUBLE_EQ(k.color->blue(), k.blue);
        EXPECT_DOUBLE_EQ(k.color->alpha(), k.alpha);
        const CGFloat* components = CGColorGetComponents(k.color->CGColor());
        EXPECT_DOUBLE_EQ(components[3], k.alpha);
    }
}

TEST(UIColor, AlphaComponentMakesANewColour) {
    auto base = UIColor::colorWithRed(0.2, 0.4, 0.6, 1.0);
    auto half = base->colorWithAlphaComponent(0.5);
    EXPECT_DOUBLE_EQ(half->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(half->green(), 0.4);
    EXPECT_DOUBLE_EQ(base->alpha(), 1.0);
    EXPECT_TRUE(half->colorWithAlphaComponent(1.0)->isEqual(*base));
    EXPECT_FALSE(half->isEqual(*base));
    EXPECT_DOUBLE_EQ(CGColorGetAlpha(CGColorCreateCopyWithAlpha(base->CGColor(), 0.25)), 0.25);
    EXPECT_TRUE(CGColorEqualToColor(nullptr, nullptr));
    EXPECT_FALSE(CGColorEqualToColor(base->CGColor(), nullptr));
}

TEST(UIColor, SettingAColourChoosesWhatTheCurrentContextPaints) {
    CGContextRef c = makeBitmap(4, 2);
    CurrentContext current(c);
    UIColor::blueColor()->set();
    UIColor::redColor()->setFill();
    CGContextFillRect(c, CGRectMake(0, 0, 4, 1));
    CGContextSetLineWidth(c, 1);
    CGContextMoveToPoint(c, 0, 1.5);
    CGContextAddLineToPoint(c, 4, 1.5);
    CGContextStrokePath(c);
    CGImageRef image = CGBitmapContextCreateImage(c);
    EXPECT_EQ(image->argbAt(1, 0), kOpaqueRed);
    EXPECT_EQ(image->argbAt(1, 1), kOpaqueBlue);
}
