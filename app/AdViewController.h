#pragma once

#include "ads/core/RaVezDelegate.h"
#include "platform/uikit/UINibConnectable.h"
#include "platform/uikit/UIViewController.h"

#include <memory>
#include <optional>
#include <string>

class NSTimer;
class RaVezView;
class UIColor;

// The app's side of the ad client: made and placed on the soundboard by its interface file, it
// creates the ad view, answers the ad client as its publisher delegate, shows its own view once
// the first ad has arrived and from then on asks for a fresh ad every 60 seconds. When the first
// ad fails it gives up on ads for the rest of the run.
class AdViewController : public UIViewController, public RaVezDelegate, public UINibConnectable {
public:
    static constexpr double kRefreshInterval = 60.0;

    AdViewController() = default;
    ~AdViewController() override;
    std::string className() const override { return "AdViewController"; }

    // Keeps itself for the rest of the process, hides its view and creates the ad view, whose
    // first request is then under way.
    void awakeFromNib() override;

    // The timer's operation: asks the ad view for a fresh ad; nothing without an ad view.
    void refreshAd(const std::shared_ptr<NSTimer>& timer);

    // The ad view; none before awakeFromNib and after the first ad has failed.
    const std::shared_ptr<RaVezView>& raVezAd() const { return raVezAd_; }
    // The refresh timer while it is scheduled.
    std::shared_ptr<NSTimer> refreshTimer() const { return refreshTimer_.lock(); }

    // ---- Publisher delegate
    std::string publisherId() override;
    std::optional<bool> mayAskForLocation() override { return true; }
    std::shared_ptr<UIColor> primaryTextColor() override;
    std::shared_ptr<UIColor> secondaryTextColor() override;
    std::shared_ptr<UIColor> adBackgroundColor() override;
    void didReceiveAd(RaVezView& adView) override;
    void didFailToReceiveAd(RaVezView& adView) override;

    // The hosts keep themselves until the process ends; tests end that early so that no host of
    // one test goes on asking for ads in the next. Stops their timers and lets them go.
    static void releaseKeptHostsForTesting();

private:
    std::shared_ptr<RaVezView> raVezAd_;
    // The run loop holds the timer while it is scheduled, and the timer holds this host.
    std::weak_ptr<NSTimer> refreshTimer_;
    bool firstAdFailed_ = false;
};
