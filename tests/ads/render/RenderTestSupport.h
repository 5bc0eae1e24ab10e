#pragma once

#include "platform/animation/AnimationEngine.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDisplay.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <memory>

// A fresh application and a 320 x 480 window on a virtual clock, with the display tick moving
// the layer animations. Whatever a test leaves running is run to its end before the test's own
// members go.
class RenderTest : public ::testing::Test {
protected:
    RenderTest() {
        UIApplication::resetSharedApplication();
        UIDisplay::shared().attach();
        AnimationEngine::shared().tick(time.now());
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override { time.advance(60); }
    ~RenderTest() override {
        window.reset();
        UIDisplay::shared().detach();
        UIApplication::resetSharedApplication();
    }

    void touch(UITouchPhase phase, CGPoint pointInScreen) {
        UIApplication::sharedApplication()->sendTouch(phase, pointInScreen);
    }

    VirtualTime time;
    std::shared_ptr<UIWindow> window;
};

// Draws the view and its subviews into the current context: their background colours and
// drawRect, at their frames (transforms and animations left out).
inline void drawViewTree(UIView& view) {
    const CGContextRef c = UIGraphicsGetCurrentContext();
    if (const auto& background = view.backgroundColor()) {
        background->setFill();
        CGContextFillRect(c, view.bounds());
    }
    view.drawRect(view.bounds());
    for (const auto& subview : view.subviews()) {
        if (subview->isHidden())
            continue;
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, subview->frame().origin.x, subview->frame().origin.y);
        drawViewTree(*subview);
        CGContextRestoreGState(c);
    }
}

// The view tree on a transparent image at `scale` pixels per point.
inline CGImageRef renderView(UIView& view, CGFloat scale = 2.0) {
    UIGraphicsBeginImageContextWithOptions(view.bounds().size, false, scale);
    drawViewTree(view);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image ? image->CGImage() : nullptr;
}

// An image of four coloured quadrants (red, green / blue, yellow), so that a misplaced or flipped
// drawing shows.
inline std::shared_ptr<UIImage> quadrantImage(CGSize size) {
    UIGraphicsBeginImageContext(size);
    const CGContextRef c = UIGraphicsGetCurrentContext();
    const CGFloat w = size.width / 2, h = size.height / 2;
    CGContextSetRGBFillColor(c, 0.9, 0.1, 0.1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, w, h));
    CGContextSetRGBFillColor(c, 0.1, 0.7, 0.2, 1);
    CGContextFillRect(c, CGRectMake(w, 0, w, h));
    CGContextSetRGBFillColor(c, 0.1, 0.2, 0.9, 1);
    CGContextFillRect(c, CGRectMake(0, h, w, h));
    CGContextSetRGBFillColor(c, 0.95, 0.85, 0.1, 1);
    CGContextFillRect(c, CGRectMake(w, h, w, h));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}
