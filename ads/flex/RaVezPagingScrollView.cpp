/*
 * Builds a paging scroll area that fills the view. Once setNumberOfPages has run, it also holds a
 * touch-forwarding view spanning all pages and a page indicator at the bottom. Content goes into
 * the forwarding view, shifted by whole page widths. As delegate of its scroll area, it updates
 * the indicator and appends a "page,time" record on each change of the nearest page. It raises the
 * indicator's alpha during touches and dragging, and fades it back with a view animation when
 * dragging or a scroll animation ends.
 */
#include "RaVezPagingScrollView.h"

#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/flex/RaVezFlexAnimations.h"
#include "ads/flex/RaVezTouchForwardingView.h"
#include "platform/foundation/NSStringUtilities.h"
#include "platform/uikit/CGGeometry.h"
#include "platform/uikit/UIPageControl.h"
#include "platform/uikit/UIScrollView.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Page numbers above INT_MAX become INT_MAX for the int-based indicator and records.
int saturatedInt(unsigned value) {
    return value > unsigned(INT_MAX) ? INT_MAX : int(value);
}

} // namespace

std::shared_ptr<RaVezPagingScrollView> RaVezPagingScrollView::create(CGRect frame, unsigned initialPage) {
    // The delegate is set here, not in the constructor, because the cast needs a shared_ptr that
    // already owns the view.
    auto view = std::shared_ptr<RaVezPagingScrollView>(new RaVezPagingScrollView(frame, initialPage));
    view->scrollView_->setDelegate(std::static_pointer_cast<UIScrollViewDelegate>(view));
    return view;
}

RaVezPagingScrollView::RaVezPagingScrollView(CGRect frame, unsigned initialPage)
    : UIView(frame), initialPage_(initialPage), uiTag_(defaultTag) {
    scrollView_ = std::make_shared<UIScrollView>(bounds());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    // With cancelling and delayed content touches, a swipe becomes scrolling and the content's
    // touch is cancelled rather than ended.
    scrollView_->setCanCancelContentTouches(true);
    scrollView_->setDelaysContentTouches(true);
    addSubview(scrollView_);
}

RaVezPagingScrollView::~RaVezPagingScrollView() = default;

void RaVezPagingScrollView::setNumberOfPages(unsigned pages, std::weak_ptr<UIResponder> touchDelegate) {
    const CGSize page = scrollView_->bounds().size;
    // For example, 3 pages of a 320-point scroll area give content 960 points wide.
    const CGFloat contentWidth = CGFloat(pages) * page.width;
    scrollView_->setContentSize({contentWidth, page.height});

    // The old forwarding view leaves together with any content already added to it.
    if (touchForwardingView_)
        touchForwardingView_->removeFromSuperview();
    touchForwardingView_ = std::make_shared<RaVezTouchForwardingView>(
        CGRectMake(0, 0, contentWidth, page.height), std::move(touchDelegate));
    // Behind everything else in the scroll area.
    scrollView_->insertSubviewAtIndex(touchForwardingView_, 0);

    if (pageControl_)
        pageControl_->removeFromSuperview();
    pageControl_ = std::make_shared<UIPageControl>();
    const int count = saturatedInt(pages);
    const CGSize dots = pageControl_->sizeForNumberOfPages(count);
    const CGRect b = bounds();
    // Centred horizontally at the bottom: in a 320-point view, dots 50 points wide put the
    // 12-point-tall indicator at x 135.
    pageControl_->setFrame(CGRectMake((b.size.width - dots.width) * 0.5, b.size.height - pageControlHeight,
                                      dots.width, pageControlHeight));
    pageControl_->setHidesForSinglePage(true);
    pageControl_->setNumberOfPages(count);
    pageControl_->setCurrentPage(saturatedInt(initialPage_));
    pageControl_->setAlpha(pageControlIdleAlpha);
    pageControl_->setTransform(CGAffineTransformMakeScale(pageControlScale, pageControlScale));
    // The indicator takes no touches, so they reach the scroll area below it.
    pageControl_->setUserInteractionEnabled(false);
    addSubview(pageControl_);
}

void RaVezPagingScrollView::addContentSubview(const std::shared_ptr<UIView>& view, unsigned page) {
    // Before setNumberOfPages there is no forwarding view, and the view is silently not added.
    if (!view || !touchForwardingView_)
        return;
    CGRect frame = view->frame();
    // For example, a frame at x 10 on page 2 of a 320-point area lands at x 650.
    frame.origin.x += CGFloat(page) * scrollView_->bounds().size.width;
    view->setFrame(frame);
    touchForwardingView_->addSubview(view);
}

void RaVezPagingScrollView::fadePageControl(double duration) {
    UIView::beginAnimations(std::string(fadeAnimationID));
    UIView::setAnimationDuration(duration);
    UIView::setAnimationCurve(UIViewAnimationCurveEaseIn);
    // Beginning from the current state lets a fade start from whatever alpha the indicator has
    // now.
    UIView::setAnimationBeginsFromCurrentState(true);
    if (pageControl_)
        pageControl_->setAlpha(pageControlIdleAlpha);
    UIView::commitAnimations();
}

void RaVezPagingScrollView::recordScrollToNewPage(unsigned page) {
    const auto container = containerView_.lock();
    const double time = container ? container->timeIntervalSinceFirstRender() : 0.0;
    // The page as a decimal integer, a comma, then the container time in seconds; without a
    // container the time is 0.
    storedScrolls_.push_back(std::to_string(saturatedInt(page)) + "," + formattedFixed(time, 6));
}

Value RaVezPagingScrollView::userInteractionHistory() const {
    // Always an array, empty before any scroll, unlike the touch recorder's absent value.
    Array records;
    records.reserve(storedScrolls_.size());
    for (const auto& record : storedScrolls_)
        records.push_back(Value::string(record));
    return Value::array(std::move(records));
}

int RaVezPagingScrollView::shownInitialPage() const {
    const int pages = pageControl_ ? pageControl_->numberOfPages() : 0;
    // For example, initial page 5 with 3 pages shows page 2; with no indicator it shows page 0.
    return std::clamp(saturatedInt(initialPage_), 0, std::max(pages - 1, 0));
}

void RaVezPagingScrollView::viewDidAppear() {
    // Shows the page the indicator already shows, so no scroll is recorded.
    scrollView_->setContentOffset({CGFloat(shownInitialPage()) * bounds().size.width, 0}, false);
    if (pageControl_)
        pageControl_->setAlpha(pageControlScrollingAlpha);
    fadePageControl(pageControlFadeDuration);
    RaVezFlexAnimations::addAnimationToLayer(animation_, *layer());
}

void RaVezPagingScrollView::scrollViewDidScroll(UIScrollView& scrollView) {
    const CGFloat width = scrollView.bounds().size.width;
    if (pageControl_ && width > 0) {
        // The page whose left edge is nearest: it changes half-way between two pages.
        const double page = std::floor((scrollView.contentOffset().x - 0.5 * width) / width) + 1;
        // Non-finite offsets are skipped before the conversion to int.
        if (std::isfinite(page)) {
            const int last = std::max(pageControl_->numberOfPages() - 1, 0);
            const int current = int(std::clamp(page, 0.0, double(last)));
            // Only a change is recorded, so repeated callbacks within one page add a single
            // record.
            if (current != pageControl_->currentPage()) {
                recordScrollToNewPage(unsigned(current));
                pageControl_->setCurrentPage(current);
            }
        }
    }
    // The finger is still on it.
    if (pageControl_ && !scrollView.isDecelerating())
        pageControl_->setAlpha(pageControlScrollingAlpha);
}

// Fades whether or not deceleration follows; scroll callbacks during deceleration leave the alpha
// alone.
void RaVezPagingScrollView::scrollViewDidEndDragging(UIScrollView& /*scrollView*/, bool /*willDecelerate*/) {
    fadePageControl(pageControlFadeDuration);
}

void RaVezPagingScrollView::scrollViewDidEndScrollingAnimation(UIScrollView& /*scrollView*/) {
    fadePageControl(pageControlFadeDuration);
}

bool RaVezPagingScrollView::touchesShouldBegin(const UITouchSet& /*touches*/,
                                               const std::shared_ptr<UIEvent>& /*event*/,
                                               const std::shared_ptr<UIView>& /*contentView*/) {
    if (pageControl_)
        pageControl_->setAlpha(pageControlScrollingAlpha);
    return true;
}
