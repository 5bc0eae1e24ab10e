#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

class RaVezAd;

// What an ad reports to the controller that owns it. Held as a std::weak_ptr by the ad: an ad
// whose controller is gone reports to no one.
class RaVezAdDelegate {
public:
    virtual ~RaVezAdDelegate() = default;

    // Width and height of the area the ad is shown in.
    virtual CGSize adSize() = 0;
    virtual void adDidLoad(const std::shared_ptr<RaVezAd>& ad) = 0;
    virtual void adDidFailToLoad(const std::shared_ptr<RaVezAd>& ad) = 0;
    // `response` is the decoded click response: a dictionary, or absent when it did not decode.
    virtual void clickDidSucceed(const std::shared_ptr<RaVezAd>& ad, const Value& response) = 0;
    virtual void clickDidFail(const std::shared_ptr<RaVezAd>& ad) = 0;
    // Optional: a search ad was tapped and its search page should open.
    virtual void displaySearchWithAd(const std::shared_ptr<RaVezAd>& /*ad*/,
                                     const std::optional<std::string>& /*placeholderText*/,
                                     const std::optional<std::string>& /*webpageURL*/) {}
};
