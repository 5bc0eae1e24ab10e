#include "ads/core/RaVezViewInternal.h"

#include "ads/core/RaVezController.h"

void RaVezViewInternal::requestFreshAd() {
    if (controller_)
        controller_->requestFreshAd();
}
