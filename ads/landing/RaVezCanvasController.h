#pragma once

#include "ads/landing/RaVezModalViewController.h"

#include <memory>
#include <optional>
#include <string>

class NSURL;
class RaVezCanvasWebView;

// The canvas landing page: the ad network's canvas page in a 320 x 295 web panel, centred in the
// application frame on a backdrop that grows from the ad (the background-expand transition) and
// darkens to opaque once the page is on screen. The page closes itself through its "ravez"
// bridge, or when its first load fails or is not the canvas page.
//
//     auto canvas = std::make_shared<RaVezCanvasController>();
//     canvas->presentCanvasFromView(adView, clickURL, adTitle, publisher);
//
// Turns only to portrait.
class RaVezCanvasController : public RaVezModalViewController {
public:
    static constexpr CGFloat canvasWidth = 320;
    static constexpr CGFloat canvasHeight = 295;
    static constexpr const char* darkenBackgroundAnimationID = "DarkenBackground";
    static constexpr double darkenBackgroundDuration = 0.5;

    RaVezCanvasController() = default;
    std::string className() const override { return "RaVezCanvasController"; }

    // presentCanvasFromView:url:title:delegate: starts loading the canvas page, which will be
    // handed `url` (with "#sdk") and `title`, then takes the screen from `adView`. A controller
    // presents once: later calls do nothing.
    void presentCanvasFromView(std::shared_ptr<UIView> adView, const std::shared_ptr<NSURL>& url,
                               std::optional<std::string> title, std::weak_ptr<RaVezDelegate> delegate);

    const std::shared_ptr<RaVezCanvasWebView>& canvas() const { return canvas_; }

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const override {
        return orientation == UIInterfaceOrientationPortrait;
    }

protected:
    void loadViewWithBounds(CGRect bounds) override;
    void landingPageDidAppear() override;

private:
    std::shared_ptr<RaVezCanvasWebView> canvas_;
};
