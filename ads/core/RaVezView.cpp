#include "ads/core/RaVezView.h"

#include "ads/core/RaVezController.h"
#include "ads/core/RaVezViewInternal.h"
#include "platform/graphics/UIColor.h"

std::shared_ptr<RaVezView> RaVezView::requestAdWithDelegate(std::weak_ptr<RaVezDelegate> delegate) {
    auto view = std::make_shared<RaVezViewInternal>(CGRectMake(0, 0, 320.0, 48.0));
    // The banner keeps its size when its parent resizes.
    view->setAutoresizingMask(view->autoresizingMask() &
                              ~unsigned(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight));
    view->setBackgroundColor(UIColor::clearColor());

    auto controller = RaVezController::create();
    controller->setView(view);
    controller->setDelegate(std::move(delegate));
    view->setController(controller);

    controller->startFirstAdRequest();
    return view;
}
