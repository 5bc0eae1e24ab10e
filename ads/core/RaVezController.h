#pragma once

#include "ads/core/RaVezAdDelegate.h"
#include "ads/core/RaVezDelegate.h"
#include "ads/landing/RaVezITunesURLCleaner.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSURL;
class RaVezAd;
class RaVezBrowserController;
class RaVezCanvasController;
class RaVezSearchViewController;
class RaVezSingleAdView;
class RaVezView;
class UIView;

// Stands behind one ad view: owns the ad on screen and the one loading to replace it, turns a
// loaded ad into the view that shows it, tells the publisher about the first ad, throttles fresh
// ads, forwards clicks to the ad and acts on the click's response.
//
// Owned by its view (RaVezViewInternal); the view and the publisher delegate are not owned.
class RaVezController : public NSObject, public RaVezAdDelegate, public RaVezITunesURLCleanerDelegate {
public:
    static constexpr double freshAdInterval = 30.0;
    static constexpr double newAdAnimationDuration = 0.7;
    // The tag of the single-ad view on show; a view being replaced gets 0.
    static constexpr int currentAdViewTag = 1;

    static std::shared_ptr<RaVezController> create();
    ~RaVezController() override;
    std::string className() const override { return "RaVezController"; }

    std::shared_ptr<RaVezView> view() const { return view_.lock(); }
    void setView(std::weak_ptr<RaVezView> view) { view_ = std::move(view); }
    std::weak_ptr<RaVezDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<RaVezDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<RaVezAd>& currentlyDisplayedAd() const { return currentlyDisplayedAd_; }
    const std::shared_ptr<RaVezAd>& loadingAd() const { return loadingAd_; }

    void startFirstAdRequest();
    void requestFreshAd();

    // From the single-ad views: the user clicked the ad the view shows.
    void click(RaVezSingleAdView& view);
    void clickWithData(RaVezSingleAdView& view, const Value& data);

    // RaVezAdDelegate
    CGSize adSize() override;
    void adDidLoad(const std::shared_ptr<RaVezAd>& ad) override;
    void adDidFailToLoad(const std::shared_ptr<RaVezAd>& ad) override;
    void clickDidSucceed(const std::shared_ptr<RaVezAd>& ad, const Value& response) override;
    void clickDidFail(const std::shared_ptr<RaVezAd>& ad) override;
    void displaySearchWithAd(const std::shared_ptr<RaVezAd>& ad,
                             const std::optional<std::string>& placeholderText,
                             const std::optional<std::string>& webpageURL) override;

    // RaVezITunesURLCleanerDelegate: the store link, followed to its end, leaves the app for the
    // store.
    void cleanerDidGenerateURL(RaVezITunesURLCleaner& cleaner, const std::shared_ptr<NSURL>& url) override;

private:
    RaVezController() = default;

    std::shared_ptr<RaVezController> self();
    // Makes an ad for this controller and stores it in `slot` before starting its request, so
    // that an ad failing before its request returns is already known as the one it is.
    void createAdWithInitiatedAdRequest(std::shared_ptr<RaVezAd>& slot);
    std::shared_ptr<RaVezSingleAdView> createSingleAdViewWithAd(const std::shared_ptr<RaVezAd>& ad);
    // The single-ad view on show (the subview with the current tag), if any.
    std::shared_ptr<UIView> currentAdView() const;
    void showFreshAdView(const std::shared_ptr<RaVezSingleAdView>& adView);
    static void newAdAnimationDidStop(const std::shared_ptr<NSObject>& context);
    void reportClick(RaVezSingleAdView& view, const std::optional<Value>& data);
    void restoreAdAfterClickAnimationIfPossibleForAd(const std::shared_ptr<RaVezAd>& ad);
    void launchWebClick(const std::shared_ptr<NSURL>& url);
    void displayEmbeddedBrowserWithURL(const std::shared_ptr<NSURL>& url);
    void displayCanvasWithURL(const std::shared_ptr<NSURL>& url, const std::shared_ptr<RaVezAd>& ad);
    // The click of `ad` has ended without a landing page of its own in the app (it failed, or
    // was handed to the system or answered in an alert): a search page waiting for it gives the
    // screen back, since on a desktop nothing else would ever close it.
    void relinquishSearchPageAfterClickForAd(const std::shared_ptr<RaVezAd>& ad);
    // The same, for whoever hands the click on and finishes later.
    std::function<void()> relinquishSearchPageLaterForAd(const std::shared_ptr<RaVezAd>& ad);

    std::weak_ptr<RaVezView> view_;
    std::weak_ptr<RaVezDelegate> delegate_;
    std::shared_ptr<RaVezAd> currentlyDisplayedAd_;
    std::shared_ptr<RaVezAd> loadingAd_;
    // The last landing page of each kind, kept until the next one of its kind or the controller's
    // end (a page on screen keeps itself alive until it has given the screen back).
    std::shared_ptr<RaVezBrowserController> browserController_;
    std::shared_ptr<RaVezCanvasController> canvasController_;
    std::shared_ptr<RaVezSearchViewController> searchController_;
    // A store link still being followed, and the ad whose click it answers.
    struct StoreLinkInFlight {
        std::shared_ptr<RaVezITunesURLCleaner> cleaner;
        std::weak_ptr<RaVezAd> ad;
    };
    // Cancelled when the controller goes.
    std::vector<StoreLinkInFlight> cleaners_;
    // Steady time of the last accepted fresh-ad request.
    std::optional<double> lastRequestForFreshAd_;
};
