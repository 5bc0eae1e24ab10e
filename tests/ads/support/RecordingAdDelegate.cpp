/*
 * Counts each load, failure and failed click and keeps every click response in order, then runs
 * the matching hook if one is set, so a hook sees the report already recorded.
 */
#include "RecordingAdDelegate.h"

void RecordingAdDelegate::adDidLoad(const std::shared_ptr<RaVezAd>& ad) {
    ++loadCount;
    if (onLoad)
        onLoad(ad);
}

void RecordingAdDelegate::adDidFailToLoad(const std::shared_ptr<RaVezAd>& ad) {
    ++failCount;
    if (onFail)
        onFail(ad);
}

void RecordingAdDelegate::clickDidSucceed(const std::shared_ptr<RaVezAd>& ad, const Value& response) {
    clickResponses.push_back(response);
    if (onClickSucceed)
        onClickSucceed(ad);
}

void RecordingAdDelegate::clickDidFail(const std::shared_ptr<RaVezAd>& ad) {
    ++clickFailCount;
    if (onClickFail)
        onClickFail(ad);
}
