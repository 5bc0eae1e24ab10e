#pragma once

#include "ads/core/RaVezDelegate.h"
#include "platform/location/CLLocation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIColor;

// A publisher delegate whose answers a test sets. Every optional operation starts out "not
// implemented" (the ad client's default applies); set a field to implement it. The ad-view
// callbacks are counted and may run a hook (to drop the ad view inside them, for instance).
//
//     auto publisher = std::make_shared<TestPublisher>();
//     publisher->answers.useGraySpinner = true;
//     publisher->answers.adserverEndpoint = std::optional<std::string>(); // implemented, answers none
class TestPublisher : public RaVezDelegate {
public:
    struct Answers {
        std::string publisherId = "test-publisher";
        // Colours: null means not implemented.
        std::shared_ptr<UIColor> embeddedWebViewTintColor;
        std::shared_ptr<UIColor> adBackgroundColor;
        std::shared_ptr<UIColor> primaryTextColor;
        std::shared_ptr<UIColor> secondaryTextColor;
        std::optional<int> embeddedWebViewBarStyle;
        std::optional<bool> useGraySpinner;
        std::optional<bool> mayAskForLocation;
        // Outer none: not implemented; inner null: implemented, no position.
        std::optional<std::shared_ptr<CLLocation>> location;
        std::optional<std::string> postalCode;
        std::optional<std::string> areaCode;
        std::optional<std::string> gender;
        // Seconds since 1970.
        std::optional<double> dateOfBirth;
        std::optional<std::string> searchString;
        std::optional<std::string> keywords;
        std::optional<bool> useTestAd;
        std::optional<std::string> testAdAction;
        // Outer none: not implemented; inner none: implemented but no endpoint.
        std::optional<std::optional<std::string>> adserverEndpoint;
    };

    Answers answers;

    int didReceiveAdCount = 0;
    int didFailToReceiveAdCount = 0;
    int willPresentFullScreenModalCount = 0;
    int didDismissFullScreenModalCount = 0;
    // Run inside the callbacks, after counting.
    std::function<void(RaVezView&)> onDidReceiveAd;
    std::function<void(RaVezView&)> onDidFailToReceiveAd;

    std::string publisherId() override { return answers.publisherId; }
    void didReceiveAd(RaVezView& adView) override;
    void didFailToReceiveAd(RaVezView& adView) override;
    void willPresentFullScreenModal() override { ++willPresentFullScreenModalCount; }
    void didDismissFullScreenModal() override { ++didDismissFullScreenModalCount; }

    std::shared_ptr<UIColor> embeddedWebViewTintColor() override { return answers.embeddedWebViewTintColor; }
    std::optional<int> embeddedWebViewBarStyle() override { return answers.embeddedWebViewBarStyle; }
    std::shared_ptr<UIColor> adBackgroundColor() override { return answers.adBackgroundColor; }
    std::shared_ptr<UIColor> primaryTextColor() override { return answers.primaryTextColor; }
    std::shared_ptr<UIColor> secondaryTextColor() override { return answers.secondaryTextColor; }
    std::optional<bool> useGraySpinner() override { return answers.useGraySpinner; }
    std::optional<bool> mayAskForLocation() override { return answers.mayAskForLocation; }
    std::optional<std::shared_ptr<CLLocation>> location() override { return answers.location; }
    std::optional<std::string> postalCode() override { return answers.postalCode; }
    std::optional<std::string> areaCode() override { return answers.areaCode; }
    std::optional<std::string> gender() override { return answers.gender; }
    std::optional<double> dateOfBirth() override { return answers.dateOfBirth; }
    std::optional<std::string> searchString() override { return answers.searchString; }
    std::optional<std::string> keywords() override { return answers.keywords; }
    std::optional<bool> useTestAd() override { return answers.useTestAd; }
    std::optional<std::string> testAdAction() override { return answers.testAdAction; }
    std::optional<std::optional<std::string>> adserverEndpoint() override { return answers.adserverEndpoint; }
};
