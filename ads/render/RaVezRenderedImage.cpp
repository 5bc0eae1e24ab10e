/*
 * Captures a view by rendering its layer into a bitmap context of its bounds' size, ending the
 * context once the image is taken.
 */
#include "RaVezRenderedImage.h"

#include "platform/animation/CALayer.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIView.h"

std::shared_ptr<UIImage> RaVezRenderedImageOfView(UIView& view) {
    UIGraphicsBeginImageContext(view.bounds().size);
    if (const CGContextRef context = UIGraphicsGetCurrentContext())
        view.layer()->renderInContext(context);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}
