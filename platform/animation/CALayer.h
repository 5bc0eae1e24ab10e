#pragma once

#include "platform/animation/CAAnimation.h"
#include "platform/animation/CALayerDelegate.h"
#include "platform/animation/CAMediaTiming.h"
#include "platform/animation/LayerProperties.h"
#include "platform/foundation/NSObject.h"
#include "platform/graphics/CGContext.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AnimationEngine;
class CATransaction;

// A rectangle of content in a tree of layers: the model of what the compositor draws. A layer
// holds its model properties, its sublayers and the animations that change how it is shown; its
// presentation at a given time is the model with those animations applied.
//
// Layers are always owned through std::shared_ptr (use layer() or std::make_shared): a layer keeps
// a weak reference to itself for the animation engine and its sublayers.
//
// Timing: a layer is also a CAMediaTiming object. Its time is its superlayer's time mapped through
// its begin time, speed and time offset (the root's parent time is CACurrentMediaTime()), so a
// speed of 0 pauses every animation of the layer and its sublayers. A layer's duration and repeat
// settings are not used.
//
// Drawing stays outside: display() and renderInContext() hand the work to the handlers the
// compositor installs, and the delegate draws the content.
//
// Layers, animations, transactions and the engine belong to the main thread.
class CALayer : public NSObject, public CAMediaTiming {
public:
    using DisplayHandler = std::function<void(CALayer&)>;
    using RenderHandler = std::function<void(CALayer&, const CGContextRef&)>;

    static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }
    CALayer() = default;
    ~CALayer() override;
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;
    std::string className() const override { return "CALayer"; }

    // Geometry. The frame is derived: the bounds placed with the anchor point on the position, then
    // transformed about the anchor point (its bounding box when the transform rotates). Setting the
    // frame sets the bounds size and the position, without regard to the transform. Values with a
    // number that is not finite are ignored.
    CGRect bounds() const { return model_.bounds; }
    void setBounds(CGRect bounds);
    CGPoint position() const { return model_.position; }
    void setPosition(CGPoint position);
    CGPoint anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(CGPoint anchorPoint);
    CGFloat zPosition() const { return model_.zPosition; }
    void setZPosition(CGFloat z);
    CGRect frame() const;
    void setFrame(CGRect frame);
    CATransform3D transform() const { return model_.transform; }
    void setTransform(const CATransform3D& transform);
    CGAffineTransform affineTransform() const;
    void setAffineTransform(const CGAffineTransform& transform);

    // Appearance. Opacity is stored as given; the compositor clamps it to [0, 1].
    float opacity() const { return model_.opacity; }
    void setOpacity(float opacity);
    bool isHidden() const { return model_.hidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return model_.masksToBounds; }
    void setMasksToBounds(bool masks);
    bool isOpaque() const { return model_.opaque; }
    void setOpaque(bool opaque);
    CGFloat cornerRadius() const { return model_.cornerRadius; }
    void setCornerRadius(CGFloat radius);
    const CGColorRef& backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(CGColorRef color);
    // The layer's image (a CGImage or an image object that holds one); null for none.
    const std::shared_ptr<NSObject>& contents() const { return model_.contents; }
    void setContents(std::shared_ptr<NSObject> contents);

    const LayerProperties& modelProperties() const { return model_; }
    // Key-value access to the model (key paths as in LayerProperties). Setting runs the key's
    // action like the setters; an unknown key path or a wrong value changes nothing.
    Value valueForKeyPath(std::string_view keyPath) const { return model_.valueForKeyPath(keyPath); }
    bool setValueForKeyPath(std::string_view keyPath, const Value& value);

    // The tree. A layer has at most one superlayer: adding it elsewhere removes it from the first.
    // Adding a layer to itself or to one of its own sublayers is ignored, as are null layers; an
    // index past the end inserts at the end, and a sibling that is not a sublayer adds at the end.
    std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, std::size_t index);
    void insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling);
    void insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling);
    void replaceSublayer(const std::shared_ptr<CALayer>& oldLayer, const std::shared_ptr<CALayer>& newLayer);
    void removeFromSuperlayer();

    const std::weak_ptr<CALayerDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CALayerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Content. A new layer needs display. display() lets the delegate provide the contents
    // (displayLayer), and otherwise calls the installed display handler, which draws the layer
    // (through drawInContext) into its backing image; either way the layer no longer needs display.
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay() { needsDisplay_ = true; }
    void displayIfNeeded();
    virtual void display();
    // Draws the layer's own content; by default asks the delegate.
    virtual void drawInContext(const CGContextRef& context);
    // Draws the layer and its sublayers into the context, through the installed render handler
    // (nothing without one).
    void renderInContext(const CGContextRef& context);
    static void setDisplayHandler(DisplayHandler handler);
    static void setRenderHandler(RenderHandler handler);

    // Animations. addAnimation runs a copy of `animation` (the original can be changed and added
    // again) under `key`, replacing the animation under the same key; with no key, the animation
    // can only be removed with removeAllAnimations. A begin time of 0 means "now": the copy's begin
    // time becomes the layer's current time, or, inside an explicit transaction, its time when the
    // outermost transaction commits. Animations apply in the order they were added.
    void addAnimation(const std::shared_ptr<CAAnimation>& animation,
                      std::optional<std::string> key = std::nullopt);
    void removeAnimationForKey(std::string_view key);
    void removeAllAnimations();
    // The copy that runs under `key`; null when there is none.
    std::shared_ptr<CAAnimation> animationForKey(std::string_view key) const;
    // Keys of the running animations, in the order they were added.
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }

    // The layer's time for a time of the shared clock.
    double localTimeAtHostTime(double hostTime) const;

    // Presentation: the model with the animations applied at a time of the shared clock. The
    // presentation layer is a detached copy (no superlayer, sublayers, delegate or animations).
    LayerProperties presentationPropertiesAtTime(double hostTime) const;
    std::shared_ptr<CALayer> presentationLayerAtTime(double hostTime) const;
    std::shared_ptr<CALayer> presentationLayer() const;

private:
    friend class AnimationEngine;
    friend class CATransaction;

    struct Running {
        std::optional<std::string> key;
        std::shared_ptr<CAAnimation> animation;
        bool beginsAtCommit = false;
        bool started = false;
        bool stopped = false;
    };

    template <typename Change> void changeProperty(const char* key, Change&& change);
    void changeProperties(std::initializer_list<const char*> keys, const std::function<void()>& change);
    bool isAncestorOrSelf(const CALayer* layer) const;
    void adopt(const std::shared_ptr<CALayer>& layer, std::size_t index);
    void removeRunning(std::size_t index);
    double parentTimeFor(const Running& running, double layerTime) const;
    // For the engine and transactions.
    void beginAnimationsAtCommit(double hostTime);
    void advanceAnimations(double hostTime, std::vector<std::function<void()>>& notices);
    std::optional<double> nextAnimationChange(double hostTime) const;
    std::vector<const CALayer*> timingChain() const;

    LayerProperties model_;
    std::weak_ptr<CALayer> superlayer_;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::weak_ptr<CALayerDelegate> delegate_;
    std::vector<Running> animations_;
    bool needsDisplay_ = true;
    bool registeredWithEngine_ = false;
};
