#pragma once

#include "ads/flex/RaVezFlexAdViewProtocol.h"
#include "platform/uikit/UIScrollViewDelegate.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class RaVezTouchForwardingView;
class UIPageControl;
class UIScrollView;

// A flex ad's page-flipping element: a horizontally paging scroll area holding pages of element
// views side by side, with a small dimmed page indicator at the bottom that brightens while the
// user swipes and fades back afterwards. Every change of page is recorded, with the time on the
// container's clock, as the element's interaction history. Taps on the content reach the
// container through a touch-forwarding view that covers the whole content; a swipe turns into
// scrolling and the content's touch ends as a cancellation, so it makes no click.
//
// The assembly sets the pages (with the container as touch delegate) before adding content, since
// content added earlier goes with the old forwarding view. Pages and the initial page are kept to
// the pages that exist; with a scroll width of zero or less no page is computed.
class RaVezPagingScrollView : public UIView, public RaVezFlexAdViewProtocol, public UIScrollViewDelegate {
public:
    static constexpr const char* defaultTag = "scroll";
    static constexpr CGFloat pageControlHeight = 12.0;
    static constexpr CGFloat pageControlIdleAlpha = 0.35;
    static constexpr CGFloat pageControlScrollingAlpha = 1.0;
    static constexpr CGFloat pageControlScale = 0.7;
    static constexpr double pageControlFadeDuration = 1.0;
    static constexpr const char* fadeAnimationID = "fadePageControl";

    // The view with its scroll area (which it is the delegate of) and no pages yet.
    static std::shared_ptr<RaVezPagingScrollView> create(CGRect frame, unsigned initialPage);
    ~RaVezPagingScrollView() override;
    std::string className() const override { return "RaVezPagingScrollView"; }

    const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
    // None until the pages are set.
    const std::shared_ptr<UIPageControl>& pageControl() const { return pageControl_; }
    unsigned initialPage() const { return initialPage_; }

    // Sizes the content for `pages` pages of the scroll area's size, replaces the forwarding view
    // (delegate `touchDelegate`) and the page indicator.
    void setNumberOfPages(unsigned pages, std::weak_ptr<UIResponder> touchDelegate);
    // Adds `view` to the forwarding view, its frame taken relative to page `page`.
    void addContentSubview(const std::shared_ptr<UIView>& view, unsigned page);
    // Fades the indicator to its idle alpha over `duration` seconds.
    void fadePageControl(double duration);
    // Appends "page,seconds" to the records.
    void recordScrollToNewPage(unsigned page);

    const std::vector<std::string>& storedScrolls() const { return storedScrolls_; }
    void setStoredScrolls(std::vector<std::string> scrolls) { storedScrolls_ = std::move(scrolls); }
    const std::shared_ptr<RaVezTouchForwardingView>& touchForwardingView() const {
        return touchForwardingView_;
    }
    void setTouchForwardingView(std::shared_ptr<RaVezTouchForwardingView> view) {
        touchForwardingView_ = std::move(view);
    }
    std::shared_ptr<RaVezFlexAdContainerView> containerView() const { return containerView_.lock(); }

    // RaVezFlexAdViewProtocol
    const std::shared_ptr<CAAnimation>& animation() const override { return animation_; }
    void setAnimation(std::shared_ptr<CAAnimation> animation) override { animation_ = std::move(animation); }
    const std::optional<std::string>& uiTag() const override { return uiTag_; }
    void setUiTag(std::optional<std::string> tag) override { uiTag_ = std::move(tag); }
    // The scroll records as an array of strings, empty included.
    Value userInteractionHistory() const override;
    // Shows the initial page, brightens the indicator and fades it, starts the animation.
    void viewDidAppear() override;
    bool respondsToSetContainerView() const override { return true; }
    void setContainerView(std::weak_ptr<RaVezFlexAdContainerView> container) override {
        containerView_ = std::move(container);
    }

    // UIScrollViewDelegate
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    void scrollViewDidEndDragging(UIScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) override;

    // Brightens the indicator and lets the touch begin.
    bool touchesShouldBegin(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event,
                            const std::shared_ptr<UIView>& contentView);

private:
    RaVezPagingScrollView(CGRect frame, unsigned initialPage);
    // The page the initial page stands for among those that exist.
    int shownInitialPage() const;

    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<UIPageControl> pageControl_;
    unsigned initialPage_;
    std::shared_ptr<CAAnimation> animation_;
    std::optional<std::string> uiTag_;
    std::shared_ptr<RaVezTouchForwardingView> touchForwardingView_;
    std::vector<std::string> storedScrolls_;
    std::weak_ptr<RaVezFlexAdContainerView> containerView_;
};
