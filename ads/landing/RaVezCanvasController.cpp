/*
 * Shows the ad network's canvas page in a fixed-size web panel over a screen taken from the ad
 * view, then fades the backdrop to opaque once the landing page appears. presentCanvasFromView
 * builds and configures the panel before handing the screen over. loadViewWithBounds adds the
 * panel to the controller's view only if it already exists. The panel closes the page by calling
 * relinquishScreen on this controller.
 */
#include "RaVezCanvasController.h"

#include "ads/landing/RaVezCanvasWebView.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"

void RaVezCanvasController::presentCanvasFromView(std::shared_ptr<UIView> adView,
                                                  const std::shared_ptr<NSURL>& url,
                                                  std::optional<std::string> title,
                                                  std::weak_ptr<RaVezDelegate> delegate) {
    // The panel keeps only a weak pointer to its controller, so presenting needs the controller to
    // be owned by a shared_ptr; otherwise the lock fails and nothing happens.
    auto self = std::dynamic_pointer_cast<RaVezModalViewController>(weak_from_this().lock());
    if (!self || canvas_ || phase() != Phase::Idle)
        return;
    const CGRect application = UIScreen::mainScreen()->applicationFrame();
    // Centred in the application frame: in a 320 x 460 frame, x = (320 - 320) / 2 = 0 and y = (460
    // - 295) / 2 = 82.5.
    canvas_ = RaVezCanvasWebView::create(CGRectMake((application.size.width - canvasWidth) * 0.5f,
                                                    (application.size.height - canvasHeight) * 0.5f,
                                                    canvasWidth, canvasHeight));
    canvas_->setController(self);
    canvas_->setDismissSelector(&RaVezModalViewController::relinquishScreen);
    canvas_->setCanvasUrl(url);
    canvas_->setCanvasTitle(std::move(title));
    canvas_->startLoadingCanvas();
    commandeerScreenFromAdView(std::move(adView), TransitionBackgroundExpand, std::move(delegate));
}

void RaVezCanvasController::loadViewWithBounds(CGRect /*bounds*/) {
    if (canvas_)
        view()->addSubview(canvas_);
}

void RaVezCanvasController::landingPageDidAppear() {
    const auto& panel = background();
    if (!panel || !panel->backgroundColor())
        return;
    UIView::beginAnimations(darkenBackgroundAnimationID);
    UIView::setAnimationDuration(darkenBackgroundDuration);
    // Skipped when there is no backdrop or it has no colour; otherwise the alpha rises to 1 over
    // darkenBackgroundDuration seconds.
    panel->setBackgroundColor(panel->backgroundColor()->colorWithAlphaComponent(1.0));
    UIView::commitAnimations();
}
