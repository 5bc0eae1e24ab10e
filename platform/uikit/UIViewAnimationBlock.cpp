#include "UIViewAnimationBlock.h"

#include "UIDisplay.h"
#include "UIScreen.h"
#include "platform/animation/CABase.h"
#include "platform/animation/CABasicAnimation.h"
#include "platform/animation/CALayer.h"
#include "platform/animation/CAMediaTimingFunction.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct BlockState {
    std::vector<std::shared_ptr<UIViewAnimationBlock>> open;
    // Committed blocks whose did-stop operation has not run yet.
    std::vector<std::shared_ptr<UIViewAnimationBlock>> live;
    bool enabled = true;
};

BlockState& state() {
    static BlockState s;
    return s;
}

std::shared_ptr<CAMediaTimingFunction> timingFunction(UIViewAnimationCurve curve) {
    switch (curve) {
    case UIViewAnimationCurveEaseIn:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
    case UIViewAnimationCurveEaseOut:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
    case UIViewAnimationCurveLinear:
        return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
    case UIViewAnimationCurveEaseInOut:
        break;
    }
    return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
}

bool isViewProperty(const std::string& key) {
    return key == "position" || key == "bounds" || key == "opacity" || key == "transform" ||
           key == "backgroundColor";
}

// A picture of the view as it is now, at the screen's scale.
std::shared_ptr<UIImage> snapshotOf(UIView& view) {
    CGRect bounds = view.bounds();
    if (!(bounds.size.width > 0) || !(bounds.size.height > 0))
        return nullptr;
    UIGraphicsBeginImageContextWithOptions(bounds.size, false, UIScreen::mainScreen()->scale());
    if (auto context = UIGraphicsGetCurrentContext()) {
        CGContextTranslateCTM(context, -bounds.origin.x, -bounds.origin.y);
        view.layer()->renderInContext(context);
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

constexpr const char* flipOutKey = "UIViewAnimationTransitionOut";
constexpr const char* flipInKey = "UIViewAnimationTransitionIn";
constexpr const char* snapshotKey = "UIViewAnimationTransitionSnapshot";

} // namespace

// ---- The open blocks

void UIViewAnimationBlock::begin(std::optional<std::string> animationID, std::shared_ptr<NSObject> context) {
    state().open.push_back(
        std::make_shared<UIViewAnimationBlock>(std::move(animationID), std::move(context)));
}

void UIViewAnimationBlock::commit() {
    auto& open = state().open;
    if (open.empty())
        return;
    auto block = open.back();
    open.pop_back();
    // The block ends through the display tick.
    if (!UIDisplay::shared().isAttached())
        UIDisplay::shared().attach(RunLoop::main());
    block->startTransition();
    block->committed();
}

UIViewAnimationBlock* UIViewAnimationBlock::current() {
    auto& open = state().open;
    return open.empty() ? nullptr : open.back().get();
}

void UIViewAnimationBlock::setAnimationsEnabled(bool enabled) {
    state().enabled = enabled;
}

bool UIViewAnimationBlock::animationsEnabled() {
    return state().enabled;
}

std::shared_ptr<CAAnimation> UIViewAnimationBlock::actionForLayer(CALayer& layer, const std::string& key) {
    auto* block = current();
    if (!block || !state().enabled)
        return nullptr;
    return block->makeAction(layer, key);
}

// ---- Settings

void UIViewAnimationBlock::setDuration(double duration) {
    duration_ = std::isfinite(duration) && duration >= 0 ? duration : defaultDuration;
}

void UIViewAnimationBlock::setDelay(double delay) {
    delay_ = std::isfinite(delay) && delay >= 0 ? delay : 0;
}

void UIViewAnimationBlock::setRepeatCount(float count) {
    repeatCount_ = count >= 0 ? count : 0; // NaN fails the comparison too
}

void UIViewAnimationBlock::setTransition(UIViewAnimationTransition transition,
                                         const std::shared_ptr<UIView>& view, bool /*cache*/) {
    transition_ = transition;
    transitionView_ = view;
    snapshot_.reset();
    // The picture of the content before the block's changes.
    if (view && transition != UIViewAnimationTransitionNone)
        snapshot_ = snapshotOf(*view);
}

// ---- Animations

void UIViewAnimationBlock::prepare(CAAnimation& animation, CALayer& layer, double beginOffset,
                                   double duration) {
    animation.setDuration(duration);
    animation.setTimingFunction(timingFunction(curve_));
    animation.setRepeatCount(repeatCount_);
    animation.setAutoreverses(autoreverses_);
    double begin = delay_ + beginOffset;
    if (begin > 0)
        animation.setBeginTime(layer.localTimeAtHostTime(CACurrentMediaTime()) + begin);
    // During the delay the old value stays on screen.
    if (delay_ > 0)
        animation.setFillMode(kCAFillModeBackwards);
    animation.setDelegate(weak_from_this());
    ++pending_;
}

std::shared_ptr<CAAnimation> UIViewAnimationBlock::makeAction(CALayer& layer, const std::string& key) {
    if (!isViewProperty(key) || duration_ <= 0)
        return nullptr;
    auto animation = CABasicAnimation::animationWithKeyPath(key);
    // Asked before the change: the layer still holds the old model value.
    Value from = beginsFromCurrentState_
                     ? layer.presentationPropertiesAtTime(CACurrentMediaTime()).valueForKeyPath(key)
                     : layer.valueForKeyPath(key);
    // No background colour shows as clear, and fades as clear.
    if (key == "backgroundColor" && !from.isObject())
        from = Value::object(std::make_shared<CGColor>(0, 0, 0, 0));
    animation->setFromValue(std::move(from));
    if (auto running = layer.animationForKey(key);
        running && running->delegate().lock().get() == static_cast<CAAnimationDelegate*>(this))
        superseded_.insert(running.get());
    prepare(*animation, layer, 0, duration_);
    return animation;
}

void UIViewAnimationBlock::startTransition() {
    if (transition_ == UIViewAnimationTransitionNone || !transitionView_ || duration_ <= 0 ||
        !state().enabled)
        return;
    const auto& layer = transitionView_->layer();
    CGRect bounds = layer->bounds();

    // The picture of the old content lies on top of the view's own content until its part is done.
    auto overlay = CALayer::layer();
    overlay->setBounds(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
    overlay->setPosition({bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
    overlay->setContents(snapshot_);
    overlay->setOpacity(0);
    layer->addSublayer(overlay);
    overlays_.push_back(overlay);

    auto shown = CABasicAnimation::animationWithKeyPath("opacity");
    shown->setFromValue(Value::number(1));
    shown->setToValue(Value::number(1));

    const bool flip = transition_ == UIViewAnimationTransitionFlipFromLeft ||
                      transition_ == UIViewAnimationTransitionFlipFromRight;
    if (flip) {
        // A turn about the vertical axis: a quarter turn showing the old picture, then the new
        // content turns in from the other side.
        const double half = duration_ / 2;
        const double quarter = std::numbers::pi / 2;
        const double sign = transition_ == UIViewAnimationTransitionFlipFromLeft ? 1 : -1;
        bool easesIn = curve_ == UIViewAnimationCurveEaseInOut || curve_ == UIViewAnimationCurveEaseIn;
        bool easesOut = curve_ == UIViewAnimationCurveEaseInOut || curve_ == UIViewAnimationCurveEaseOut;

        auto out = CABasicAnimation::animationWithKeyPath("transform.rotation.y");
        out->setFromValue(Value::number(0));
        out->setToValue(Value::number(sign * quarter));
        prepare(*out, *layer, 0, half);
        out->setTimingFunction(
            timingFunction(easesIn ? UIViewAnimationCurveEaseIn : UIViewAnimationCurveLinear));

        auto in = CABasicAnimation::animationWithKeyPath("transform.rotation.y");
        in->setFromValue(Value::number(-sign * quarter));
        in->setToValue(Value::number(0));
        prepare(*in, *layer, half, half);
        in->setTimingFunction(
            timingFunction(easesOut ? UIViewAnimationCurveEaseOut : UIViewAnimationCurveLinear));
        // Before its start the second half must not cover the first.
        in->setFillMode(kCAFillModeRemoved);

        prepare(*shown, *overlay, 0, half);
        for (auto* animation : {static_cast<CAAnimation*>(out.get()), static_cast<CAAnimation*>(in.get())}) {
            animation->setRepeatCount(0);
            animation->setAutoreverses(false);
        }
        layer->addAnimation(out, std::string(flipOutKey));
        layer->addAnimation(in, std::string(flipInKey));
    } else {
        // Curls: the old picture is lifted off, upwards or downwards.
        const double direction = transition_ == UIViewAnimationTransitionCurlDown ? 1 : -1;
        CGPoint position = overlay->position();
        auto lift = CABasicAnimation::animationWithKeyPath("position.y");
        lift->setFromValue(Value::number(position.y));
        lift->setToValue(Value::number(position.y + direction * bounds.size.height));
        prepare(*lift, *overlay, 0, duration_);
        lift->setRepeatCount(0);
        lift->setAutoreverses(false);
        prepare(*shown, *overlay, 0, duration_);
        overlay->addAnimation(lift, std::string(flipOutKey));
    }
    shown->setRepeatCount(0);
    shown->setAutoreverses(false);
    overlay->addAnimation(shown, std::string(snapshotKey));
}

void UIViewAnimationBlock::committed() {
    committed_ = true;
    auto self = shared_from_this();
    state().live.push_back(self);
    if (pending_ == 0) {
        // Nothing moves: the block is over on the next pass of the loop, never inside commit.
        RunLoop::main().schedule(0, [self] { self->finish(); });
    }
}

void UIViewAnimationBlock::notifyWillStart() {
    if (started_)
        return;
    started_ = true;
    if (willStart_)
        willStart_(animationID_, context_);
}

void UIViewAnimationBlock::animationDidStart(const std::shared_ptr<CAAnimation>& /*animation*/) {
    auto self = shared_from_this();
    notifyWillStart();
}

void UIViewAnimationBlock::animationDidStop(const std::shared_ptr<CAAnimation>& animation, bool finished) {
    auto self = shared_from_this();
    if (!finished && !superseded_.contains(animation.get()))
        allFinished_ = false;
    superseded_.erase(animation.get());
    if (--pending_ <= 0 && committed_)
        finish();
}

void UIViewAnimationBlock::finish() {
    if (finishing_)
        return;
    finishing_ = true;
    auto self = shared_from_this();
    auto& live = state().live;
    live.erase(std::remove(live.begin(), live.end(), self), live.end());
    for (auto& overlay : overlays_)
        overlay->removeFromSuperlayer();
    overlays_.clear();
    notifyWillStart();
    auto didStop = std::move(didStop_);
    didStop_ = nullptr;
    if (didStop)
        didStop(animationID_, allFinished_, context_);
    // The delegate was held for this call only.
    delegate_.reset();
    willStart_ = nullptr;
    transitionView_.reset();
    snapshot_.reset();
    context_.reset();
}
