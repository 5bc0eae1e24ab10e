#pragma once

#include "ads/flex/RaVezFlexAdViewProtocol.h"
#include "ads/render/RaVezSingleAdView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAAnimation;
class UITouch;

// The root view of a flex ad. Its first drawing tells every view of its tree that the ad has
// appeared (which starts their animations) and starts the clock of every record of the ad. It
// takes touches only inside its touchable area and once the initial ignore period is over,
// highlights the ad while it is touched, and turns a touch that ends there into a click whose
// data gathers the interaction histories of the whole tree, keyed by tag.
//
// It is an element of its own tree, with the tag "container". Its records are kept for the life
// of the ad: every click reports all touches since the first drawing.
//
// Ownership: the ad owns its flex ad, the flex ad this container, and the container (as every
// single-ad view) its ad. The container lets go of its ad when it is taken out of its superview,
// which only happens when the controller replaces it, so that a replaced flex ad is freed.
class RaVezFlexAdContainerView : public RaVezSingleAdView, public RaVezFlexAdViewProtocol {
public:
    static constexpr const char* containerTag = "container";
    static constexpr const char* interactionsKey = "interactions";
    static constexpr const char* touchesKey = "touches";

    explicit RaVezFlexAdContainerView(CGRect frame);
    ~RaVezFlexAdContainerView() override;
    std::string className() const override { return "RaVezFlexAdContainerView"; }

    // Seconds after the first drawing during which touches are ignored.
    float initialTouchIgnoreDuration() const { return initialTouchIgnoreDuration_; }
    void setInitialTouchIgnoreDuration(float seconds) { initialTouchIgnoreDuration_ = seconds; }
    // Where touches count, in the container's coordinates; the zero rectangle takes none.
    CGRect touchableArea() const { return touchableArea_; }
    void setTouchableArea(CGRect area) { touchableArea_ = area; }
    // Steady clock time of the first drawing; none before it.
    std::optional<double> firstRenderTime() const { return firstRenderTime_; }
    void setFirstRenderTime(std::optional<double> time) { firstRenderTime_ = time; }
    // Whether the appearance broadcast runs inside one explicit transaction, so that every
    // animation of the tree starts at the same moment.
    bool useCATransaction() const { return useCATransaction_; }
    void setUseCATransaction(bool use) { useCATransaction_ = use; }

    // RaVezFlexAdViewProtocol
    const std::shared_ptr<CAAnimation>& animation() const override { return animation_; }
    void setAnimation(std::shared_ptr<CAAnimation> animation) override { animation_ = std::move(animation); }
    const std::optional<std::string>& uiTag() const override { return uiTag_; }
    void setUiTag(std::optional<std::string> tag) override { uiTag_ = std::move(tag); }
    // {"touches": the container's records}, or absent before the first accepted touch.
    Value userInteractionHistory() const override;
    void viewDidAppear() override;

    // The first drawing starts the ad (once); every drawing asks the ad for its pixels, which it
    // fires once.
    void drawRect(CGRect rect) override;
    // Sends viewDidAppear to `view` and then to its subtree: depth first, each view before its
    // subviews, subviews back-most first.
    static void recursivelySendViewDidAppearToView(UIView& view);

    // Seconds since the first drawing, the clock of every record of the ad; 0 before it.
    double timeIntervalSinceFirstRender() const;
    // Inside the touchable area and strictly after the ignore period; a comparison with a value
    // that is not a number fails.
    bool touchIsInSelf(const UITouch& touch) const;

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

    // Hands the controller {"interactions": {tag: history, ...}} gathered from the whole tree.
    void click();
    // Stores the history of `view` under its tag in the dictionary being gathered, then does the
    // same for its subtree in the order of the appearance broadcast; a later view with the same
    // tag replaces an earlier one.
    void recursivelyGatherUserInteractionHistoryFromView(UIView& view);

    // The container's own touch records; none until the first accepted touch.
    const std::optional<std::vector<std::string>>& storedTouches() const { return storedTouches_; }

    void didMoveToSuperview() override;

private:
    float initialTouchIgnoreDuration_ = 0.0f;
    CGRect touchableArea_ = CGRectZero;
    std::optional<double> firstRenderTime_;
    bool useCATransaction_ = false;
    std::shared_ptr<CAAnimation> animation_;
    std::optional<std::string> uiTag_;
    // Exists only while a click is being assembled.
    std::optional<Dictionary> gatheredUserInteractionHistory_;
    std::optional<std::vector<std::string>> storedTouches_;
};
