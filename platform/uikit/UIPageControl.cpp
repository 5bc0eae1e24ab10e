/*
 * Keeps the page count and current page within range, and lays the dots out as a row centred in
 * the bounds. Drawing covers only the dots the dirty rectangle touches. sizeForNumberOfPages and
 * rectForDot share dotPitch, so sizing, layout and drawing agree. A tap is handled in
 * touchesEnded, which moves one page toward the tapped half and then sends value-changed.
 */
#include "UIPageControl.h"

#include "CGGeometry.h"
#include "UITouch.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"

#include <algorithm>
#include <cmath>

void UIPageControl::setNumberOfPages(int pages) {
    numberOfPages_ = std::max(pages, 0);
    // The current page is re-clamped so it stays valid. On page 4 of 5, setting 3 pages moves it
    // to 2. With 0 pages the upper bound is max(-1, 0), which is 0.
    currentPage_ = std::clamp(currentPage_, 0, std::max(numberOfPages_ - 1, 0));
    setNeedsDisplay();
}

void UIPageControl::setCurrentPage(int page) {
    currentPage_ = std::clamp(page, 0, std::max(numberOfPages_ - 1, 0));
    setNeedsDisplay();
}

void UIPageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    setNeedsDisplay();
}

bool UIPageControl::showsDots() const {
    return numberOfPages_ > 1 || (numberOfPages_ == 1 && !hidesForSinglePage_);
}

CGSize UIPageControl::sizeForNumberOfPages(int pages) const {
    if (pages <= 0)
        return {0, controlHeight};
    // n dots span n pitches less the gap after the last one. For example, 3 pages give 3*16 - (16
    // - 7) = 39 points wide.
    return {CGFloat(pages) * dotPitch - (dotPitch - dotDiameter), controlHeight};
}

CGRect UIPageControl::rectForDot(int page) const {
    CGRect b = bounds();
    const CGFloat rowWidth = sizeForNumberOfPages(numberOfPages_).width;
    const CGFloat left = CGRectGetMidX(b) - rowWidth / 2;
    return CGRectMake(left + page * dotPitch, CGRectGetMidY(b) - dotDiameter / 2, dotDiameter, dotDiameter);
}

CGSize UIPageControl::sizeThatFits(CGSize /*size*/) const {
    return sizeForNumberOfPages(numberOfPages_);
}

bool UIPageControl::pointInside(CGPoint point, const std::shared_ptr<UIEvent>& event) const {
    return showsDots() && UIControl::pointInside(point, event);
}

void UIPageControl::drawRect(CGRect rect) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context || !showsDots())
        return;
    // Only the dots inside the rectangle asked for: the page count comes from outside and may be
    // far more than fit.
    const CGFloat firstLeft = rectForDot(0).origin.x;
    // Turns the rectangle's edges into page indices, and subtracting dotDiameter keeps a dot whose
    // right part lies inside. With firstLeft 0 and a rect from 20 to 40, from = floor(13/16) = 0
    // and to = ceil(40/16) = 3.
    const double from = std::floor((CGRectGetMinX(rect) - firstLeft - dotDiameter) / dotPitch);
    const double to = std::ceil((CGRectGetMaxX(rect) - firstLeft) / dotPitch);
    if (!std::isfinite(from) || !std::isfinite(to))
        return;
    // showsDots guarantees at least one page here, so the upper clamp bound is never negative.
    const int first = int(std::clamp(from, 0.0, double(numberOfPages_ - 1)));
    const int last = int(std::clamp(to, 0.0, double(numberOfPages_ - 1)));
    CGContextSaveGState(context);
    for (int page = first; page <= last; ++page) {
        CGContextSetRGBFillColor(context, 1, 1, 1, page == currentPage_ ? 1.0 : otherPageAlpha);
        CGContextFillEllipseInRect(context, rectForDot(page));
    }
    CGContextRestoreGState(context);
}

void UIPageControl::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    // Captured before UIControl::touchesEnded runs, since that call may change the tracking state.
    // The shared pointer is what locationInView takes.
    const bool wasTracking = isEnabled() && isTracking();
    auto self = std::static_pointer_cast<UIPageControl>(shared_from_this());
    UIControl::touchesEnded(touches, event);
    auto touch = touches.anyObject();
    if (!wasTracking || !touch)
        return;
    const CGPoint point = touch->locationInView(self);
    if (!CGRectContainsPoint(bounds(), point))
        return;
    // A tap left of centre goes back and anywhere else goes forward. At either end the new page is
    // out of range and ignored, so nothing is sent.
    const int page = point.x < CGRectGetMidX(bounds()) ? currentPage_ - 1 : currentPage_ + 1;
    if (page < 0 || page >= numberOfPages_)
        return;
    setCurrentPage(page);
    sendActionsForControlEvents(UIControlEventValueChanged, event);
}
