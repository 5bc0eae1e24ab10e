#pragma once

#include <memory>
#include <optional>
#include <string>

class CLLocation;
class RaVezView;
class UIColor;

// The host application's side of the ad client: it names the publisher and may answer questions
// about colours, demographics and test settings. Only publisherId is required. Every other
// operation has a default that means "not implemented", and the ad client then uses its own
// default; an answer of none counts as absent unless the operation says otherwise.
//
// Delegates are never owned: the ad client keeps a std::weak_ptr to them.
class RaVezDelegate {
public:
    virtual ~RaVezDelegate() = default;

    virtual std::string publisherId() = 0;

    // The outcome of an ad view's first ad.
    virtual void didReceiveAd(RaVezView& /*adView*/) {}
    virtual void didFailToReceiveAd(RaVezView& /*adView*/) {}

    // Around a landing page that takes over the screen.
    virtual void willPresentFullScreenModal() {}
    virtual void didDismissFullScreenModal() {}

    virtual std::shared_ptr<UIColor> embeddedWebViewTintColor() { return nullptr; }
    virtual std::optional<int> embeddedWebViewBarStyle() { return std::nullopt; }

    virtual std::shared_ptr<UIColor> adBackgroundColor() { return nullptr; }
    virtual std::shared_ptr<UIColor> primaryTextColor() { return nullptr; }
    virtual std::shared_ptr<UIColor> secondaryTextColor() { return nullptr; }
    virtual std::optional<bool> useGraySpinner() { return std::nullopt; }

    virtual std::optional<bool> mayAskForLocation() { return std::nullopt; }
    // Outer none: not implemented (the ad client's own location manager is asked). Inner none:
    // implemented, but no position to give (nothing is sent and the manager is not asked).
    virtual std::optional<std::shared_ptr<CLLocation>> location() { return std::nullopt; }

    virtual std::optional<std::string> postalCode() { return std::nullopt; }
    virtual std::optional<std::string> areaCode() { return std::nullopt; }
    virtual std::optional<std::string> gender() { return std::nullopt; }
    // Seconds since 1970.
    virtual std::optional<double> dateOfBirth() { return std::nullopt; }
    virtual std::optional<std::string> searchString() { return std::nullopt; }
    virtual std::optional<std::string> keywords() { return std::nullopt; }

    virtual std::optional<bool> useTestAd() { return std::nullopt; }
    virtual std::optional<std::string> testAdAction() { return std::nullopt; }

    // Outer none: not implemented (the default ad server is used). Inner none: implemented but no
    // endpoint, which fails the request like an unusable URL.
    virtual std::optional<std::optional<std::string>> adserverEndpoint() { return std::nullopt; }
};
