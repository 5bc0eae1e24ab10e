#include "CALayer.h"

#include "AnimationEngine.h"
#include "CABase.h"
#include "CABasicAnimation.h"
#include "CATransaction.h"
#include "platform/animation/CATransform3D.h"

#include <algorithm>
#include <cmath>

namespace {

CALayer::DisplayHandler& displayHandler() {
    static CALayer::DisplayHandler handler;
    return handler;
}

CALayer::RenderHandler& renderHandler() {
    static CALayer::RenderHandler handler;
    return handler;
}

bool finite(CGPoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool finite(CGRect r) {
    return finite(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

bool finite(const CATransform3D& t) {
    const double numbers[] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                              t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    return std::all_of(std::begin(numbers), std::end(numbers), [](double n) { return std::isfinite(n); });
}

// Tells the delegate, when it is still there, that the animation stopped.
std::function<void()> stopNotice(const std::shared_ptr<CAAnimation>& animation, bool finished) {
    return [delegate = animation->delegate(), animation, finished] {
        if (auto d = delegate.lock())
            d->animationDidStop(animation, finished);
    };
}

std::function<void()> startNotice(const std::shared_ptr<CAAnimation>& animation) {
    return [delegate = animation->delegate(), animation] {
        if (auto d = delegate.lock())
            d->animationDidStart(animation);
    };
}

} // namespace

CALayer::~CALayer() {
    for (auto& sublayer : sublayers_)
        sublayer->superlayer_.reset();
    for (const Running& running : animations_)
        if (!running.stopped && !running.animation->delegate().expired())
            AnimationEngine::shared().report(stopNotice(running.animation, false));
}

// ---- Properties

template <typename Change> void CALayer::changeProperty(const char* key, Change&& change) {
    changeProperties({key}, std::function<void()>(std::forward<Change>(change)));
}

void CALayer::changeProperties(std::initializer_list<const char*> keys, const std::function<void()>& change) {
    auto delegate = delegate_.lock();
    if (!delegate || CATransaction::disableActions()) {
        change();
        return;
    }
    // The delegate may drop its last reference to this layer while it answers.
    auto self = std::static_pointer_cast<CALayer>(weak_from_this().lock());
    double now = CACurrentMediaTime();
    struct Action {
        std::string key;
        std::shared_ptr<CAAnimation> animation;
        Value before;
    };
    std::vector<Action> actions;
    for (const char* key : keys) {
        if (auto animation = delegate->actionForLayer(*this, key))
            actions.push_back(
                {key, std::move(animation), presentationPropertiesAtTime(now).valueForKeyPath(key)});
    }
    change();
    for (Action& action : actions) {
        auto animation = action.animation->copy();
        if (auto basic = std::dynamic_pointer_cast<CABasicAnimation>(animation)) {
            if (basic->keyPath().empty())
                basic->setKeyPath(action.key);
            if (!basic->fromValue() && !basic->toValue() && !basic->byValue())
                basic->setFromValue(action.before);
        }
        if (animation->duration() == 0)
            animation->setDuration(CATransaction::animationDuration());
        if (!animation->timingFunction())
            animation->setTimingFunction(CATransaction::animationTimingFunction());
        addAnimation(animation, action.key);
    }
}

void CALayer::setBounds(CGRect bounds) {
    if (finite(bounds))
        changeProperty("bounds", [&] { model_.bounds = bounds; });
}

void CALayer::setPosition(CGPoint position) {
    if (finite(position))
        changeProperty("position", [&] { model_.position = position; });
}

void CALayer::setAnchorPoint(CGPoint anchorPoint) {
    if (finite(anchorPoint))
        changeProperty("anchorPoint", [&] { model_.anchorPoint = anchorPoint; });
}

void CALayer::setZPosition(CGFloat z) {
    if (std::isfinite(z))
        changeProperty("zPosition", [&] { model_.zPosition = z; });
}

CGRect CALayer::frame() const {
    const LayerProperties& p = model_;
    double x0 = -p.anchorPoint.x * p.bounds.size.width, y0 = -p.anchorPoint.y * p.bounds.size.height;
    double x1 = x0 + p.bounds.size.width, y1 = y0 + p.bounds.size.height;
    if (!CATransform3DIsIdentity(p.transform)) {
        CGAffineTransform m = CATransform3DGetAffineTransform(p.transform);
        double xs[4], ys[4];
        const CGPoint corners[] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        for (int i = 0; i < 4; ++i) {
            xs[i] = m.a * corners[i].x + m.c * corners[i].y + m.tx;
            ys[i] = m.b * corners[i].x + m.d * corners[i].y + m.ty;
        }
        x0 = *std::min_element(xs, xs + 4);
        x1 = *std::max_element(xs, xs + 4);
        y0 = *std::min_element(ys, ys + 4);
        y1 = *std::max_element(ys, ys + 4);
    }
    return CGRectMake(p.position.x + x0, p.position.y + y0, x1 - x0, y1 - y0);
}

void CALayer::setFrame(CGRect frame) {
    if (!finite(frame))
        return;
    changeProperties({"position", "bounds"}, [&] {
        model_.bounds.size = frame.size;
        model_.position = {frame.origin.x + model_.anchorPoint.x * frame.size.width,
                           frame.origin.y + model_.anchorPoint.y * frame.size.height};
    });
}

void CALayer::setTransform(const CATransform3D& transform) {
    if (finite(transform))
        changeProperty("transform", [&] { model_.transform = transform; });
}

CGAffineTransform CALayer::affineTransform() const {
    return CATransform3DGetAffineTransform(model_.transform);
}

void CALayer::setAffineTransform(const CGAffineTransform& transform) {
    setTransform(CATransform3DMakeAffineTransform(transform));
}

void CALayer::setOpacity(float opacity) {
    if (std::isfinite(opacity))
        changeProperty("opacity", [&] { model_.opacity = opacity; });
}

void CALayer::setHidden(bool hidden) {
    changeProperty("hidden", [&] { model_.hidden = hidden; });
}

void CALayer::setMasksToBounds(bool masks) {
    changeProperty("masksToBounds", [&] { model_.masksToBounds = masks; });
}

void CALayer::setOpaque(bool opaque) {
    changeProperty("opaque", [&] { model_.opaque = opaque; });
}

void CALayer::setCornerRadius(CGFloat radius) {
    if (std::isfinite(radius))
        changeProperty("cornerRadius", [&] { model_.cornerRadius = radius; });
}

void CALayer::setBackgroundColor(CGColorRef color) {
    changeProperty("backgroundColor", [&] { model_.backgroundColor = std::move(color); });
}

void CALayer::setContents(std::shared_ptr<NSObject> contents) {
    changeProperty("contents", [&] { model_.contents = std::move(contents); });
}

bool CALayer::setValueForKeyPath(std::string_view keyPath, const Value& value) {
    LayerProperties changed = model_;
    if (!changed.setValueForKeyPath(keyPath, value))
        return false;
    // The action is named after the property the key path belongs to.
    std::string key(keyPath.substr(0, keyPath.find('.')));
    changeProperty(key.c_str(), [&] { model_ = std::move(changed); });
    return true;
}

// ---- Tree

bool CALayer::isAncestorOrSelf(const CALayer* layer) const {
    std::shared_ptr<const CALayer> holder;
    for (const CALayer* l = this; l; l = holder.get()) {
        if (l == layer)
            return true;
        holder = l->superlayer_.lock();
    }
    return false;
}

void CALayer::adopt(const std::shared_ptr<CALayer>& layer, std::size_t index) {
    if (!layer || isAncestorOrSelf(layer.get()))
        return;
    auto keep = layer;
    keep->removeFromSuperlayer();
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = std::static_pointer_cast<CALayer>(weak_from_this().lock());
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
    adopt(layer, sublayers_.size());
}

void CALayer::insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, std::size_t index) {
    adopt(layer, index);
}

void CALayer::insertSublayerBelow(const std::shared_ptr<CALayer>& layer,
                                  const std::shared_ptr<CALayer>& sibling) {
    if (!layer || layer == sibling)
        return;
    auto keep = layer;
    keep->removeFromSuperlayer();
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    adopt(keep, static_cast<std::size_t>(it - sublayers_.begin()));
}

void CALayer::insertSublayerAbove(const std::shared_ptr<CALayer>& layer,
                                  const std::shared_ptr<CALayer>& sibling) {
    if (!layer || layer == sibling)
        return;
    auto keep = layer;
    keep->removeFromSuperlayer();
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    adopt(keep,
          it == sublayers_.end() ? sublayers_.size() : static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

void CALayer::replaceSublayer(const std::shared_ptr<CALayer>& oldLayer,
                              const std::shared_ptr<CALayer>& newLayer) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), oldLayer);
    if (it == sublayers_.end() || !newLayer || newLayer == oldLayer || isAncestorOrSelf(newLayer.get()))
        return;
    auto keepOld = oldLayer;
    auto keepNew = newLayer;
    keepNew->removeFromSuperlayer();
    it = std::find(sublayers_.begin(), sublayers_.end(), keepOld);
    std::size_t index = static_cast<std::size_t>(it - sublayers_.begin());
    keepOld->removeFromSuperlayer();
    adopt(keepNew, index);
}

void CALayer::removeFromSuperlayer() {
    auto superlayer = superlayer_.lock();
    if (!superlayer)
        return;
    // The superlayer may hold the last reference to this layer.
    auto self = std::static_pointer_cast<CALayer>(weak_from_this().lock());
    auto& siblings = superlayer->sublayers_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const std::shared_ptr<CALayer>& l) { return l.get() == this; }),
                   siblings.end());
    superlayer_.reset();
}

// ---- Content

void CALayer::displayIfNeeded() {
    if (needsDisplay_)
        display();
}

void CALayer::display() {
    needsDisplay_ = false;
    auto self = std::static_pointer_cast<CALayer>(weak_from_this().lock());
    if (auto delegate = delegate_.lock())
        if (delegate->displayLayer(*this))
            return;
    if (const DisplayHandler& handler = displayHandler())
        handler(*this);
}

void CALayer::drawInContext(const CGContextRef& context) {
    if (auto delegate = delegate_.lock())
        delegate->drawLayerInContext(*this, context);
}

void CALayer::renderInContext(const CGContextRef& context) {
    if (const RenderHandler& handler = renderHandler(); handler && context)
        handler(*this, context);
}

void CALayer::setDisplayHandler(DisplayHandler handler) {
    displayHandler() = std::move(handler);
}

void CALayer::setRenderHandler(RenderHandler handler) {
    renderHandler() = std::move(handler);
}

// ---- Animations

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, std::optional<std::string> key) {
    if (!animation)
        return;
    if (key)
        removeAnimationForKey(*key);
    Running running{std::move(key), animation->copy()};
    auto self = std::static_pointer_cast<CALayer>(weak_from_this().lock());
    if (running.animation->beginTime() == 0) {
        if (CATransaction::isOpen() && self) {
            running.beginsAtCommit = true;
            CATransaction::beginAnimationsAtCommit(self);
        } else {
            running.animation->setBeginTime(localTimeAtHostTime(CACurrentMediaTime()));
        }
    }
    animations_.push_back(std::move(running));
    if (self && !registeredWithEngine_) {
        registeredWithEngine_ = true;
        AnimationEngine::shared().watch(self);
    }
}

void CALayer::removeRunning(std::size_t index) {
    Running running = std::move(animations_[index]);
    animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(index));
    if (!running.stopped && !running.animation->delegate().expired())
        AnimationEngine::shared().report(stopNotice(running.animation, false));
}

void CALayer::removeAnimationForKey(std::string_view key) {
    for (std::size_t i = 0; i < animations_.size(); ++i) {
        if (animations_[i].key && *animations_[i].key == key) {
            removeRunning(i);
            return;
        }
    }
}

void CALayer::removeAllAnimations() {
    while (!animations_.empty())
        removeRunning(0);
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(std::string_view key) const {
    for (const Running& running : animations_)
        if (running.key && *running.key == key)
            return running.animation;
    return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const Running& running : animations_)
        if (running.key)
            keys.push_back(*running.key);
    return keys;
}

void CALayer::beginAnimationsAtCommit(double hostTime) {
    double now = localTimeAtHostTime(hostTime);
    for (Running& running : animations_) {
        if (running.beginsAtCommit) {
            running.beginsAtCommit = false;
            running.animation->setBeginTime(now);
        }
    }
}

// ---- Time

std::vector<const CALayer*> CALayer::timingChain() const {
    // Root first. The superlayers are kept alive by their sublayers' callers for the duration of a
    // call: a layer's ancestors own it, and nothing here calls out.
    std::vector<const CALayer*> chain;
    for (const CALayer* l = this; l;) {
        chain.push_back(l);
        auto superlayer = l->superlayer_.lock();
        l = superlayer.get();
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

double CALayer::localTimeAtHostTime(double hostTime) const {
    double t = hostTime;
    for (const CALayer* l : timingChain())
        t = l->localTime(t);
    return t;
}

double CALayer::parentTimeFor(const Running& running, double layerTime) const {
    // Until its transaction commits, an animation is shown as if starting now.
    return running.beginsAtCommit ? running.animation->beginTime() : layerTime;
}

// ---- Presentation

LayerProperties CALayer::presentationPropertiesAtTime(double hostTime) const {
    LayerProperties properties = model_;
    if (animations_.empty())
        return properties;
    double layerTime = localTimeAtHostTime(hostTime);
    for (const Running& running : animations_) {
        double t = parentTimeFor(running, layerTime);
        // An animation removed on completion stops showing at its end, whether or not the engine
        // has ticked since.
        if (running.animation->removedOnCompletion() &&
            running.animation->phaseAtTime(t) == CAAnimation::Phase::After)
            continue;
        running.animation->applyToProperties(properties, t);
    }
    return properties;
}

std::shared_ptr<CALayer> CALayer::presentationLayerAtTime(double hostTime) const {
    auto copy = std::make_shared<CALayer>();
    copy->model_ = presentationPropertiesAtTime(hostTime);
    static_cast<CAMediaTiming&>(*copy) = static_cast<const CAMediaTiming&>(*this);
    copy->needsDisplay_ = needsDisplay_;
    return copy;
}

std::shared_ptr<CALayer> CALayer::presentationLayer() const {
    return presentationLayerAtTime(CACurrentMediaTime());
}

// ---- Engine

void CALayer::advanceAnimations(double hostTime, std::vector<std::function<void()>>& notices) {
    double layerTime = localTimeAtHostTime(hostTime);
    for (std::size_t i = 0; i < animations_.size();) {
        Running& running = animations_[i];
        if (running.beginsAtCommit) {
            ++i;
            continue;
        }
        auto phase = running.animation->phaseAtTime(layerTime);
        if (!running.started && phase != CAAnimation::Phase::Before) {
            running.started = true;
            notices.push_back(startNotice(running.animation));
        }
        if (!running.stopped && phase == CAAnimation::Phase::After) {
            running.stopped = true;
            notices.push_back(stopNotice(running.animation, true));
            if (running.animation->removedOnCompletion()) {
                animations_.erase(animations_.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        ++i;
    }
}

std::optional<double> CALayer::nextAnimationChange(double hostTime) const {
    auto chain = timingChain();
    bool running = std::all_of(chain.begin(), chain.end(), [](const CALayer* l) { return l->speed() > 0; });
    double layerTime = hostTime;
    for (const CALayer* l : chain)
        layerTime = l->localTime(layerTime);

    std::optional<double> earliest;
    for (const Running& r : animations_) {
        if (r.beginsAtCommit)
            return hostTime;
        const CAAnimation& animation = *r.animation;
        auto phase = animation.phaseAtTime(layerTime);
        if ((!r.started && phase != CAAnimation::Phase::Before) ||
            (!r.stopped && phase == CAAnimation::Phase::After))
            return hostTime;
        if (!running || animation.speed() == 0)
            continue;
        if (phase == CAAnimation::Phase::Active)
            return hostTime;
        if (phase == CAAnimation::Phase::Before) {
            // Back from the layer's time to the clock's, through each layer up to the root.
            double t = animation.beginTime();
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                t = (t - (*it)->timeOffset()) / (*it)->speed() + (*it)->beginTime();
            if (!earliest || t < *earliest)
                earliest = std::max(t, hostTime);
        }
    }
    return earliest;
}
