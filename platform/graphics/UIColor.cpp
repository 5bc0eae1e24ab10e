#include "UIColor.h"

#include "UIGraphics.h"

namespace {

std::shared_ptr<UIColor> shared(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha = 1.0) {
    return UIColor::colorWithRed(red, green, blue, alpha);
}

} // namespace

std::shared_ptr<UIColor> UIColor::colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return std::make_shared<UIColor>(std::make_shared<::CGColor>(red, green, blue, alpha));
}

std::shared_ptr<UIColor> UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
    return colorWithRed(white, white, white, alpha);
}

std::shared_ptr<UIColor> UIColor::colorWithCGColor(const CGColorRef& color) {
    return color ? std::make_shared<UIColor>(color) : nullptr;
}

// The class colours are immutable, so one instance of each serves every caller.
std::shared_ptr<UIColor> UIColor::blackColor() {
    static const auto color = shared(0, 0, 0);
    return color;
}

std::shared_ptr<UIColor> UIColor::darkGrayColor() {
    static const auto color = shared(1.0 / 3, 1.0 / 3, 1.0 / 3);
    return color;
}

std::shared_ptr<UIColor> UIColor::lightGrayColor() {
    static const auto color = shared(2.0 / 3, 2.0 / 3, 2.0 / 3);
    return color;
}

std::shared_ptr<UIColor> UIColor::whiteColor() {
    static const auto color = shared(1, 1, 1);
    return color;
}

std::shared_ptr<UIColor> UIColor::grayColor() {
    static const auto color = shared(0.5, 0.5, 0.5);
    return color;
}

std::shared_ptr<UIColor> UIColor::redColor() {
    static const auto color = shared(1, 0, 0);
    return color;
}

std::shared_ptr<UIColor> UIColor::greenColor() {
    static const auto color = shared(0, 1, 0);
    return color;
}

std::shared_ptr<UIColor> UIColor::blueColor() {
    static const auto color = shared(0, 0, 1);
    return color;
}

std::shared_ptr<UIColor> UIColor::cyanColor() {
    static const auto color = shared(0, 1, 1);
    return color;
}

std::shared_ptr<UIColor> UIColor::yellowColor() {
    static const auto color = shared(1, 1, 0);
    return color;
}

std::shared_ptr<UIColor> UIColor::magentaColor() {
    static const auto color = shared(1, 0, 1);
    return color;
}

std::shared_ptr<UIColor> UIColor::orangeColor() {
    static const auto color = shared(1, 0.5, 0);
    return color;
}

std::shared_ptr<UIColor> UIColor::purpleColor() {
    static const auto color = shared(0.5, 0, 0.5);
    return color;
}

std::shared_ptr<UIColor> UIColor::brownColor() {
    static const auto color = shared(0.6, 0.4, 0.2);
    return color;
}

std::shared_ptr<UIColor> UIColor::clearColor() {
    static const auto color = shared(0, 0, 0, 0);
    return color;
}

std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(CGFloat alpha) const {
    return std::make_shared<UIColor>(CGColorCreateCopyWithAlpha(color_, alpha));
}

void UIColor::set() const {
    setFill();
    setStroke();
}

void UIColor::setFill() const {
    CGContextSetFillColorWithColor(UIGraphicsGetCurrentContext(), color_);
}

void UIColor::setStroke() const {
    CGContextSetStrokeColorWithColor(UIGraphicsGetCurrentContext(), color_);
}
