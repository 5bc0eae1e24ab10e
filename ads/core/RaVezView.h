#pragma once

#include "ads/core/RaVezDelegate.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <string>

// The one thing a host application touches: a 320 x 48 point view that starts fetching an ad as
// soon as it is made, and shows each ad that arrives.
class RaVezView : public UIView {
public:
    // A new ad view, not yet in any view tree; its first ad request is already under way. The
    // caller keeps the view; the delegate is not owned.
    static std::shared_ptr<RaVezView> requestAdWithDelegate(std::weak_ptr<RaVezDelegate> delegate);
    // Asks for a fresh ad to replace the shown one (at most one every 30 seconds).
    virtual void requestFreshAd() = 0;
    static std::string version() { return "20090617"; }

    std::string className() const override { return "RaVezView"; }

protected:
    using UIView::UIView;
};
