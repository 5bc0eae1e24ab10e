#include "UIScrollView.h"

#include "UIEvent.h"
#include "UIScrollViewDelegate.h"
#include "UITouch.h"
#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

bool finitePoint(CGPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool samePoint(CGPoint a, CGPoint b) {
    return a.x == b.x && a.y == b.y;
}

// Past an edge the content follows the finger at half speed while bouncing, not at all otherwise.
CGFloat resisted(CGFloat value, CGFloat low, CGFloat high, bool bounces) {
    if (value < low)
        return bounces ? low - (low - value) / 2 : low;
    if (value > high)
        return bounces ? high + (value - high) / 2 : high;
    return value;
}

// The page edge a paging drag comes to rest on. A hair of tolerance keeps an offset that is a
// page multiple up to rounding from counting as past it.
CGFloat pageEdge(CGFloat offset, CGFloat velocity, CGFloat page, CGFloat maximum) {
    if (!(page > 0))
        return std::clamp(offset, CGFloat(0), maximum);
    const double pages = offset / page;
    double target;
    if (velocity >= UIScrollView::pagingFlickSpeed)
        target = std::ceil(pages - 1e-6);
    else if (velocity <= -UIScrollView::pagingFlickSpeed)
        target = std::floor(pages + 1e-6);
    else
        target = std::round(pages);
    return std::clamp(CGFloat(target * page), CGFloat(0), maximum);
}

double easeOut(double u) {
    const double rest = 1 - u;
    return 1 - rest * rest * rest;
}

} // namespace

UIScrollView::UIScrollView(CGRect frame) : UIView(frame) {
    setClipsToBounds(true);
}

UIScrollView::~UIScrollView() {
    contentTimer_.invalidate();
    motionTimer_.invalidate();
}

// ---- Offsets and sizes

void UIScrollView::setContentOffset(CGPoint offset) {
    if (!finitePoint(offset))
        return;
    stopMotion();
    if (dragging_) {
        // The drag goes on from the new place rather than jumping back under the finger.
        dragAnchorOffset_ = offset;
        dragAnchorFinger_ = samples_.empty() ? dragAnchorFinger_ : samples_.back().point;
    }
    applyOffset(offset);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    if (!finitePoint(offset))
        return;
    if (samePoint(offset, contentOffset())) {
        stopMotion();
        return;
    }
    startMotion(offset, animatedOffsetDuration, false);
}

void UIScrollView::setContentSize(CGSize size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height))
        return;
    contentSize_ = {std::max(size.width, CGFloat(0)), std::max(size.height, CGFloat(0))};
}

CGPoint UIScrollView::maximumOffset() const {
    CGSize visible = bounds().size;
    return {std::max(contentSize_.width - visible.width, CGFloat(0)),
            std::max(contentSize_.height - visible.height, CGFloat(0))};
}

CGPoint UIScrollView::clampedOffset(CGPoint offset) const {
    CGPoint high = maximumOffset();
    return {std::clamp(offset.x, CGFloat(0), high.x), std::clamp(offset.y, CGFloat(0), high.y)};
}

bool UIScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal_ || contentSize_.width > bounds().size.width;
}

bool UIScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ || contentSize_.height > bounds().size.height;
}

void UIScrollView::applyOffset(CGPoint offset) {
    CGRect b = bounds();
    if (samePoint(b.origin, offset))
        return;
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange();
    tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewDidScroll(*this); });
}

// ---- Touches

std::shared_ptr<UIView> UIScrollView::hitTest(CGPoint point, const std::shared_ptr<UIEvent>& event) {
    auto hit = UIView::hitTest(point, event);
    if (!hit || !scrollEnabled_)
        return hit;
    auto self = std::static_pointer_cast<UIView>(weak_from_this().lock());
    return self ? self : hit;
}

bool UIScrollView::touchesShouldBegin(const UITouchSet& /*touches*/,
                                      const std::shared_ptr<UIEvent>& /*event*/,
                                      const std::shared_ptr<UIView>& /*contentView*/) {
    return true;
}

bool UIScrollView::touchesShouldCancelInContentView(const std::shared_ptr<UIView>& /*contentView*/) {
    return true;
}

bool UIScrollView::ownsTouch(const UITouchSet& touches) const {
    auto touch = touches.anyObject();
    return deliveringToContent_ == 0 && touch && touch == touch_;
}

CGPoint UIScrollView::fingerPoint(const UITouch& touch) {
    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    CGPoint inBounds = touch.locationInView(self);
    CGPoint offset = contentOffset();
    return {inBounds.x - offset.x, inBounds.y - offset.y};
}

void UIScrollView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    auto touch = touches.anyObject();
    bool fresh = touch && touch->view().get() == this && deliveringToContent_ == 0 && scrollEnabled_;
    if (!fresh) {
        UIView::touchesBegan(touches, event);
        return;
    }
    if (touch_ && touch_->phase() != UITouchPhaseEnded && touch_->phase() != UITouchPhaseCancelled)
        return; // one finger at a time
    auto self = std::static_pointer_cast<UIScrollView>(shared_from_this());
    forgetTouch();
    touch_ = touch;
    touchStart_ = fingerPoint(*touch);
    samples_ = {{touch->timestamp(), touchStart_}};
    caughtMotion_ = motion_.has_value();
    stopMotion();
    if (caughtMotion_)
        return;

    auto hit = UIView::hitTest(touch->locationInView(self), event);
    if (!hit || hit == self)
        return;
    contentView_ = hit;
    contentState_ = ContentState::Pending;
    if (!delaysContentTouches_) {
        deliverPendingContentTouch(event);
        return;
    }
    std::weak_ptr<UIScrollView> weak = self;
    contentTimer_ = RunLoop::main().schedule(contentTouchDelay, [weak] {
        if (auto scrollView = weak.lock())
            scrollView->deliverPendingContentTouch(nullptr);
    });
}

void UIScrollView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (!ownsTouch(touches)) {
        UIView::touchesMoved(touches, event);
        return;
    }
    auto self = shared_from_this();
    const CGPoint finger = fingerPoint(*touch_);
    addSample(finger);

    if (dragging_) {
        dragTo(finger);
        return;
    }
    const bool horizontal = canScrollHorizontally() && std::abs(finger.x - touchStart_.x) > dragThreshold;
    const bool vertical = canScrollVertically() && std::abs(finger.y - touchStart_.y) > dragThreshold;
    if (horizontal || vertical) {
        if (contentState_ == ContentState::Began) {
            if (!canCancelContentTouches_ || !touchesShouldCancelInContentView(contentView_)) {
                toContent([&](UIView& content) { content.touchesMoved(touches, event); });
                return;
            }
            cancelContentTouch(event);
        } else if (contentState_ == ContentState::Pending) {
            contentTimer_.invalidate();
            contentState_ = ContentState::None;
        }
        if (touch_)
            beginDragging(finger);
        return;
    }
    if (contentState_ == ContentState::Began)
        toContent([&](UIView& content) { content.touchesMoved(touches, event); });
}

void UIScrollView::touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (!ownsTouch(touches)) {
        UIView::touchesEnded(touches, event);
        return;
    }
    auto self = shared_from_this();
    addSample(fingerPoint(*touch_));
    if (dragging_) {
        CGPoint velocity = releaseVelocity();
        forgetTouch();
        endDragging(velocity);
        return;
    }
    // A tap lifted before the delay is over still reaches the content, begin and end at once.
    if (contentState_ == ContentState::Pending)
        deliverPendingContentTouch(event);
    if (contentState_ == ContentState::Began && touch_)
        toContent([&](UIView& content) { content.touchesEnded(touches, event); });
    const bool caught = caughtMotion_;
    forgetTouch();
    if (caught)
        settleIfOutOfPlace();
}

void UIScrollView::touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) {
    if (!ownsTouch(touches)) {
        UIView::touchesCancelled(touches, event);
        return;
    }
    auto self = shared_from_this();
    if (contentState_ == ContentState::Began)
        toContent([&](UIView& content) { content.touchesCancelled(touches, event); });
    const bool wasDragging = dragging_;
    const bool caught = caughtMotion_;
    forgetTouch();
    if (wasDragging)
        endDragging(CGPointZero);
    else if (caught)
        settleIfOutOfPlace();
}

void UIScrollView::deliverPendingContentTouch(const std::shared_ptr<UIEvent>& event) {
    if (contentState_ != ContentState::Pending || !touch_ || !contentView_)
        return;
    contentTimer_.invalidate();
    auto self = shared_from_this();
    auto delivered = event ? event : std::make_shared<UIEvent>(UITouchSet{touch_}, Clock::shared().now());
    UITouchSet touches{touch_};
    if (!touchesShouldBegin(touches, delivered, contentView_)) {
        contentState_ = ContentState::Refused;
        return;
    }
    contentState_ = ContentState::Began;
    toContent([&](UIView& content) { content.touchesBegan(touches, delivered); });
}

void UIScrollView::cancelContentTouch(const std::shared_ptr<UIEvent>& event) {
    contentState_ = ContentState::None;
    if (!touch_)
        return;
    UITouchSet touches{touch_};
    toContent([&](UIView& content) { content.touchesCancelled(touches, event); });
}

void UIScrollView::forgetTouch() {
    contentTimer_.invalidate();
    touch_.reset();
    contentView_.reset();
    contentState_ = ContentState::None;
    caughtMotion_ = false;
    dragging_ = false;
    samples_.clear();
}

template <typename Call> void UIScrollView::toContent(Call&& call) {
    auto content = contentView_;
    if (!content)
        return;
    ++deliveringToContent_;
    call(*content);
    --deliveringToContent_;
}

template <typename Call> void UIScrollView::tellDelegate(Call&& call) {
    if (auto delegate = delegate_.lock())
        call(*delegate);
}

// ---- Dragging

void UIScrollView::beginDragging(CGPoint finger) {
    dragging_ = true;
    dragsHorizontally_ = canScrollHorizontally();
    dragsVertically_ = canScrollVertically();
    // Scrolling starts from where the finger crossed the threshold, so the content does not jump.
    dragAnchorFinger_ = finger;
    dragAnchorOffset_ = contentOffset();
    tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewWillBeginDragging(*this); });
}

void UIScrollView::dragTo(CGPoint finger) {
    CGPoint target = contentOffset();
    CGPoint high = maximumOffset();
    if (dragsHorizontally_)
        target.x = resisted(dragAnchorOffset_.x - (finger.x - dragAnchorFinger_.x), 0, high.x, bounces_);
    if (dragsVertically_)
        target.y = resisted(dragAnchorOffset_.y - (finger.y - dragAnchorFinger_.y), 0, high.y, bounces_);
    applyOffset(target);
}

void UIScrollView::addSample(CGPoint finger) {
    const double time = touch_->timestamp();
    samples_.push_back({time, finger});
    std::erase_if(samples_, [time](const Sample& s) { return s.time < time - velocitySampleWindow; });
}

CGPoint UIScrollView::releaseVelocity() const {
    if (samples_.size() < 2)
        return CGPointZero;
    const Sample& first = samples_.front();
    const Sample& last = samples_.back();
    const double elapsed = last.time - first.time;
    if (!(elapsed > 0))
        return CGPointZero;
    // The content moves against the finger.
    return {dragsHorizontally_ ? -(last.point.x - first.point.x) / elapsed : 0,
            dragsVertically_ ? -(last.point.y - first.point.y) / elapsed : 0};
}

CGPoint UIScrollView::restingOffset(CGPoint velocity, double& duration) const {
    const CGPoint offset = contentOffset();
    const CGPoint high = maximumOffset();
    const CGSize page = bounds().size;
    CGPoint rest = offset;
    if (pagingEnabled_) {
        if (dragsHorizontally_)
            rest.x = pageEdge(offset.x, velocity.x, page.width, high.x);
        if (dragsVertically_)
            rest.y = pageEdge(offset.y, velocity.y, page.height, high.y);
        duration = pagingDuration;
        return rest;
    }
    const double speed = std::hypot(velocity.x, velocity.y);
    const bool glides = speed >= minimumDecelerationSpeed;
    if (dragsHorizontally_)
        rest.x = std::clamp(offset.x + (glides ? velocity.x * decelerationTime : 0), CGFloat(0), high.x);
    if (dragsVertically_)
        rest.y = std::clamp(offset.y + (glides ? velocity.y * decelerationTime : 0), CGFloat(0), high.y);
    // An ease-out over three time constants leaves at the speed the finger had; a glide cut short
    // by an edge takes proportionally less time.
    const double distance = std::hypot(rest.x - offset.x, rest.y - offset.y);
    duration = glides ? std::clamp(3 * distance / speed, 0.1, 3 * decelerationTime) : pagingDuration;
    return rest;
}

void UIScrollView::endDragging(CGPoint velocity) {
    dragging_ = false;
    double duration = 0;
    const CGPoint rest = restingOffset(velocity, duration);
    const bool willDecelerate = !samePoint(rest, contentOffset());
    tellDelegate([&](UIScrollViewDelegate& d) { d.scrollViewDidEndDragging(*this, willDecelerate); });
    // A delegate that started its own scrolling has the last word.
    if (!willDecelerate || motion_ || touch_)
        return;
    startMotion(rest, duration, true);
    tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(*this); });
}

void UIScrollView::settleIfOutOfPlace() {
    dragsHorizontally_ = canScrollHorizontally();
    dragsVertically_ = canScrollVertically();
    double duration = 0;
    const CGPoint rest = restingOffset(CGPointZero, duration);
    if (samePoint(rest, contentOffset()))
        return;
    startMotion(rest, duration, true);
    tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewWillBeginDecelerating(*this); });
}

// ---- Motions

void UIScrollView::startMotion(CGPoint to, double duration, bool decelerating) {
    stopMotion();
    motion_ = Motion{contentOffset(), to, Clock::shared().now(), duration, decelerating};
    std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(shared_from_this());
    motionTimer_ = RunLoop::main().scheduleRepeating(motionInterval, [weak] {
        if (auto scrollView = weak.lock())
            scrollView->stepMotion();
    });
}

void UIScrollView::stepMotion() {
    if (!motion_) {
        motionTimer_.invalidate();
        return;
    }
    auto self = shared_from_this();
    const Motion motion = *motion_;
    const std::uint64_t generation = motionGeneration_;
    const double u = motion.duration > 0 ? (Clock::shared().now() - motion.start) / motion.duration : 1;
    const bool done = !(u < 1);
    const double f = done ? 1 : easeOut(std::max(u, 0.0));
    applyOffset(done ? motion.to
                     : CGPoint{motion.from.x + (motion.to.x - motion.from.x) * f,
                               motion.from.y + (motion.to.y - motion.from.y) * f});
    // The delegate may have stopped this motion or started another while told of the step.
    if (!done || generation != motionGeneration_)
        return;
    stopMotion();
    if (motion.decelerating)
        tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewDidEndDecelerating(*this); });
    else
        tellDelegate([this](UIScrollViewDelegate& d) { d.scrollViewDidEndScrollingAnimation(*this); });
}

void UIScrollView::stopMotion() {
    ++motionGeneration_;
    motion_.reset();
    motionTimer_.invalidate();
}
