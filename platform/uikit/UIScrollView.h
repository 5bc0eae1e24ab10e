#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class UIScrollViewDelegate;

// A view that shows part of a larger content and moves it under the finger. The content offset
// is the origin of the bounds: subviews placed at (x, y) show at (x, y) minus the offset.
//
// Offsets. setContentOffset takes any finite point (as on the phone it is not held to the
// content); a drag and everything that settles after it keep to the range from (0, 0) to the
// content size minus the bounds size (none below zero). A drag past an edge moves the content
// half as far as the finger while bouncing, and not at all without bouncing; letting go past an
// edge glides back to it. Non-finite offsets and sizes are ignored; a negative content size
// counts as zero.
//
// Touches. While scrolling is enabled the scroll view takes every touch that lands in it (its
// hitTest answers itself) and decides what the content gets:
//   - a touch that lands on content is handed to it contentTouchDelay seconds later when
//     delaysContentTouches is on (at once when off), or at once when it is lifted before that,
//     provided touchesShouldBegin agrees;
//   - a finger that moves more than dragThreshold points along an axis the content can scroll on
//     becomes a drag: a touch the content has not yet had never reaches it, one it has is
//     cancelled (touchesCancelled) when canCancelContentTouches is on and
//     touchesShouldCancelInContentView agrees; otherwise the content keeps the touch and nothing
//     scrolls.
// The content's touches keep the scroll view as their view (locations are right in any view).
// Touches a content view passes on to its next responder travel on past the scroll view. A touch
// on a gliding scroll view stops it and reaches no content.
//
// Letting go. Without paging, a release faster than minimumDecelerationSpeed glides on, slowing
// with decelerationTime as time constant, and stops at the edges. With paging, pages are
// multiples of the bounds size; the drag settles on the nearest page, or, when the finger is let
// go at pagingFlickSpeed or faster, on the next page edge in the direction of the flick; the
// settling takes pagingDuration. Velocity is measured over the last velocitySampleWindow
// seconds of the drag, so a finger that stopped before lifting has none.
//
// Motions (gliding, settling, animated offsets) are timed on the shared Clock and stepped by a
// run-loop timer every motionInterval seconds while they run.
//
// Scroll indicators are not drawn; their settings are kept for callers. Main thread only.
class UIScrollView : public UIView {
public:
    static constexpr double contentTouchDelay = 0.15;
    static constexpr CGFloat dragThreshold = 10;
    static constexpr double velocitySampleWindow = 0.1;
    static constexpr CGFloat minimumDecelerationSpeed = 50;
    static constexpr double decelerationTime = 0.5;
    static constexpr CGFloat pagingFlickSpeed = 200;
    static constexpr double pagingDuration = 0.3;
    static constexpr double animatedOffsetDuration = 0.3;
    static constexpr double motionInterval = 1.0 / 60;

    explicit UIScrollView(CGRect frame = CGRectZero);
    ~UIScrollView() override;
    std::string className() const override { return "UIScrollView"; }

    std::weak_ptr<UIScrollViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<UIScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    CGPoint contentOffset() const { return bounds().origin; }
    // Stops any motion; tells the delegate didScroll when the offset changed.
    void setContentOffset(CGPoint offset);
    // Animated: moves there over animatedOffsetDuration and ends with didEndScrollingAnimation
    // (nothing when already there).
    void setContentOffset(CGPoint offset, bool animated);
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Lets the content be dragged (and bounce) along an axis even when it fits.
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalScrollIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalScrollIndicator_ = shows; }
    bool showsVerticalScrollIndicator() const { return showsVerticalScrollIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVerticalScrollIndicator_ = shows; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool delays) { delaysContentTouches_ = delays; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool can) { canCancelContentTouches_ = can; }

    // A finger is down on the scroll view.
    bool isTracking() const { return touch_ != nullptr; }
    // The finger has moved far enough to scroll.
    bool isDragging() const { return dragging_; }
    // Gliding or settling after a drag.
    bool isDecelerating() const { return motion_.has_value() && motion_->decelerating; }

    // Hooks for subclasses: whether the content view may have a touch that landed on it, and
    // whether a drag may take back a touch the content already has.
    virtual bool touchesShouldBegin(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event,
                                    const std::shared_ptr<UIView>& contentView);
    virtual bool touchesShouldCancelInContentView(const std::shared_ptr<UIView>& contentView);

    std::shared_ptr<UIView> hitTest(CGPoint point, const std::shared_ptr<UIEvent>& event) override;
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

protected:
    // For subclasses that show content by the offset (a table's rows): the offset has just
    // changed, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}

private:
    enum class ContentState { None, Pending, Began, Refused };
    struct Sample {
        double time;
        CGPoint point;
    };
    struct Motion {
        CGPoint from;
        CGPoint to;
        double start;
        double duration;
        bool decelerating;
    };

    bool ownsTouch(const UITouchSet& touches) const;
    // Where the finger is, in a frame that does not move with the content.
    CGPoint fingerPoint(const UITouch& touch);
    CGPoint maximumOffset() const;
    CGPoint clampedOffset(CGPoint offset) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    void applyOffset(CGPoint offset);
    void beginDragging(CGPoint finger);
    void dragTo(CGPoint finger);
    void endDragging(CGPoint velocity);
    void addSample(CGPoint finger);
    CGPoint releaseVelocity() const;
    CGPoint restingOffset(CGPoint velocity, double& duration) const;
    void settleIfOutOfPlace();

    void startMotion(CGPoint to, double duration, bool decelerating);
    void stepMotion();
    void stopMotion();

    void deliverPendingContentTouch(const std::shared_ptr<UIEvent>& event);
    void cancelContentTouch(const std::shared_ptr<UIEvent>& event);
    void forgetTouch();
    template <typename Call> void toContent(Call&& call);
    template <typename Call> void tellDelegate(Call&& call);

    std::weak_ptr<UIScrollViewDelegate> delegate_;
    CGSize contentSize_ = CGSizeZero;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceHorizontal_ = false;
    bool alwaysBounceVertical_ = false;
    bool showsHorizontalScrollIndicator_ = true;
    bool showsVerticalScrollIndicator_ = true;
    bool scrollsToTop_ = true;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;

    // The one finger being tracked.
    std::shared_ptr<UITouch> touch_;
    CGPoint touchStart_ = CGPointZero;
    bool caughtMotion_ = false;
    std::shared_ptr<UIView> contentView_;
    ContentState contentState_ = ContentState::None;
    RunLoop::TimerHandle contentTimer_;
    // Content views pass touches up the responder chain through this view; those are not ours.
    int deliveringToContent_ = 0;

    bool dragging_ = false;
    bool dragsHorizontally_ = false;
    bool dragsVertically_ = false;
    CGPoint dragAnchorFinger_ = CGPointZero;
    CGPoint dragAnchorOffset_ = CGPointZero;
    std::vector<Sample> samples_;

    std::optional<Motion> motion_;
    std::uint64_t motionGeneration_ = 0;
    RunLoop::TimerHandle motionTimer_;
};
