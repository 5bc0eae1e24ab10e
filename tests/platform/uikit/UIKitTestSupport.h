#pragma once

#include "platform/animation/AnimationEngine.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDisplay.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <cmath>

// A fresh application on a virtual clock, with the display tick on the main run loop. Whatever a
// test leaves running is run to its end before the fixture's own members go.
class UIKitTest : public ::testing::Test {
protected:
    UIKitTest() {
        UIApplication::resetSharedApplication();
        UIDisplay::shared().attach();
        AnimationEngine::shared().tick(time.now());
    }
    // While the whole fixture is still there (derived fixtures must call it if they override it).
    void TearDown() override {
        UIDisplay::shared().setFrameHandler(nullptr);
        time.advance(60);
    }
    ~UIKitTest() override {
        UIDisplay::shared().detach();
        UIApplication::resetSharedApplication();
    }

    VirtualTime time;
};

inline void expectRectNear(CGRect actual, CGRect expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

inline void expectPointNear(CGPoint actual, CGPoint expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}
