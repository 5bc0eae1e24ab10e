#include "UIImageView.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

#include <algorithm>

UIImageView::UIImageView(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(false);
}

UIImageView::UIImageView(std::shared_ptr<UIImage> image)
    : UIView(image ? CGRect{CGPointZero, image->size()} : CGRectZero), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

void UIImageView::setImage(std::shared_ptr<UIImage> image) {
    if (image == image_)
        return;
    image_ = std::move(image);
    setNeedsDisplay();
}

void UIImageView::setHighlightedImage(std::shared_ptr<UIImage> image) {
    highlightedImage_ = std::move(image);
    if (highlighted_)
        setNeedsDisplay();
}

void UIImageView::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_)
        return;
    highlighted_ = highlighted;
    setNeedsDisplay();
}

CGSize UIImageView::sizeThatFits(CGSize /*size*/) const {
    return image_ ? image_->size() : CGSizeZero;
}

CGRect UIImageView::imageRect(CGSize imageSize, CGRect bounds, UIViewContentMode mode) {
    const CGFloat w = bounds.size.width, h = bounds.size.height;
    const CGFloat iw = imageSize.width, ih = imageSize.height;
    const CGFloat x0 = bounds.origin.x, y0 = bounds.origin.y;
    switch (mode) {
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
        if (iw <= 0 || ih <= 0)
            return bounds;
        CGFloat scale =
            mode == UIViewContentModeScaleAspectFit ? std::min(w / iw, h / ih) : std::max(w / iw, h / ih);
        CGFloat sw = iw * scale, sh = ih * scale;
        return CGRectMake(x0 + (w - sw) / 2, y0 + (h - sh) / 2, sw, sh);
    }
    case UIViewContentModeCenter:
        return CGRectMake(x0 + (w - iw) / 2, y0 + (h - ih) / 2, iw, ih);
    case UIViewContentModeTop:
        return CGRectMake(x0 + (w - iw) / 2, y0, iw, ih);
    case UIViewContentModeBottom:
        return CGRectMake(x0 + (w - iw) / 2, y0 + h - ih, iw, ih);
    case UIViewContentModeLeft:
        return CGRectMake(x0, y0 + (h - ih) / 2, iw, ih);
    case UIViewContentModeRight:
        return CGRectMake(x0 + w - iw, y0 + (h - ih) / 2, iw, ih);
    case UIViewContentModeTopLeft:
        return CGRectMake(x0, y0, iw, ih);
    case UIViewContentModeTopRight:
        return CGRectMake(x0 + w - iw, y0, iw, ih);
    case UIViewContentModeBottomLeft:
        return CGRectMake(x0, y0 + h - ih, iw, ih);
    case UIViewContentModeBottomRight:
        return CGRectMake(x0 + w - iw, y0 + h - ih, iw, ih);
    case UIViewContentModeScaleToFill:
    case UIViewContentModeRedraw:
        break;
    }
    return bounds;
}

void UIImageView::drawRect(CGRect /*rect*/) {
    const auto& image = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
    auto context = UIGraphicsGetCurrentContext();
    if (!image || !context)
        return;
    CGRect b = bounds();
    CGContextSaveGState(context);
    CGContextClipToRect(context, b);
    image->drawInRect(imageRect(image->size(), b, contentMode()));
    CGContextRestoreGState(context);
}
