/*
 * Counts each ad-view report before running its hook, so a hook sees the count already raised.
 */
#include "TestPublisher.h"

void TestPublisher::didReceiveAd(RaVezView& adView) {
    ++didReceiveAdCount;
    if (onDidReceiveAd)
        onDidReceiveAd(adView);
}

void TestPublisher::didFailToReceiveAd(RaVezView& adView) {
    ++didFailToReceiveAdCount;
    if (onDidFailToReceiveAd)
        onDidFailToReceiveAd(adView);
}
