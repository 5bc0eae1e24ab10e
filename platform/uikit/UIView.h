#pragma once

#include "platform/animation/CALayerDelegate.h"
#include "platform/foundation/Geometry.h"
#include "platform/uikit/UIResponder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CALayer;
class UIColor;
class UIViewController;
class UIWindow;

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5
};

enum UIViewContentMode {
    UIViewContentModeScaleToFill = 0,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeRedraw,
    UIViewContentModeCenter,
    UIViewContentModeTop,
    UIViewContentModeBottom,
    UIViewContentModeLeft,
    UIViewContentModeRight,
    UIViewContentModeTopLeft,
    UIViewContentModeTopRight,
    UIViewContentModeBottomLeft,
    UIViewContentModeBottomRight
};

enum UIViewAnimationCurve {
    UIViewAnimationCurveEaseInOut = 0,
    UIViewAnimationCurveEaseIn = 1,
    UIViewAnimationCurveEaseOut = 2,
    UIViewAnimationCurveLinear = 3
};

enum UIViewAnimationTransition {
    UIViewAnimationTransitionNone = 0,
    UIViewAnimationTransitionFlipFromLeft = 1,
    UIViewAnimationTransitionFlipFromRight = 2,
    UIViewAnimationTransitionCurlUp = 3,
    UIViewAnimationTransitionCurlDown = 4
};

// A rectangle on the screen that draws itself and takes touches: a node of the view tree. Each
// view owns a layer and works for it (sizes and places it, draws its content, chooses its
// animations); the view tree and the layer tree have the same shape.
//
// Geometry lives in the layer: the frame is the bounds placed about the centre (the layer's
// position) and transformed by the view's affine transform; setting the frame keeps the
// transform. Numbers that are not finite are ignored.
//
// Drawing: the compositor displays a view's layer when it is first shown and after
// setNeedsDisplay (or a change of size); the view then runs drawRect with the layer's backing as
// the current context (UIGraphicsGetCurrentContext), in bounds coordinates. A view whose drawRect
// is the base one (draws nothing) is known as such after its first display: drawsContent() turns
// false and its layer needs no backing until setNeedsDisplay is called again.
//
// Views belong to the main thread and are always owned through std::shared_ptr
// (std::make_shared<UIView>(frame)). A constructor may already add subviews; until the view is
// owned, what its subviews see as their superview is a pointer that does not own it, so they
// must not keep it.
class UIView : public UIResponder {
public:
    using AnimationDidStop = std::function<void(const std::optional<std::string>& animationID, bool finished,
                                                const std::shared_ptr<NSObject>& context)>;
    using AnimationWillStart = std::function<void(const std::optional<std::string>& animationID,
                                                  const std::shared_ptr<NSObject>& context)>;

    explicit UIView(CGRect frame = CGRectZero);
    ~UIView() override;
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;
    std::string className() const override { return "UIView"; }

    const std::shared_ptr<CALayer>& layer() const { return layer_; }
    // The view a layer works for; null for a layer of no view.
    static std::shared_ptr<UIView> viewForLayer(const CALayer& layer);

    // ---- Geometry
    CGRect frame() const;
    void setFrame(CGRect frame);
    CGRect bounds() const;
    void setBounds(CGRect bounds);
    CGPoint center() const;
    void setCenter(CGPoint center);
    CGAffineTransform transform() const;
    void setTransform(const CGAffineTransform& transform);

    // ---- Appearance
    CGFloat alpha() const;
    void setAlpha(CGFloat alpha);
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    bool isOpaque() const;
    void setOpaque(bool opaque);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    // None is clear (nothing drawn behind the content).
    const std::shared_ptr<UIColor>& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::shared_ptr<UIColor> color);
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode);

    // ---- Tags
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view if it has the tag, else the first match among its subviews, depth first in
    // subview order.
    std::shared_ptr<UIView> viewWithTag(int tag);

    // ---- The tree
    std::shared_ptr<UIView> superview() const { return superview_ ? superview_->handle() : nullptr; }
    // Back-most first.
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // The window the view is in (a window is its own); null when in none.
    virtual std::shared_ptr<UIWindow> window() const { return window_.lock(); }

    // A view has one superview: adding it elsewhere takes it from the first. Adding a null view,
    // the view itself or one of its ancestors does nothing. An index past the end adds on top; a
    // sibling that is not a subview adds on top (above) or at the back (below).
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, std::size_t index);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view,
                                   const std::shared_ptr<UIView>& sibling);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view,
                                   const std::shared_ptr<UIView>& sibling);
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    // Indices out of range do nothing.
    void exchangeSubviewAtIndex(std::size_t index1, std::size_t index2);
    void removeFromSuperview();
    bool isDescendantOfView(const std::shared_ptr<UIView>& view) const;

    // Hooks around moves in the tree, for subclasses. The window hooks run for every view of a
    // subtree that changes window.
    virtual void willMoveToSuperview(const std::shared_ptr<UIView>& /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(const std::shared_ptr<UIWindow>& /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(const std::shared_ptr<UIView>& /*subview*/) {}
    virtual void willRemoveSubview(const std::shared_ptr<UIView>& /*subview*/) {}

    // ---- Events
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

    // The front-most descendant (or this view) that contains the point (in this view's
    // coordinates) and takes touches; null when none does. Hidden views, views with alpha below
    // 0.01 and views with user interaction off take none, nor do their subviews; a point outside
    // a view reaches none of its subviews.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, const std::shared_ptr<UIEvent>& event);
    virtual bool pointInside(CGPoint point, const std::shared_ptr<UIEvent>& event) const;

    std::shared_ptr<UIResponder> nextResponder() const override;
    // The controller whose view this is.
    std::shared_ptr<UIViewController> viewController() const { return viewController_.lock(); }
    void setViewController(std::weak_ptr<UIViewController> controller) {
        viewController_ = std::move(controller);
    }

    // ---- Coordinates. A null view stands for the window (for a view in no window: the root of
    // its tree). Views in different windows convert through the screen.
    CGPoint convertPointToView(CGPoint point, const std::shared_ptr<const UIView>& view) const;
    CGPoint convertPointFromView(CGPoint point, const std::shared_ptr<const UIView>& view) const;
    // The bounding box of the converted corners.
    CGRect convertRectToView(CGRect rect, const std::shared_ptr<const UIView>& view) const;
    CGRect convertRectFromView(CGRect rect, const std::shared_ptr<const UIView>& view) const;

    // ---- Resizing and layout
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
    // When the bounds change size, subviews are resized by their masks at once and layout is
    // asked for; the display tick lays out the windows.
    virtual void layoutSubviews() {}
    // Called when the bounds' size has changed (by the frame or the bounds), before layout.
    virtual void boundsSizeDidChange() {}
    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view if asked, then its subviews.
    void layoutIfNeeded();
    virtual CGSize sizeThatFits(CGSize size) const;
    void sizeToFit();

    // ---- Drawing
    virtual void drawRect(CGRect rect);
    void setNeedsDisplay();
    void setNeedsDisplayInRect(CGRect rect);
    bool drawsContent() const { return drawsContent_; }

    // ---- Animation blocks. Between beginAnimations and commitAnimations, changes of frame,
    // bounds, centre, transform, alpha and background colour animate from their model value (or
    // the value on screen, when beginning from the current state) to the new one. Blocks nest;
    // settings apply to the innermost open block and are ignored outside any block. Defaults:
    // 0.2 seconds, no delay, ease-in-ease-out. A duration of 0 changes at once. The did-stop
    // operation runs once every animation of the block has stopped (finished false when any was
    // cut short), or on the next pass of the run loop when nothing animated; the delegate is kept
    // alive until it has run.
    static void beginAnimations(std::optional<std::string> animationID = std::nullopt,
                                std::shared_ptr<NSObject> context = nullptr);
    static void commitAnimations();
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationRepeatCount(float repeatCount);
    static void setAnimationRepeatAutoreverses(bool autoreverses);
    static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
    static void setAnimationDelegate(std::shared_ptr<NSObject> delegate);
    static void setAnimationWillStartSelector(AnimationWillStart operation);
    static void setAnimationDidStopSelector(AnimationDidStop operation);
    // The view's content before the block is replaced by its content after it: flips turn the
    // view about its vertical axis, showing a picture of the old content until half-way; curls
    // lift the old picture off upwards or downwards. The picture is always taken (cache or not).
    static void setAnimationTransition(UIViewAnimationTransition transition,
                                       const std::shared_ptr<UIView>& view, bool cache);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

protected:
    // From this view's bounds coordinates to its superview's (for a root: to the space its frame
    // is in, the screen for a window), and back.
    CGPoint pointToParent(CGPoint point) const;
    CGPoint pointFromParent(CGPoint point) const;

    // The layer delegate operations, for subclasses that draw differently.
    virtual bool displayLayer(CALayer& layer);
    virtual void drawLayerInContext(CALayer& layer, const CGContextRef& context);
    virtual std::shared_ptr<CAAnimation> actionForLayer(CALayer& layer, const std::string& key);

private:
    class LayerAgent;
    friend class LayerAgent;

    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void placeSublayer(std::size_t index);
    void detachFromSuperview(bool notify);
    void boundsSizeChanged(CGSize oldSize);
    void resizeWithOldSuperviewSize(CGSize oldSize);
    void moveToWindow(const std::shared_ptr<UIWindow>& newWindow);
    void notifyWillMoveToWindow(const std::shared_ptr<UIWindow>& newWindow);
    void notifyDidMoveToWindow(const std::shared_ptr<UIWindow>& oldWindow);
    const UIView* root() const;
    // This view as a shared pointer: owning once the view is owned, else (inside its
    // constructor) one that does not own.
    std::shared_ptr<UIView> handle() const;

    std::shared_ptr<CALayer> layer_;
    std::shared_ptr<LayerAgent> agent_;
    // Plain pointers up the tree, so that a view can build its subviews in its constructor; a
    // view clears its subviews' pointers when it goes.
    UIView* superview_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::weak_ptr<UIWindow> window_;
    std::weak_ptr<UIViewController> viewController_;
    std::shared_ptr<UIColor> backgroundColor_;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    unsigned autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
    bool drawsContent_ = true;
    bool drawsContentKnown_ = false;
    bool baseDrawRectRan_ = false;
};
