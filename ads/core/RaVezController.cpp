#include "ads/core/RaVezController.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezView.h"
#include "ads/flex/RaVezFlexAd.h"
#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/landing/RaVezBrowserController.h"
#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezClickToCallAlert.h"
#include "ads/landing/RaVezClickToContactsAlert.h"
#include "ads/landing/RaVezSearchViewController.h"
#include "ads/render/RaVezOldSchoolSingleAdView.h"
#include "ads/render/RaVezSearchAdView.h"
#include "ads/render/RaVezSingleAdView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIView.h"

#include <algorithm>

namespace {

constexpr const char* newAdAnimationID = "newRaVezAd";

std::optional<std::string> stringEntry(const Value& dictionary, std::string_view key) {
    const auto* text = dictionary[key].asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The ad's publisher delegate is cleared before the controller lets go of it, so that an ad that
// outlives the controller (a pixel download, a pending hand-back of its reply) asks the publisher
// nothing more.
void releaseAd(std::shared_ptr<RaVezAd>& ad) {
    if (!ad)
        return;
    ad->setDelegate({});
    ad.reset();
}

} // namespace

std::shared_ptr<RaVezController> RaVezController::create() {
    return std::shared_ptr<RaVezController>(new RaVezController());
}

RaVezController::~RaVezController() {
    // A flex ad's container owns the ad that owns the flex ad that owns the container. The
    // container lets go of its ad when it leaves its superview, but an ad view destroyed whole
    // never tells its subviews; so the controller, going with its view, breaks the cycle here.
    for (const auto* ad : {&currentlyDisplayedAd_, &loadingAd_})
        if (*ad && (*ad)->flexAd())
            if (const auto& container = (*ad)->flexAd()->containerView())
                container->setAd(nullptr);
    releaseAd(currentlyDisplayedAd_);
    releaseAd(loadingAd_);
    lastRequestForFreshAd_.reset();
    // A link still being followed would otherwise leave the app for the store after the ad view
    // that was clicked is long gone.
    for (const auto& link : cleaners_)
        link.cleaner->cancel();
}

std::shared_ptr<RaVezController> RaVezController::self() {
    return std::static_pointer_cast<RaVezController>(shared_from_this());
}

// ---- Asking for ads

void RaVezController::createAdWithInitiatedAdRequest(std::shared_ptr<RaVezAd>& slot) {
    auto ad = RaVezAd::create(0);
    ad->setDelegate(delegate_);
    ad->setAdDelegate(std::static_pointer_cast<RaVezAdDelegate>(self()));
    // An ad still in the slot is dropped: whatever it reports later concerns neither the ad on
    // show nor the one loading, and is ignored.
    slot = ad;
    ad->request();
}

void RaVezController::startFirstAdRequest() {
    createAdWithInitiatedAdRequest(currentlyDisplayedAd_);
}

void RaVezController::requestFreshAd() {
    // Steady time, so that a wall clock set back does not hold fresh ads off.
    const double now = Clock::shared().now();
    if (lastRequestForFreshAd_ && now - *lastRequestForFreshAd_ < freshAdInterval)
        return;
    lastRequestForFreshAd_ = now;

    // An image banner stays until the view goes.
    if (currentlyDisplayedAd_ && currentlyDisplayedAd_->medium() == RaVezAd::MediumBanner)
        return;
    createAdWithInitiatedAdRequest(loadingAd_);
}

CGSize RaVezController::adSize() {
    auto adView = view();
    return adView ? adView->bounds().size : CGSizeZero;
}

// ---- Ads reporting back

void RaVezController::adDidLoad(const std::shared_ptr<RaVezAd>& loadedAd) {
    auto ad = loadedAd;
    if (!ad)
        return;
    if (ad == currentlyDisplayedAd_) {
        // The publisher may let go of the ad view, and with it this controller, inside its callback.
        RunLoop::main().keepAlive(self());
        auto adView = view();
        if (!adView)
            return;
        if (auto publisher = delegate_.lock())
            publisher->didReceiveAd(*adView);
        // Built after the callback: the publisher sizes the ad view there, and the ad's view takes
        // its bounds.
        auto adViewForAd = createSingleAdViewWithAd(ad);
        adViewForAd->setTag(currentAdViewTag);
        adView->addSubview(adViewForAd);
        return;
    }
    if (ad == loadingAd_) {
        showFreshAdView(createSingleAdViewWithAd(ad));
        releaseAd(currentlyDisplayedAd_);
        currentlyDisplayedAd_ = std::move(loadingAd_);
        loadingAd_.reset();
    }
}

void RaVezController::showFreshAdView(const std::shared_ptr<RaVezSingleAdView>& adViewForAd) {
    auto adView = view();
    if (!adView)
        return;
    auto oldAdView = currentAdView();
    adViewForAd->setTag(currentAdViewTag);
    if (oldAdView)
        oldAdView->setTag(0);

    // The old view rides along as the context until the flip is over.
    UIView::beginAnimations(newAdAnimationID, oldAdView);
    UIView::setAnimationDuration(newAdAnimationDuration);
    UIView::setAnimationTransition(UIViewAnimationTransitionFlipFromRight, adView, true);
    UIView::setAnimationDelegate(self());
    UIView::setAnimationDidStopSelector(
        [](const std::optional<std::string>& /*animationID*/, bool /*finished*/,
           const std::shared_ptr<NSObject>& context) { newAdAnimationDidStop(context); });
    adView->addSubview(adViewForAd);
    if (oldAdView)
        oldAdView->removeFromSuperview();
    UIView::commitAnimations();
}

void RaVezController::newAdAnimationDidStop(const std::shared_ptr<NSObject>& context) {
    if (auto oldAdView = std::dynamic_pointer_cast<UIView>(context))
        oldAdView->removeFromSuperview();
}

void RaVezController::adDidFailToLoad(const std::shared_ptr<RaVezAd>& failedAd) {
    auto ad = failedAd;
    if (!ad)
        return;
    if (ad == currentlyDisplayedAd_) {
        // The publisher may let go of the ad view, and with it this controller, inside its callback.
        RunLoop::main().keepAlive(self());
        if (auto publisher = delegate_.lock()) {
            if (auto adView = view())
                publisher->didFailToReceiveAd(*adView);
        }
        if (ad == currentlyDisplayedAd_)
            releaseAd(currentlyDisplayedAd_);
        return;
    }
    if (ad == loadingAd_)
        releaseAd(loadingAd_);
}

// ---- Views for ads

std::shared_ptr<RaVezSingleAdView>
RaVezController::createSingleAdViewWithAd(const std::shared_ptr<RaVezAd>& ad) {
    auto adView = view();
    const CGRect frame = adView ? adView->bounds() : CGRectMake(0, 0, 320.0, 48.0);
    if (ad->flexAd() && ad->flexAd()->containerView()) {
        std::shared_ptr<RaVezSingleAdView> container = ad->flexAd()->containerView();
        container->setAd(ad);
        container->setController(self());
        return container;
    }
    std::shared_ptr<RaVezSingleAdView> adViewForAd;
    if (ad->medium() == RaVezAd::MediumSearch)
        adViewForAd = std::make_shared<RaVezSearchAdView>(frame);
    else
        adViewForAd = std::make_shared<RaVezOldSchoolSingleAdView>(frame);
    adViewForAd->setAd(ad);
    adViewForAd->setController(self());
    return adViewForAd;
}

std::shared_ptr<UIView> RaVezController::currentAdView() const {
    auto adView = view();
    if (!adView)
        return nullptr;
    for (const auto& subview : adView->subviews()) {
        if (subview->tag() == currentAdViewTag)
            return subview;
    }
    return nullptr;
}

// ---- Clicks

void RaVezController::click(RaVezSingleAdView& view) {
    reportClick(view, std::nullopt);
}

void RaVezController::clickWithData(RaVezSingleAdView& view, const Value& data) {
    reportClick(view, data);
}

void RaVezController::reportClick(RaVezSingleAdView& view, const std::optional<Value>& data) {
    auto adView = std::static_pointer_cast<RaVezSingleAdView>(view.shared_from_this());
    auto ad = adView->ad();
    // The animation starts before the ad reports the click: a report that fails before it
    // returns then finds the animation running and ends it, where the other order would leave a
    // spinner that never goes and an ad that takes no more touches.
    adView->animateForClick();
    if (!ad)
        return;
    if (data)
        ad->clickWithData(*data);
    else
        ad->click();
}

void RaVezController::restoreAdAfterClickAnimationIfPossibleForAd(const std::shared_ptr<RaVezAd>& ad) {
    auto adViewForAd = std::dynamic_pointer_cast<RaVezSingleAdView>(currentAdView());
    if (adViewForAd && ad && adViewForAd->ad() == ad)
        adViewForAd->restoreAdAfterClickAnimation();
}

void RaVezController::clickDidSucceed(const std::shared_ptr<RaVezAd>& clickedAd, const Value& response) {
    auto ad = clickedAd;
    if (!ad)
        return;
    restoreAdAfterClickAnimationIfPossibleForAd(ad);

    const auto redirectURL = stringEntry(response, "redirect_url");
    const auto acquisitionURL = stringEntry(response, "acquisition_url");
    std::shared_ptr<NSURL> url;
    if (redirectURL) {
        url = NSURL::URLWithString(*redirectURL);
        if (!url) {
            clickDidFail(ad);
            return;
        }
    }

    // Only "url" and "canvas" open a landing page, which replaces a search page waiting for this
    // click; every other answer leaves the app on the phone, but not on a desktop, where the
    // search page gives the screen back once the click has been handed on.
    const auto& action = ad->action();
    if (action == "app" || action == "itunes" || RaVezITunesURLCleaner::isITunesURL(url)) {
        auto cleaner =
            RaVezITunesURLCleaner::create(url, std::weak_ptr<RaVezITunesURLCleanerDelegate>(self()));
        if (cleaner->isFollowing())
            cleaners_.push_back({std::move(cleaner), ad});
        else
            relinquishSearchPageAfterClickForAd(ad);
    } else if (action == "url")
        launchWebClick(url);
    else if (action == "canvas")
        displayCanvasWithURL(url, ad);
    else if (action == "call") {
        // A shown alert is held by the application, a fetch in flight by the alert itself.
        if (auto alert = RaVezClickToCallAlert::create(url, acquisitionURL)) {
            alert->setCompletion(relinquishSearchPageLaterForAd(ad));
            alert->showOrCall();
        } else {
            relinquishSearchPageAfterClickForAd(ad);
        }
    } else if (action == "contact") {
        if (auto alert = RaVezClickToContactsAlert::create(response["contact"], acquisitionURL)) {
            alert->setCompletion(relinquishSearchPageLaterForAd(ad));
            alert->show();
        } else {
            relinquishSearchPageAfterClickForAd(ad);
        }
    } else {
        if (url)
            UIApplication::sharedApplication()->openURL(url);
        relinquishSearchPageAfterClickForAd(ad);
    }
}

void RaVezController::cleanerDidGenerateURL(RaVezITunesURLCleaner& cleaner,
                                            const std::shared_ptr<NSURL>& url) {
    UIApplication::sharedApplication()->openURL(url);
    auto link = std::find_if(cleaners_.begin(), cleaners_.end(),
                             [&](const auto& kept) { return kept.cleaner.get() == &cleaner; });
    if (link == cleaners_.end())
        return;
    auto ad = link->ad.lock();
    cleaners_.erase(link);
    relinquishSearchPageAfterClickForAd(ad);
}

void RaVezController::clickDidFail(const std::shared_ptr<RaVezAd>& clickedAd) {
    restoreAdAfterClickAnimationIfPossibleForAd(clickedAd);
    relinquishSearchPageAfterClickForAd(clickedAd);
}

void RaVezController::relinquishSearchPageAfterClickForAd(const std::shared_ptr<RaVezAd>& ad) {
    // A search page opened for another ad (or already replaced) stays.
    if (searchController_)
        searchController_->relinquishScreenAfterClickForAd(ad);
}

std::function<void()> RaVezController::relinquishSearchPageLaterForAd(const std::shared_ptr<RaVezAd>& ad) {
    std::weak_ptr<RaVezController> controller = self();
    std::weak_ptr<RaVezAd> clickedAd = ad;
    return [controller, clickedAd] {
        // Without its ad there is no page waiting for it: the page holds the ad it was opened for.
        auto alive = controller.lock();
        auto waitedFor = clickedAd.lock();
        if (alive && waitedFor)
            alive->relinquishSearchPageAfterClickForAd(waitedFor);
    };
}

void RaVezController::launchWebClick(const std::shared_ptr<NSURL>& url) {
    displayEmbeddedBrowserWithURL(url);
}

void RaVezController::displayEmbeddedBrowserWithURL(const std::shared_ptr<NSURL>& url) {
    browserController_ = RaVezBrowserController::create();
    browserController_->presentBrowserFromView(view(), url, delegate_);
}

void RaVezController::displayCanvasWithURL(const std::shared_ptr<NSURL>& url,
                                           const std::shared_ptr<RaVezAd>& ad) {
    canvasController_ = std::make_shared<RaVezCanvasController>();
    canvasController_->presentCanvasFromView(view(), url, ad->userString(), delegate_);
}

void RaVezController::displaySearchWithAd(const std::shared_ptr<RaVezAd>& ad,
                                          const std::optional<std::string>& placeholderText,
                                          const std::optional<std::string>& webpageURL) {
    auto adView = view();
    if (!ad || !adView)
        return;
    searchController_ = std::make_shared<RaVezSearchViewController>();
    searchController_->setSearchBarHeight(adView->bounds().size.height);
    searchController_->setTileImage(ad->userImage());
    searchController_->setPlaceholderText(placeholderText);
    searchController_->setWebpageURL(webpageURL);
    searchController_->presentFromView(adView, ad, delegate_);
}
