#include "UIActivityIndicatorView.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"

#include <cmath>
#include <numbers>

namespace {

UIActivityIndicatorViewStyle validStyle(UIActivityIndicatorViewStyle style) {
    switch (style) {
    case UIActivityIndicatorViewStyleWhiteLarge:
    case UIActivityIndicatorViewStyleWhite:
    case UIActivityIndicatorViewStyleGray:
        return style;
    }
    return UIActivityIndicatorViewStyleWhite;
}

} // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRectMake(0, 0, sizeForStyle(validStyle(style)), sizeForStyle(validStyle(style)))),
      style_(validStyle(style)) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

UIActivityIndicatorView::UIActivityIndicatorView(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

UIActivityIndicatorView::~UIActivityIndicatorView() {
    stepTimer_.invalidate();
}

CGFloat UIActivityIndicatorView::sizeForStyle(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20;
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    style_ = validStyle(style);
    setNeedsDisplay();
}

void UIActivityIndicatorView::startAnimating() {
    if (animating_)
        return;
    animating_ = true;
    startTime_ = Clock::shared().now();
    setHidden(false);
    setNeedsDisplay();
    updateTimer();
}

void UIActivityIndicatorView::stopAnimating() {
    if (!animating_)
        return;
    animating_ = false;
    if (hidesWhenStopped_)
        setHidden(true);
    setNeedsDisplay();
    updateTimer();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!animating_)
        setHidden(hides);
}

int UIActivityIndicatorView::currentStep() const {
    if (!animating_)
        return 0;
    double elapsed = Clock::shared().now() - startTime_;
    if (!(elapsed > 0))
        return 0;
    // A hair of tolerance, so that a step due exactly now counts as taken.
    return static_cast<int>(std::fmod(std::floor(elapsed / stepDuration + 1e-9), spokeCount));
}

void UIActivityIndicatorView::didMoveToWindow() {
    updateTimer();
}

void UIActivityIndicatorView::updateTimer() {
    // Steps only while animating on screen: a spinner in no window costs nothing.
    if (!animating_ || !window()) {
        stepTimer_.invalidate();
        return;
    }
    if (stepTimer_.isValid())
        return;
    std::weak_ptr<UIActivityIndicatorView> weak =
        std::static_pointer_cast<UIActivityIndicatorView>(weak_from_this().lock());
    // In phase with the steps counted from the start.
    double now = Clock::shared().now();
    double next = startTime_ + (std::floor((now - startTime_) / stepDuration) + 1) * stepDuration;
    stepTimer_ = RunLoop::main().scheduleAt(next, stepDuration, [weak] {
        if (auto spinner = weak.lock())
            spinner->setNeedsDisplay();
    });
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize /*size*/) const {
    CGFloat side = sizeForStyle(style_);
    return {side, side};
}

void UIActivityIndicatorView::drawRect(CGRect /*rect*/) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGRect b = bounds();
    CGFloat side = std::min(b.size.width, b.size.height);
    if (!(side > 0))
        return;
    const CGFloat cx = b.origin.x + b.size.width / 2, cy = b.origin.y + b.size.height / 2;
    const CGFloat outer = side * 0.47, inner = side * 0.24;
    const CGFloat gray = style_ == UIActivityIndicatorViewStyleGray ? 0.5 : 1.0;
    const int lead = currentStep();
    CGContextSaveGState(context);
    CGContextSetLineWidth(context, side * (style_ == UIActivityIndicatorViewStyleWhiteLarge ? 0.095 : 0.1));
    CGContextSetLineCap(context, kCGLineCapRound);
    for (int i = 0; i < spokeCount; ++i) {
        // The leading spoke is brightest; those behind it fade.
        int behind = (lead - i + spokeCount) % spokeCount;
        CGFloat alpha = 1.0 - 0.75 * behind / (spokeCount - 1);
        double angle = i * 2 * std::numbers::pi / spokeCount;
        double dx = std::sin(angle), dy = -std::cos(angle);
        CGContextSetRGBStrokeColor(context, gray, gray, gray, alpha);
        CGContextBeginPath(context);
        CGContextMoveToPoint(context, cx + dx * inner, cy + dy * inner);
        CGContextAddLineToPoint(context, cx + dx * outer, cy + dy * outer);
        CGContextStrokePath(context);
    }
    CGContextRestoreGState(context);
}
