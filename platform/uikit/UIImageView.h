#pragma once

#include "platform/uikit/UIView.h"

#include <memory>

class UIImage;

// Shows an image, placed in the bounds by the content mode (stretched by default). Drawing is
// done in drawRect, so sending drawRect to an image view draws its image into whatever context is
// current. Takes no touches by default (user interaction off).
class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = CGRectZero);
    // The frame is the image's size at the origin.
    explicit UIImageView(std::shared_ptr<UIImage> image);
    std::string className() const override { return "UIImageView"; }

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);
    // Shown instead of the image while highlighted, when there is one.
    const std::shared_ptr<UIImage>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<UIImage> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // Where the content mode puts an image of `imageSize` within `bounds`.
    static CGRect imageRect(CGSize imageSize, CGRect bounds, UIViewContentMode mode);

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGRect rect) override;

private:
    std::shared_ptr<UIImage> image_;
    std::shared_ptr<UIImage> highlightedImage_;
    bool highlighted_ = false;
};
