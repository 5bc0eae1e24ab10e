#pragma once

#include "platform/foundation/NSError.h"

#include <memory>

class RaVezFlexAd;

// Told once how a flex ad's assembly ended: built, or failed. Either call may come while
// RaVezFlexAd::create is still running, so the flex ad is handed over as an owning pointer that the
// delegate may keep; the flex ad stays alive until the call returns even if the delegate drops it.
class RaVezFlexAdDelegate {
public:
    virtual ~RaVezFlexAdDelegate() = default;

    // Every asset arrived and the view tree is built.
    virtual void flexAdDidLoad(const std::shared_ptr<RaVezFlexAd>& flexAd) = 0;
    // The ad cannot be built; nothing further is reported for it.
    virtual void flexAdDidFailLoadWithError(const std::shared_ptr<RaVezFlexAd>& flexAd,
                                            const NSError& error) = 0;
};
