#include "AdViewController.h"

#include "ads/core/RaVezView.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UIView.h"

#include <vector>

namespace {

// The publisher's own identifier with the ad network.
constexpr const char* kPublisherId = "a14b3c9d2e7f051";

// Never destroyed, not even when the process exits: a host going away at exit would tear down its
// ad view after the run loop and the services it uses are gone.
std::vector<std::shared_ptr<AdViewController>>& keptHosts() {
    static auto* hosts = new std::vector<std::shared_ptr<AdViewController>>();
    return *hosts;
}

} // namespace

AdViewController::~AdViewController() {
    if (auto timer = refreshTimer_.lock())
        timer->invalidate();
    raVezAd_.reset();
}

void AdViewController::awakeFromNib() {
    // The interface file's loader lets go of its objects once they are awake; the host must
    // outlive that, whoever else holds it.
    auto self = sharedAs<AdViewController>();
    if (!self)
        return;
    keptHosts().push_back(self);
    view()->setHidden(true);
    auto adView = RaVezView::requestAdWithDelegate(std::static_pointer_cast<RaVezDelegate>(self));
    // The first ad can fail before the request returns (nothing to ask, nowhere to ask it); that
    // failure has already given up on ads.
    if (!firstAdFailed_)
        raVezAd_ = std::move(adView);
}

void AdViewController::refreshAd(const std::shared_ptr<NSTimer>&) {
    if (raVezAd_)
        raVezAd_->requestFreshAd();
}

std::string AdViewController::publisherId() {
    return kPublisherId;
}

std::shared_ptr<UIColor> AdViewController::primaryTextColor() {
    return UIColor::colorWithRed(1.0, 1.0, 1.0, 1.0);
}

std::shared_ptr<UIColor> AdViewController::secondaryTextColor() {
    return UIColor::colorWithRed(1.0, 1.0, 1.0, 1.0);
}

std::shared_ptr<UIColor> AdViewController::adBackgroundColor() {
    return UIColor::colorWithRed(0.0, 0.0, 0.0, 1.0);
}

void AdViewController::didReceiveAd(RaVezView&) {
    NSLog("RaVez: Did receive ad");
    auto hostView = view();
    hostView->setHidden(false);
    if (raVezAd_) {
        raVezAd_->setFrame(hostView->convertRectFromView(hostView->frame(), hostView->superview()));
        hostView->addSubview(raVezAd_);
    }
    if (auto timer = refreshTimer_.lock())
        timer->invalidate();
    auto self = sharedAs<AdViewController>();
    if (!self)
        return;
    refreshTimer_ = NSTimer::scheduledTimerWithTimeInterval(kRefreshInterval, self,
                                                            &AdViewController::refreshAd, Value(), true);
}

void AdViewController::didFailToReceiveAd(RaVezView&) {
    NSLog("RaVez: Did fail to receive ad");
    firstAdFailed_ = true;
    // The ad view may be the caller; it keeps itself alive until it has returned.
    raVezAd_.reset();
}

void AdViewController::releaseKeptHostsForTesting() {
    auto hosts = std::move(keptHosts());
    keptHosts().clear();
    for (const auto& host : hosts)
        if (auto timer = host->refreshTimer_.lock())
            timer->invalidate();
}
