#include "UIView.h"

#include "UIViewAnimationBlock.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CATransform3D.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/uikit/CGGeometry.h"

#include <algorithm>
#include <cmath>

// Works for the view's layer without owning anything: it lives exactly as long as the view, so
// the layer's weak reference to it dies with the view.
class UIView::LayerAgent : public CALayerDelegate {
public:
    explicit LayerAgent(UIView* view) : view_(view) {}
    void forget() { view_ = nullptr; }
    UIView* view() const { return view_; }

    bool displayLayer(CALayer& layer) override { return view_ ? view_->displayLayer(layer) : false; }
    void drawLayerInContext(CALayer& layer, const CGContextRef& context) override {
        if (view_)
            view_->drawLayerInContext(layer, context);
    }
    std::shared_ptr<CAAnimation> actionForLayer(CALayer& layer, const std::string& key) override {
        return view_ ? view_->actionForLayer(layer, key) : nullptr;
    }

private:
    UIView* view_;
};

namespace {

bool finite(CGPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool finite(CGRect r) {
    return finite(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

bool finite(const CGAffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

// Keeps the current-context stack balanced whatever drawRect does.
class CurrentContextScope {
public:
    explicit CurrentContextScope(const CGContextRef& context) { UIGraphicsPushContext(context); }
    ~CurrentContextScope() { UIGraphicsPopContext(); }
    CurrentContextScope(const CurrentContextScope&) = delete;
    CurrentContextScope& operator=(const CurrentContextScope&) = delete;
};

} // namespace

UIView::UIView(CGRect frame) : layer_(CALayer::layer()) {
    if (finite(frame))
        layer_->setFrame(frame);
    // Only now: a view made inside an animation block does not animate into place.
    agent_ = std::make_shared<LayerAgent>(this);
    layer_->setDelegate(agent_);
}

UIView::~UIView() {
    agent_->forget();
    for (auto& subview : subviews_) {
        subview->superview_ = nullptr;
        subview->layer_->removeFromSuperlayer();
    }
}

std::shared_ptr<UIView> UIView::viewForLayer(const CALayer& layer) {
    auto delegate = layer.delegate().lock();
    auto* agent = dynamic_cast<LayerAgent*>(delegate.get());
    if (!agent || !agent->view())
        return nullptr;
    return std::static_pointer_cast<UIView>(agent->view()->weak_from_this().lock());
}

// ---- Geometry

CGRect UIView::frame() const {
    return layer_->frame();
}

void UIView::setFrame(CGRect frame) {
    if (!finite(frame))
        return;
    CGSize old = layer_->bounds().size;
    layer_->setFrame(frame);
    if (layer_->bounds().size != old)
        boundsSizeChanged(old);
}

CGRect UIView::bounds() const {
    return layer_->bounds();
}

void UIView::setBounds(CGRect bounds) {
    if (!finite(bounds))
        return;
    CGSize old = layer_->bounds().size;
    layer_->setBounds(bounds);
    if (layer_->bounds().size != old)
        boundsSizeChanged(old);
}

CGPoint UIView::center() const {
    return layer_->position();
}

void UIView::setCenter(CGPoint center) {
    layer_->setPosition(center);
}

CGAffineTransform UIView::transform() const {
    return layer_->affineTransform();
}

void UIView::setTransform(const CGAffineTransform& transform) {
    if (finite(transform))
        layer_->setAffineTransform(transform);
}

// ---- Appearance

CGFloat UIView::alpha() const {
    return layer_->opacity();
}

void UIView::setAlpha(CGFloat alpha) {
    if (std::isfinite(alpha))
        layer_->setOpacity(static_cast<float>(alpha));
}

bool UIView::isHidden() const {
    return layer_->isHidden();
}

void UIView::setHidden(bool hidden) {
    if (hidden != layer_->isHidden())
        layer_->setHidden(hidden);
}

bool UIView::isOpaque() const {
    return layer_->isOpaque();
}

void UIView::setOpaque(bool opaque) {
    layer_->setOpaque(opaque);
}

bool UIView::clipsToBounds() const {
    return layer_->masksToBounds();
}

void UIView::setClipsToBounds(bool clips) {
    layer_->setMasksToBounds(clips);
}

void UIView::setBackgroundColor(std::shared_ptr<UIColor> color) {
    backgroundColor_ = std::move(color);
    // Once a view has had a colour, none is clear, so that a block can fade it out.
    if (backgroundColor_)
        layer_->setBackgroundColor(backgroundColor_->CGColor());
    else if (layer_->backgroundColor())
        layer_->setBackgroundColor(std::make_shared<CGColor>(0, 0, 0, 0));
}

void UIView::setContentMode(UIViewContentMode mode) {
    if (mode == contentMode_)
        return;
    contentMode_ = mode;
    if (drawsContent_)
        layer_->setNeedsDisplay();
}

// ---- Tags

std::shared_ptr<UIView> UIView::viewWithTag(int tag) {
    if (tag_ == tag)
        return handle();
    for (const auto& subview : subviews_)
        if (auto found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

// ---- The tree

bool UIView::isDescendantOfView(const std::shared_ptr<UIView>& view) const {
    if (!view)
        return false;
    for (const UIView* v = this; v; v = v->superview_)
        if (v == view.get())
            return true;
    return false;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    insertSubview(view, subviews_.size());
}

void UIView::insertSubviewAtIndex(const std::shared_ptr<UIView>& view, std::size_t index) {
    insertSubview(view, index);
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view,
                                       const std::shared_ptr<UIView>& sibling) {
    if (!view || view == sibling)
        return;
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    std::size_t index =
        it == subviews_.end() ? subviews_.size() : static_cast<std::size_t>(it - subviews_.begin()) + 1;
    // Taking the view out of this same list first moves the sibling down by one.
    auto current = std::find(subviews_.begin(), subviews_.end(), view);
    if (current != subviews_.end() && current < it)
        --index;
    insertSubview(view, index);
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view,
                                       const std::shared_ptr<UIView>& sibling) {
    if (!view || view == sibling)
        return;
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    std::size_t index = it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin());
    auto current = std::find(subviews_.begin(), subviews_.end(), view);
    if (current != subviews_.end() && current < it)
        --index;
    insertSubview(view, index);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    if (view && view->superview_ == this)
        insertSubview(view, subviews_.size());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    if (view && view->superview_ == this)
        insertSubview(view, 0);
}

void UIView::exchangeSubviewAtIndex(std::size_t index1, std::size_t index2) {
    if (index1 >= subviews_.size() || index2 >= subviews_.size() || index1 == index2)
        return;
    std::swap(subviews_[index1], subviews_[index2]);
    placeSublayer(index1);
    placeSublayer(index2);
}

void UIView::placeSublayer(std::size_t index) {
    const auto& sublayer = subviews_[index]->layer_;
    if (index + 1 < subviews_.size())
        layer_->insertSublayerBelow(sublayer, subviews_[index + 1]->layer_);
    else if (index > 0)
        layer_->insertSublayerAbove(sublayer, subviews_[index - 1]->layer_);
    else
        layer_->addSublayer(sublayer);
}

void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOfView(view))
        return;
    auto self = handle();
    auto keep = view;
    auto oldSuperview = keep->superview();
    if (oldSuperview == self) {
        subviews_.erase(std::find(subviews_.begin(), subviews_.end(), keep));
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
        placeSublayer(index);
        return;
    }

    auto newWindow = window();
    auto oldWindow = keep->window_.lock();
    bool windowChanges = oldWindow != newWindow;
    keep->willMoveToSuperview(self);
    if (windowChanges)
        keep->notifyWillMoveToWindow(newWindow);
    // Hooks may have changed the tree; this view may even have gone into the subtree moved.
    if (isDescendantOfView(keep))
        return;

    if (auto current = keep->superview()) {
        current->willRemoveSubview(keep);
        auto& siblings = current->subviews_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    }
    keep->layer_->removeFromSuperlayer();
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superview_ = this;
    placeSublayer(index);
    if (windowChanges) {
        if (oldWindow)
            oldWindow->viewLeavingWindow(*keep);
        keep->moveToWindow(newWindow);
        keep->notifyDidMoveToWindow(oldWindow);
    }
    keep->didMoveToSuperview();
    didAddSubview(keep);
    keep->setNeedsLayout();
}

void UIView::removeFromSuperview() {
    detachFromSuperview(true);
}

void UIView::detachFromSuperview(bool notify) {
    auto superview = this->superview();
    if (!superview)
        return;
    auto self = handle();
    auto oldWindow = window_.lock();
    if (notify) {
        willMoveToSuperview(nullptr);
        if (oldWindow)
            notifyWillMoveToWindow(nullptr);
        if (superview_ != superview.get())
            return;
        superview->willRemoveSubview(self);
    }
    auto& siblings = superview->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    layer_->removeFromSuperlayer();
    superview_ = nullptr;
    if (oldWindow) {
        oldWindow->viewLeavingWindow(*this);
        moveToWindow(nullptr);
        if (notify)
            notifyDidMoveToWindow(oldWindow);
    }
    if (notify)
        didMoveToSuperview();
}

void UIView::moveToWindow(const std::shared_ptr<UIWindow>& newWindow) {
    window_ = newWindow;
    for (const auto& subview : subviews_)
        subview->moveToWindow(newWindow);
}

void UIView::notifyWillMoveToWindow(const std::shared_ptr<UIWindow>& newWindow) {
    auto self = weak_from_this().lock();
    auto oldWindow = window_.lock();
    if (auto controller = viewController();
        controller && controller->isViewLoaded() && controller->view().get() == this) {
        if (newWindow && !oldWindow)
            controller->viewWillAppear(false);
        else if (!newWindow && oldWindow)
            controller->viewWillDisappear(false);
    }
    willMoveToWindow(newWindow);
    auto subviews = subviews_;
    for (const auto& subview : subviews)
        subview->notifyWillMoveToWindow(newWindow);
}

void UIView::notifyDidMoveToWindow(const std::shared_ptr<UIWindow>& oldWindow) {
    auto self = weak_from_this().lock();
    didMoveToWindow();
    auto newWindow = window_.lock();
    if (auto controller = viewController();
        controller && controller->isViewLoaded() && controller->view().get() == this) {
        if (newWindow && !oldWindow)
            controller->viewDidAppear(false);
        else if (!newWindow && oldWindow)
            controller->viewDidDisappear(false);
    }
    auto subviews = subviews_;
    for (const auto& subview : subviews)
        subview->notifyDidMoveToWindow(oldWindow);
}

// ---- Events

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, const std::shared_ptr<UIEvent>& event) {
    // Alpha is kept in single precision, so the threshold is compared there too.
    if (isHidden() || !userInteractionEnabled_ || layer_->opacity() < 0.01f || !pointInside(point, event))
        return nullptr;
    auto subviews = subviews_;
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto hit = (*it)->hitTest((*it)->pointFromParent(point), event))
            return hit;
    return handle();
}

bool UIView::pointInside(CGPoint point, const std::shared_ptr<UIEvent>& /*event*/) const {
    return CGRectContainsPoint(bounds(), point);
}

std::shared_ptr<UIResponder> UIView::nextResponder() const {
    if (auto controller = viewController();
        controller && controller->isViewLoaded() && controller->view().get() == this)
        return controller;
    return superview();
}

// ---- Coordinates

CGPoint UIView::pointToParent(CGPoint point) const {
    CGRect b = layer_->bounds();
    CGPoint anchor = layer_->anchorPoint();
    CGPoint q{point.x - (b.origin.x + anchor.x * b.size.width),
              point.y - (b.origin.y + anchor.y * b.size.height)};
    q = CGPointApplyAffineTransform(q, transform());
    CGPoint position = layer_->position();
    return {position.x + q.x, position.y + q.y};
}

CGPoint UIView::pointFromParent(CGPoint point) const {
    CGRect b = layer_->bounds();
    CGPoint anchor = layer_->anchorPoint();
    CGPoint position = layer_->position();
    CGPoint q{point.x - position.x, point.y - position.y};
    CGAffineTransform t = transform();
    if (t.a * t.d - t.b * t.c == 0)
        q = CGPointZero; // a view scaled to nothing: every point maps onto its anchor
    else
        q = CGPointApplyAffineTransform(q, CGAffineTransformInvert(t));
    return {q.x + b.origin.x + anchor.x * b.size.width, q.y + b.origin.y + anchor.y * b.size.height};
}

const UIView* UIView::root() const {
    const UIView* v = this;
    while (v->superview_)
        v = v->superview_;
    return v;
}

std::shared_ptr<UIView> UIView::handle() const {
    auto* self = const_cast<UIView*>(this);
    if (auto owned = std::static_pointer_cast<UIView>(self->weak_from_this().lock()))
        return owned;
    return std::shared_ptr<UIView>(std::shared_ptr<UIView>(), self);
}

CGPoint UIView::convertPointToView(CGPoint point, const std::shared_ptr<const UIView>& view) const {
    // Up to this tree's root, across to the other tree's root through the screen when the trees
    // differ, then down to the view.
    const UIView* current = this;
    while (current->superview_) {
        point = current->pointToParent(point);
        current = current->superview_;
    }
    const UIView* target = view ? view.get() : current;
    const UIView* targetRoot = target->root();
    std::vector<const UIView*> down;
    for (const UIView* t = target; t != targetRoot; t = t->superview_)
        down.push_back(t);
    if (targetRoot != current) {
        point = current->pointToParent(point);
        point = targetRoot->pointFromParent(point);
    }
    for (auto it = down.rbegin(); it != down.rend(); ++it)
        point = (*it)->pointFromParent(point);
    return point;
}

CGPoint UIView::convertPointFromView(CGPoint point, const std::shared_ptr<const UIView>& view) const {
    if (view)
        return view->convertPointToView(point, handle());
    // From this tree's root.
    const UIView* r = root();
    std::vector<const UIView*> down;
    for (const UIView* t = this; t != r; t = t->superview_)
        down.push_back(t);
    for (auto it = down.rbegin(); it != down.rend(); ++it)
        point = (*it)->pointFromParent(point);
    return point;
}

namespace {

template <typename Convert> CGRect convertCorners(CGRect rect, Convert&& convert) {
    rect = CGRectStandardize(rect);
    const CGPoint corners[] = {convert(rect.origin),
                               convert({rect.origin.x + rect.size.width, rect.origin.y}),
                               convert({rect.origin.x, rect.origin.y + rect.size.height}),
                               convert({rect.origin.x + rect.size.width, rect.origin.y + rect.size.height})};
    CGFloat x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const CGPoint& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

CGRect UIView::convertRectToView(CGRect rect, const std::shared_ptr<const UIView>& view) const {
    return convertCorners(rect, [&](CGPoint p) { return convertPointToView(p, view); });
}

CGRect UIView::convertRectFromView(CGRect rect, const std::shared_ptr<const UIView>& view) const {
    return convertCorners(rect, [&](CGPoint p) { return convertPointFromView(p, view); });
}

// ---- Resizing and layout

void UIView::boundsSizeChanged(CGSize oldSize) {
    if (autoresizesSubviews_) {
        auto subviews = subviews_;
        for (const auto& subview : subviews)
            subview->resizeWithOldSuperviewSize(oldSize);
    }
    setNeedsLayout();
    if (drawsContent_)
        layer_->setNeedsDisplay();
    boundsSizeDidChange();
}

namespace {

struct AxisChange {
    CGFloat origin = 0;
    CGFloat size = 0;
};

// Shares the superview's change of size among the flexible parts of one axis (leading margin,
// size, trailing margin) in proportion to their current lengths; evenly when they are all zero.
AxisChange resizeAxis(CGFloat origin, CGFloat size, CGFloat oldSuper, CGFloat newSuper, bool flexLeading,
                      bool flexSize, bool flexTrailing) {
    CGFloat delta = newSuper - oldSuper;
    int count = int(flexLeading) + int(flexSize) + int(flexTrailing);
    if (delta == 0 || count == 0)
        return {};
    CGFloat leading = origin, trailing = oldSuper - origin - size;
    CGFloat total = (flexLeading ? std::max<CGFloat>(leading, 0) : 0) +
                    (flexSize ? std::max<CGFloat>(size, 0) : 0) +
                    (flexTrailing ? std::max<CGFloat>(trailing, 0) : 0);
    AxisChange change;
    if (total > 0) {
        if (flexLeading)
            change.origin = delta * std::max<CGFloat>(leading, 0) / total;
        if (flexSize)
            change.size = delta * std::max<CGFloat>(size, 0) / total;
    } else {
        if (flexLeading)
            change.origin = delta / count;
        if (flexSize)
            change.size = delta / count;
    }
    if (size + change.size < 0)
        change.size = -size;
    return change;
}

} // namespace

void UIView::resizeWithOldSuperviewSize(CGSize oldSize) {
    if (!superview_ || autoresizingMask_ == UIViewAutoresizingNone)
        return;
    CGSize newSize = superview_->bounds().size;
    CGRect f = frame();
    unsigned m = autoresizingMask_;
    AxisChange x = resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width,
                              m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
                              m & UIViewAutoresizingFlexibleRightMargin);
    AxisChange y = resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height,
                              m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
                              m & UIViewAutoresizingFlexibleBottomMargin);
    if (x.origin == 0 && x.size == 0 && y.origin == 0 && y.size == 0)
        return;
    // Through centre and bounds, so that a transformed view keeps its transform.
    CGPoint c = center();
    CGPoint anchor = layer_->anchorPoint();
    CGRect b = bounds();
    setCenter({c.x + x.origin + anchor.x * x.size, c.y + y.origin + anchor.y * y.size});
    setBounds(CGRectMake(b.origin.x, b.origin.y, b.size.width + x.size, b.size.height + y.size));
}

void UIView::layoutIfNeeded() {
    auto self = weak_from_this().lock();
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    auto subviews = subviews_;
    for (const auto& subview : subviews)
        subview->layoutIfNeeded();
}

CGSize UIView::sizeThatFits(CGSize /*size*/) const {
    return bounds().size;
}

void UIView::sizeToFit() {
    CGSize size = sizeThatFits(bounds().size);
    CGRect f = frame();
    setFrame(CGRectMake(f.origin.x, f.origin.y, size.width, size.height));
}

// ---- Drawing

void UIView::drawRect(CGRect /*rect*/) {
    baseDrawRectRan_ = true;
}

void UIView::setNeedsDisplay() {
    drawsContent_ = true;
    drawsContentKnown_ = false;
    layer_->setNeedsDisplay();
}

void UIView::setNeedsDisplayInRect(CGRect /*rect*/) {
    setNeedsDisplay();
}

bool UIView::displayLayer(CALayer& /*layer*/) {
    // A view known to draw nothing needs no backing.
    return drawsContentKnown_ && !drawsContent_;
}

void UIView::drawLayerInContext(CALayer& /*layer*/, const CGContextRef& context) {
    auto self = weak_from_this().lock();
    baseDrawRectRan_ = false;
    {
        CurrentContextScope scope(context);
        drawRect(bounds());
    }
    drawsContent_ = !baseDrawRectRan_;
    drawsContentKnown_ = true;
}

std::shared_ptr<CAAnimation> UIView::actionForLayer(CALayer& layer, const std::string& key) {
    return UIViewAnimationBlock::actionForLayer(layer, key);
}

// ---- Animation blocks

void UIView::beginAnimations(std::optional<std::string> animationID, std::shared_ptr<NSObject> context) {
    UIViewAnimationBlock::begin(std::move(animationID), std::move(context));
}

void UIView::commitAnimations() {
    UIViewAnimationBlock::commit();
}

void UIView::setAnimationDuration(double duration) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setDuration(duration);
}

void UIView::setAnimationDelay(double delay) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setDelay(delay);
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setCurve(curve);
}

void UIView::setAnimationRepeatCount(float repeatCount) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setRepeatCount(repeatCount);
}

void UIView::setAnimationRepeatAutoreverses(bool autoreverses) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setAutoreverses(autoreverses);
}

void UIView::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setBeginsFromCurrentState(fromCurrentState);
}

void UIView::setAnimationDelegate(std::shared_ptr<NSObject> delegate) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setDelegate(std::move(delegate));
}

void UIView::setAnimationWillStartSelector(AnimationWillStart operation) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setWillStart(std::move(operation));
}

void UIView::setAnimationDidStopSelector(AnimationDidStop operation) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setDidStop(std::move(operation));
}

void UIView::setAnimationTransition(UIViewAnimationTransition transition, const std::shared_ptr<UIView>& view,
                                    bool cache) {
    if (auto* block = UIViewAnimationBlock::current())
        block->setTransition(transition, view, cache);
}

void UIView::setAnimationsEnabled(bool enabled) {
    UIViewAnimationBlock::setAnimationsEnabled(enabled);
}

bool UIView::areAnimationsEnabled() {
    return UIViewAnimationBlock::animationsEnabled();
}
