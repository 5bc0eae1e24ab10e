#pragma once

#include "ads/core/RaVezAdDelegate.h"

#include <functional>
#include <memory>
#include <vector>

// A stand-in controller for tests of an ad on its own: it answers adSize, writes down every
// report and may run a hook inside each (to drop the ad there, for instance).
class RecordingAdDelegate : public RaVezAdDelegate {
public:
    using Hook = std::function<void(const std::shared_ptr<RaVezAd>& ad)>;

    CGSize size{320, 48};

    int loadCount = 0;
    int failCount = 0;
    int clickFailCount = 0;
    // The response of every answered click, in order.
    std::vector<Value> clickResponses;

    Hook onLoad;
    Hook onFail;
    Hook onClickSucceed;
    Hook onClickFail;

    CGSize adSize() override { return size; }
    void adDidLoad(const std::shared_ptr<RaVezAd>& ad) override;
    void adDidFailToLoad(const std::shared_ptr<RaVezAd>& ad) override;
    void clickDidSucceed(const std::shared_ptr<RaVezAd>& ad, const Value& response) override;
    void clickDidFail(const std::shared_ptr<RaVezAd>& ad) override;
};
