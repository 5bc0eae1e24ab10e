#pragma once

#include "platform/animation/CAAnimationDelegate.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CALayer;
class UIImage;

// One view animation block, from beginAnimations to the did-stop operation: its settings, the
// layer animations made for the changes inside it, and the transition. A block is kept alive
// (with its delegate) from begin until its did-stop operation has run.
class UIViewAnimationBlock : public CAAnimationDelegate,
                             public std::enable_shared_from_this<UIViewAnimationBlock> {
public:
    static constexpr double defaultDuration = 0.2;

    static void begin(std::optional<std::string> animationID, std::shared_ptr<NSObject> context);
    static void commit();
    // The innermost open block; null outside any.
    static UIViewAnimationBlock* current();
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();
    // The animation for a change of a view layer's property: none outside a block, while
    // animations are disabled, for properties views do not animate, or for a zero duration.
    static std::shared_ptr<CAAnimation> actionForLayer(CALayer& layer, const std::string& key);

    UIViewAnimationBlock(std::optional<std::string> animationID, std::shared_ptr<NSObject> context)
        : animationID_(std::move(animationID)), context_(std::move(context)) {}

    // Values that are negative or not finite count as not set.
    void setDuration(double duration);
    void setDelay(double delay);
    void setCurve(UIViewAnimationCurve curve) { curve_ = curve; }
    void setRepeatCount(float count);
    void setAutoreverses(bool autoreverses) { autoreverses_ = autoreverses; }
    void setBeginsFromCurrentState(bool fromCurrentState) { beginsFromCurrentState_ = fromCurrentState; }
    void setDelegate(std::shared_ptr<NSObject> delegate) { delegate_ = std::move(delegate); }
    void setWillStart(UIView::AnimationWillStart operation) { willStart_ = std::move(operation); }
    void setDidStop(UIView::AnimationDidStop operation) { didStop_ = std::move(operation); }
    void setTransition(UIViewAnimationTransition transition, const std::shared_ptr<UIView>& view, bool cache);

    void animationDidStart(const std::shared_ptr<CAAnimation>& animation) override;
    void animationDidStop(const std::shared_ptr<CAAnimation>& animation, bool finished) override;

private:
    std::shared_ptr<CAAnimation> makeAction(CALayer& layer, const std::string& key);
    void prepare(CAAnimation& animation, CALayer& layer, double beginOffset, double duration);
    void startTransition();
    void committed();
    void finish();
    void notifyWillStart();

    std::optional<std::string> animationID_;
    std::shared_ptr<NSObject> context_;
    double duration_ = defaultDuration;
    double delay_ = 0;
    UIViewAnimationCurve curve_ = UIViewAnimationCurveEaseInOut;
    float repeatCount_ = 0;
    bool autoreverses_ = false;
    bool beginsFromCurrentState_ = false;
    std::shared_ptr<NSObject> delegate_;
    UIView::AnimationWillStart willStart_;
    UIView::AnimationDidStop didStop_;

    UIViewAnimationTransition transition_ = UIViewAnimationTransitionNone;
    std::shared_ptr<UIView> transitionView_;
    std::shared_ptr<UIImage> snapshot_;
    std::vector<std::shared_ptr<CALayer>> overlays_;

    bool committed_ = false;
    bool started_ = false;
    bool finishing_ = false;
    int pending_ = 0;
    bool allFinished_ = true;
    // Animations of this block replaced by a later change in the same block: their stop is no
    // interruption.
    std::set<const CAAnimation*> superseded_;
};
