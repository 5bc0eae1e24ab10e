// The ad client's own share of loading an ad on loopback: from RaVezAd::request() to the
// controller's adDidLoad:, with the browser icons already cached, minus the time a bare libcurl
// client takes for the same HTTP exchanges one after the other (the ad request, then the ad's
// image and, for the first ad of its action, the action icon; the ad fetches those two together,
// so the bare sum is if anything too long). What is left is the client's work: parameters, the
// decoding thread and its hand-back, image decoding, storing the action icon, the run loop.

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezAdNetwork.h"
#include "ads/core/RaVezImageCache.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "tests/ads/support/AdNetworkFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Moment = std::chrono::steady_clock::time_point;

constexpr int kAds = 200;
constexpr double kTargetMilliseconds = 5;

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double millisecondsBetween(Moment from, Moment to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Stands in for the controller: notes when the ad reports.
class TimingAdDelegate : public RaVezAdDelegate {
public:
    std::optional<Moment> loaded;
    bool failed = false;

    CGSize adSize() override { return {320, 48}; }
    void adDidLoad(const std::shared_ptr<RaVezAd>&) override { loaded = std::chrono::steady_clock::now(); }
    void adDidFailToLoad(const std::shared_ptr<RaVezAd>&) override { failed = true; }
    void clickDidSucceed(const std::shared_ptr<RaVezAd>&, const Value&) override {}
    void clickDidFail(const std::shared_ptr<RaVezAd>&) override {}
};

// Milliseconds from request() to adDidLoad:, or nothing when the ad did not load.
std::optional<double> loadAd(AdNetworkFixture& network) {
    auto adDelegate = std::make_shared<TimingAdDelegate>();
    auto ad = RaVezAd::create(0);
    ad->setDelegate(network.publisher());
    ad->setAdDelegate(adDelegate);
    Moment start = std::chrono::steady_clock::now();
    ad->request();
    RunLoop::main().runUntil([&] { return adDelegate->loaded || adDelegate->failed; }, 10);
    if (!adDelegate->loaded)
        return std::nullopt;
    return millisecondsBetween(start, *adDelegate->loaded);
}

std::size_t countBody(char*, std::size_t size, std::size_t count, void* received) {
    *static_cast<std::size_t*>(received) += size * count;
    return size * count;
}

// Milliseconds for fetching the URLs one after the other, each with a fresh handle (a fresh
// connection, as each of the ad's downloads has).
std::optional<double> fetchAll(const std::vector<std::string>& urls) {
    Moment start = std::chrono::steady_clock::now();
    for (const auto& url : urls) {
        CURL* curl = curl_easy_init();
        std::size_t received = 0;
        long status = 0;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, countBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        bool fetched = curl_easy_perform(curl) == CURLE_OK &&
                       curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
                       status == 200 && received > 0;
        curl_easy_cleanup(curl);
        if (!fetched)
            return std::nullopt;
    }
    return millisecondsBetween(start, std::chrono::steady_clock::now());
}

struct Figures {
    double ad = 0;
    double raw = 0;
};

// Medians over kAds ads, the action icon fetched by each or by none.
std::optional<Figures> measure(AdNetworkFixture& network, const std::string& actionIcon, bool fetchIcon) {
    auto request = network.adRequests().back();
    std::vector<std::string> exchanges = {network.url(request.path + "?" + request.query),
                                          RaVezAdNetwork::contentURL(AdNetworkFixture::iconImagePath)};
    if (fetchIcon)
        exchanges.push_back(RaVezAdNetwork::actionIconURL(actionIcon));
    const std::string iconRequests = std::string(RaVezAdNetwork::actionIconPath) + actionIcon + ".png";
    const std::size_t iconsBefore = network.requestsTo(iconRequests).size();

    const std::string cachedIcon = Paths::join(RaVezImageCache::cacheDirectory(), actionIcon);
    std::vector<double> ads, raw;
    for (int i = 0; i < kAds; ++i) {
        if (fetchIcon)
            std::filesystem::remove(cachedIcon);
        auto ad = loadAd(network);
        auto fetch = fetchAll(exchanges);
        if (!ad || !fetch) {
            std::printf("%s failed at round %d\n", ad ? "the bare fetch" : "the ad", i);
            return std::nullopt;
        }
        ads.push_back(*ad);
        raw.push_back(*fetch);
    }
    std::size_t iconFetches = network.requestsTo(iconRequests).size() - iconsBefore;
    // The ad's and the bare client's, or none.
    if (iconFetches != (fetchIcon ? 2u * kAds : 0u)) {
        std::printf("the ads fetched their action icon %zu times\n", iconFetches);
        return std::nullopt;
    }
    return Figures{median(ads), median(raw)};
}

void print(const char* what, int exchanges, const Figures& figures) {
    double difference = figures.ad - figures.raw;
    std::printf("ad request to adDidLoad: on loopback, %s: median %.3f ms; the same %d exchanges with bare "
                "libcurl: median %.3f ms; difference %.3f ms [target: <= %.0f ms%s]\n",
                what, figures.ad, exchanges, figures.raw, difference, kTargetMilliseconds,
                difference <= kTargetMilliseconds ? "" : ", MISSED");
}

} // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    AdNetworkFixture network;
    network.cacheBrowserIcons();
    const std::string actionIcon = *network.textAdReply()["18"].asString();

    // The first ad also fetches the translations; it is not counted.
    if (!loadAd(network)) {
        std::printf("the first ad did not load\n");
        return 1;
    }
    auto first = measure(network, actionIcon, true);
    auto later = measure(network, actionIcon, false);
    if (!first || !later)
        return 1;
    print("first ad of its action (reply, image, action icon)", 3, *first);
    print("later ads, action icon cached (reply, image)", 2, *later);
    curl_global_cleanup();
    return 0;
}
