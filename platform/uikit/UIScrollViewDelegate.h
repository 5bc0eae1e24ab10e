#pragma once

class UIScrollView;

// What a scroll view tells the object that watches it. Every operation is optional: the defaults
// do nothing.
//
// Order of one drag that is let go with somewhere to go: willBeginDragging, didScroll (as the
// finger moves), didEndDragging(willDecelerate true), willBeginDecelerating, didScroll (as the
// content glides), didEndDecelerating. A drag let go where it may rest ends with
// didEndDragging(willDecelerate false) and nothing after. An animated setContentOffset ends with
// didEndScrollingAnimation. A motion cut short (by a new touch or a new offset) reports no end.
class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    // The content offset changed, by any means.
    virtual void scrollViewDidScroll(UIScrollView& /*scrollView*/) {}
    virtual void scrollViewWillBeginDragging(UIScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndDragging(UIScrollView& /*scrollView*/, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(UIScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView& /*scrollView*/) {}
};
