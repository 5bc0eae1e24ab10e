#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGColor.h"

#include <memory>

// A colour object over an RGBA CGColor (components 0 to 1, clamped when made).
class UIColor : public NSObject {
public:
    static std::shared_ptr<UIColor> colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    static std::shared_ptr<UIColor> colorWithWhite(CGFloat white, CGFloat alpha);
    // None for no colour.
    static std::shared_ptr<UIColor> colorWithCGColor(const CGColorRef& color);

    static std::shared_ptr<UIColor> blackColor();     // white 0
    static std::shared_ptr<UIColor> darkGrayColor();  // white 1/3
    static std::shared_ptr<UIColor> lightGrayColor(); // white 2/3
    static std::shared_ptr<UIColor> whiteColor();     // white 1
    static std::shared_ptr<UIColor> grayColor();      // white 0.5
    static std::shared_ptr<UIColor> redColor();
    static std::shared_ptr<UIColor> greenColor();
    static std::shared_ptr<UIColor> blueColor();
    static std::shared_ptr<UIColor> cyanColor();
    static std::shared_ptr<UIColor> yellowColor();
    static std::shared_ptr<UIColor> magentaColor();
    static std::shared_ptr<UIColor> orangeColor(); // 1, 0.5, 0
    static std::shared_ptr<UIColor> purpleColor(); // 0.5, 0, 0.5
    static std::shared_ptr<UIColor> brownColor();  // 0.6, 0.4, 0.2
    static std::shared_ptr<UIColor> clearColor();  // white 0, alpha 0

    // No colour stands for clear.
    explicit UIColor(CGColorRef color)
        : color_(color ? std::move(color) : std::make_shared<::CGColor>(0, 0, 0, 0)) {}

    std::string className() const override { return "UIColor"; }

    // The same colour with another alpha.
    std::shared_ptr<UIColor> colorWithAlphaComponent(CGFloat alpha) const;

    const CGColorRef& CGColor() const { return color_; }
    CGFloat red() const { return color_->red(); }
    CGFloat green() const { return color_->green(); }
    CGFloat blue() const { return color_->blue(); }
    CGFloat alpha() const { return color_->alpha(); }

    // Same components.
    bool isEqual(const UIColor& other) const { return *color_ == *other.color_; }

    // Make this the fill and stroke colour, or only one of them, of the current context.
    void set() const;
    void setFill() const;
    void setStroke() const;

private:
    CGColorRef color_;
};
