/*
 * Draws a white rectangle over the whole view, then a vertical linear gradient down its centre
 * line. The gradient runs from the base colour at initialAlpha to the full base colour at
 * endPointY of the height, and kCGGradientDrawsAfterEndLocation paints the full colour below that
 * point. viewDidAppear starts the assigned animation through addAnimationToLayer, so a begin time
 * counts from the appearance.
 */
#include "RaVezGradientView.h"

#include "ads/flex/RaVezFlexAnimations.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"

RaVezGradientView::RaVezGradientView(CGRect frame, std::shared_ptr<UIColor> baseColor, float initialAlpha,
                                     float endPointY)
    : UIView(frame), baseGradientColor_(std::move(baseColor)), initialAlpha_(initialAlpha),
      endPointY_(endPointY) {
    // Declared opaque because drawRect first fills the whole bounds with white.
    setOpaque(true);
}

RaVezGradientView::~RaVezGradientView() = default;

void RaVezGradientView::viewDidAppear() {
    RaVezFlexAnimations::addAnimationToLayer(animation_, *layer());
}

void RaVezGradientView::drawRect(CGRect /*rect*/) {
    const CGContextRef c = UIGraphicsGetCurrentContext();
    const CGSize size = bounds().size;
    CGGradientRef gradient;
    // The colours run top to bottom: with a height of 200 and endPointY 0.4375, the blend ends at
    // y 87.5.
    if (baseGradientColor_)
        gradient =
            CGGradientCreateWithColors(nullptr,
                                       {baseGradientColor_->colorWithAlphaComponent(initialAlpha_)->CGColor(),
                                        baseGradientColor_->CGColor()},
                                       nullptr);
    // The translucent top of the gradient lightens over white, as the classic shine does.
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, CGRectMake(0, 0, size.width, size.height));
    if (gradient)
        CGContextDrawLinearGradient(c, gradient, CGPointMake(0.5 * size.width, 0),
                                    CGPointMake(0.5 * size.width, endPointY_ * size.height),
                                    kCGGradientDrawsAfterEndLocation);
}
