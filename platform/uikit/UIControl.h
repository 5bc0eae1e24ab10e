#pragma once

#include "platform/uikit/UIView.h"

#include <functional>
#include <memory>
#include <vector>

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventAllTouchEvents = 0x0FFF,
    UIControlEventAllEvents = 0xFFFFFFFF
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2
};

enum UIControlContentHorizontalAlignment {
    UIControlContentHorizontalAlignmentCenter = 0,
    UIControlContentHorizontalAlignmentLeft,
    UIControlContentHorizontalAlignmentRight,
    UIControlContentHorizontalAlignmentFill
};

enum UIControlContentVerticalAlignment {
    UIControlContentVerticalAlignmentCenter = 0,
    UIControlContentVerticalAlignmentTop,
    UIControlContentVerticalAlignmentBottom,
    UIControlContentVerticalAlignmentFill
};

// A view that turns touches into actions: targets register operations for control events
// (touch down, drag, touch up inside or outside...). While a finger is down the control is
// highlighted if the finger is within 70 points of its bounds; lifting it there is a touch up
// inside. A disabled control takes no part in touches (they are swallowed, not passed on).
class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl& sender, const std::shared_ptr<UIEvent>& event)>;

    static constexpr CGFloat touchSlop = 70;

    using UIView::UIView;
    std::string className() const override { return "UIControl"; }

    // The action runs for the events while the target lives (targets are not kept alive); a null
    // target means the action is always run. Actions run in the order they were added.
    void addTarget(const std::shared_ptr<NSObject>& target, Action action, unsigned controlEvents);
    // Removes the target's actions for those events (null target: every action for them).
    void removeTarget(const NSObject* target, unsigned controlEvents);
    // Runs the actions registered for any of the events.
    void sendActionsForControlEvents(unsigned controlEvents, const std::shared_ptr<UIEvent>& event = nullptr);
    unsigned allControlEvents() const;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment alignment);
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment alignment);

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

protected:
    // The look follows the state: subclasses update theirs here.
    virtual void stateDidChange() { setNeedsDisplay(); }

private:
    struct Registration {
        std::weak_ptr<NSObject> target;
        bool hasTarget = false;
        const NSObject* targetAddress = nullptr;
        Action action;
        unsigned events = 0;
    };

    bool withinSlop(const UITouchSet& touches);

    std::vector<Registration> registrations_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    UIControlContentHorizontalAlignment horizontalAlignment_ = UIControlContentHorizontalAlignmentCenter;
    UIControlContentVerticalAlignment verticalAlignment_ = UIControlContentVerticalAlignmentCenter;
};
