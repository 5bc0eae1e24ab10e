/*
 * Drives one ad through its life as a state machine kept in state_. request fetches any uncached
 * browser toolbar icons, then sends a query built from the publisher delegate, app and device
 * data; the reply is decoded on a worker thread and handed back on the main run loop. The reply
 * either becomes a flex ad or leads to downloads of the ad image and action icon, after which the
 * ad delegate hears of success or failure. Every download reports through downloadDidSucceed or
 * downloadDidFail, which act by the current state, and each step rechecks state_ after calls that
 * may fail synchronously. Clicks post optional JSON to the reply's jsonp URL; pixels run on their
 * own list.
 */
#include "RaVezAd.h"

#include "RaVezAdNetwork.h"
#include "RaVezAppData.h"
#include "RaVezImageCache.h"
#include "RaVezLocalizer.h"
#include "RaVezLocationManager.h"
#include "RaVezURLDownload.h"
#include "ads/flex/RaVezFlexAd.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DateFormatting.h"
#include "platform/foundation/Debug.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSStringUtilities.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIDevice.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

namespace {

// The toolbar icons of the embedded browser, which fetches them from the image cache.
constexpr const char* browserIconNames[] = {"back", "back_disable", "forward", "forward_disable"};

// These identifiers tag downloads so that imageDidArrive can tell the ad image from the action
// icon; the pixel ones mark pixel downloads.
constexpr const char* userImageIdentifier = "userImage";
constexpr const char* actionIconIdentifier = "actionIcon";
constexpr const char* accountingPixelIdentifier = "accountingPixel";
constexpr const char* trackingPixelIdentifier = "trackingPixel";

constexpr std::size_t parameterCapacity = 23;

// Server data is read by kind: a value of another kind counts as absent.
std::optional<std::string> stringFor(const Value& dictionary, std::string_view key) {
    if (const std::string* text = dictionary[key].asString())
        return *text;
    return std::nullopt;
}

// Formats the pointer with %p for description; the exact form depends on the C library.
std::string addressText(const void* pointer) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", pointer);
    return address;
}

std::string imageDescription(const std::shared_ptr<UIImage>& image) {
    return image ? "<UIImage " + addressText(image.get()) + ">" : "(null)";
}

// A download that ended with no data yields an empty buffer, which loadAdWithData and
// performClickWithData treat as failure.
Bytes bodyOf(const RaVezURLDownload& download) {
    return download.data() ? *download.data() : Bytes{};
}

} // namespace

// The ad must be owned by a shared_ptr, because self and weak_from_this rely on shared ownership;
// self on an ad not so owned throws std::bad_weak_ptr.
std::shared_ptr<RaVezAd> RaVezAd::create(std::int32_t format) {
    return std::shared_ptr<RaVezAd>(new RaVezAd(format));
}

RaVezAd::RaVezAd(std::int32_t format) : format_(format) {}

// Cancels whatever downloads are still held, both the active ones and the pixels.
RaVezAd::~RaVezAd() {
    for (const auto& download : activeDownloads_)
        download->cancel();
    for (const auto& download : pixelDownloads_)
        download->cancel();
}

std::shared_ptr<RaVezAd> RaVezAd::self() {
    return std::static_pointer_cast<RaVezAd>(shared_from_this());
}

// Clicking counts as ready, so an ad stays on display while a click is in flight and can be
// clicked again then.
bool RaVezAd::readyForDisplay() const {
    return state_ == StateLoaded || state_ == StateClicking;
}

// --- Request ---

void RaVezAd::request() {
    // Only a freshly created ad starts loading; any later call does nothing.
    if (state_ != StateCreated)
        return;
    // A download can fail before its start returns, and a failure may make the owner drop us.
    auto keep = self();
    if (auto localizer = RaVezLocalizer::sharedLocalizer())
        localizer->downloadResourcesIfNecessary();
    loadBrowserIcons();
}

void RaVezAd::loadBrowserIcons() {
    // The state is set before any download starts, so a synchronous failure, which moves the state
    // to StateFailed, is caught by the check inside the loop.
    state_ = StateFetchingBrowserIcons;
    auto cache = RaVezImageCache::sharedCache();
    bool started = false;
    for (const char* name : browserIconNames) {
        if (cache && cache->imageIsInCache(name))
            continue;
        started = true;
        addDownload(RaVezAdNetwork::browserIconURL(name), std::string(name), std::nullopt);
        if (state_ != StateFetchingBrowserIcons)
            return;
    }
    // When every icon was already cached, no arrival will trigger the next step, so it is taken
    // here directly.
    if (!started)
        browserIconsDidFinishLoading();
}

void RaVezAd::browserIconsDidFinishLoading() {
    // requestAdFromServer proceeds only from this state.
    state_ = StateIconsReady;
    requestAdFromServer();
}

void RaVezAd::requestAdFromServer() {
    if (state_ != StateIconsReady)
        return;
    std::string query;
    try {
        query = queryStringFromDictionary(buildParams());
    } catch (...) {
        // The publisher's answers are outside code; whatever they throw, the request goes out.
        query.clear();
    }
    // The publisher's answers may have changed or ended us.
    if (state_ != StateIconsReady)
        return;

    // The network's own URL is the default. The publisher's adserverEndpoint overrides it only
    // when it answers at all, so an endpoint E with query q gives E followed by "?" and q.
    std::optional<std::string> url = RaVezAdNetwork::adRequestURL(query);
    if (auto publisher = delegate_.lock()) {
        if (auto endpoint = publisher->adserverEndpoint()) {
            // An endpoint of none forms no URL at all, which fails the download like any unusable URL.
            if (*endpoint)
                url = **endpoint + "?" + query;
            else
                url.reset();
        }
    }
    // The endpoint calls are outside code too, so the state is checked once more before the
    // request starts.
    if (state_ != StateIconsReady)
        return;
    state_ = StateRequesting;
    // With no URL the download fails, which reaches requestDidFail through downloadDidFail.
    addDownload(std::move(url), std::nullopt, std::nullopt);
}

// Collects demographic parameters from the publisher delegate, all under d[...] names; with no
// publisher the dictionary is empty. Location is included only when mayAskForLocation answers yes.
Value RaVezAd::userDemographicInfo() const {
    Dictionary info;
    auto publisher = delegate_.lock();
    if (!publisher)
        return Value::dictionary(std::move(info));

    if (publisher->mayAskForLocation().value_or(false)) {
        // A location answer from the publisher decides alone: an answer of none sends no
        // coordinates and leaves the location manager unasked.
        if (auto location = publisher->location()) {
            if (*location)
                info.set("d[coord]", Value::string(RaVezLocationManager::stringForLocation(**location)));
        } else if (auto manager = RaVezLocationManager::sharedManager();
                   manager && manager->locationServicesEnabled()) {
            manager->updateIfAppropriate();
            auto locationString = manager->locationString();
            const Value lastUpdated = manager->lastUpdated();
            // Coordinates and timestamp go together: with no location string, or no date for the
            // last update, neither is set.
            if (locationString && lastUpdated.isDate()) {
                info.set("d[coord]", Value::string(*locationString));
                info.set("d[coord_timestamp]", Value::string(formattedFixed(lastUpdated.dateValue())));
            }
        }
    }
    if (auto postalCode = publisher->postalCode())
        info.set("d[pc]", Value::string(*postalCode));
    if (auto areaCode = publisher->areaCode())
        info.set("d[ac]", Value::string(*areaCode));
    if (auto gender = publisher->gender())
        info.set("d[gender]", Value::string(*gender));
    if (auto dateOfBirth = publisher->dateOfBirth()) {
        NSDateFormatter formatter;
        // The birth date is written as eight digits, year then month then day, with no separators.
        formatter.setDateFormat("yyyyMMdd");
        if (auto text = formatter.stringFromDate(*dateOfBirth))
            info.set("d[dob]", Value::string(*text));
    }
    return Value::dictionary(std::move(info));
}

// Sets the fixed parameters first, then the optional ones; the demographic keys from
// userDemographicInfo are copied in under their own d[...] names.
Value RaVezAd::buildParams() const {
    Dictionary params;
    params.reserve(parameterCapacity);
    auto publisher = delegate_.lock();
    if (publisher)
        params.set("s", Value::string(publisher->publisherId()));
    params.set("f", Value::string("jsonp"));
    params.set("v", Value::string(requestVersion));
    params.set("ex", Value::string("1"));
    params.set("client_sdk", Value::string("1"));
    // A format of 0 asks for a bar ad; every other value asks for full screen.
    params.set("ad_type", Value::string(format_ == 0 ? "bar" : "full_screen"));
    // These classes are looked up by name at run time, so their presence is flagged without
    // linking to them.
    if (NSClassFromString("ARRollerView"))
        params.set("pub_data[ar]", Value::string("1"));
    if (NSClassFromString("TapjoyConnect"))
        params.set("pub_data[tj]", Value::string("1"));
    if (auto device = UIDevice::currentDevice(); device && device->uniqueIdentifier())
        params.set("isu", Value::string(*device->uniqueIdentifier()));
    if (auto appData = RaVezAppData::sharedAppData()) {
        if (appData->bundleDisplayName())
            params.set("pub_data[display_name]", Value::string(*appData->bundleDisplayName()));
        if (appData->bundleName())
            params.set("pub_data[name]", Value::string(*appData->bundleName()));
        if (appData->bundleIdentifier())
            params.set("pub_data[identifier]", Value::string(*appData->bundleIdentifier()));
    }
    if (publisher && publisher->useTestAd().value_or(false)) {
        params.set("m", Value::string("test"));
        if (auto action = publisher->testAdAction())
            params.set("test_action", Value::string(*action));
    }
    const Value demographicInfo = userDemographicInfo();
    if (const Dictionary* demographics = demographicInfo.asDictionary()) {
        for (const auto& [key, value] : *demographics)
            params.set(key, value);
    }
    if (auto localizer = RaVezLocalizer::sharedLocalizer()) {
        // An empty preferred language sends no l parameter.
        if (auto language = localizer->preferredLanguage(); !language.empty())
            params.set("l", Value::string(language));
    }
    if (publisher) {
        if (auto search = publisher->searchString())
            params.set("search", Value::string(*search));
        if (auto keywords = publisher->keywords())
            params.set("k", Value::string(*keywords));
    }
    return Value::dictionary(std::move(params));
}

// Joins the dictionary's pairs as key=value with "&" between them, in the dictionary's iteration
// order, each side escaped: two usable pairs give "k1=v1&k2=v2". Anything but a dictionary gives
// "".
std::string RaVezAd::queryStringFromDictionary(const Value& dictionary) {
    std::string query;
    const Dictionary* entries = dictionary.asDictionary();
    if (!entries)
        return query;
    for (const auto& [key, value] : *entries) {
        // A pair whose key or value has no ASCII escaped form would carry no usable text, so it is
        // left out rather than sent half-formed.
        auto text = value.scalarText();
        // A value with no scalar text is skipped, key and all.
        if (!text)
            continue;
        auto escapedKey = stringByAddingPercentEscapes(key, PercentEscapeEncoding::ASCII);
        auto escapedValue = stringByAddingPercentEscapes(*text, PercentEscapeEncoding::ASCII);
        if (!escapedKey || !escapedValue)
            continue;
        if (!query.empty())
            query += '&';
        query += *escapedKey;
        query += '=';
        query += *escapedValue;
    }
    return query;
}

// --- Downloads ---

void RaVezAd::addDownload(std::optional<std::string> url, std::optional<std::string> identifier,
                          std::optional<Bytes> body) {
    // After a failure the ad keeps no downloads: whatever would start now would end at once.
    if (downloadsReleased_)
        return;
    // New downloads go into activeDownloads_, whose emptiness the arrival handlers read to tell
    // when a stage is complete; the identifier travels with the download back to those handlers.
    auto download = RaVezURLDownload::create();
    download->setDelegate(weak_from_this());
    download->setIdentifier(std::move(identifier));
    download->setSuccessSelector([this](const auto& finished) { downloadDidSucceed(finished); });
    download->setFailureSelector([this](const auto& finished) { downloadDidFail(finished); });
    // In the set before it starts: it may fail before the start returns.
    activeDownloads_.push_back(download);
    if (url)
        download->loadContentsOfURLAtString(std::string_view(*url), std::move(body));
    else
        download->loadContentsOfURLAtString(std::nullopt, std::move(body));
}

// Reports whether the download was still held; after requestDidFail has taken them all, none is.
bool RaVezAd::removeDownload(const std::shared_ptr<RaVezURLDownload>& download) {
    auto found = std::find(activeDownloads_.begin(), activeDownloads_.end(), download);
    if (found == activeDownloads_.end())
        return false;
    activeDownloads_.erase(found);
    return true;
}

// Every branch removes the download before acting, so the stage handlers see activeDownloads_
// without it and can tell when it was the last one.
void RaVezAd::downloadDidSucceed(const std::shared_ptr<RaVezURLDownload>& download) {
    switch (state_) {
    case StateFetchingBrowserIcons:
        removeDownload(download);
        browserIconDidArrive(download);
        break;
    case StateRequesting:
        removeDownload(download);
        loadAdWithData(bodyOf(*download));
        break;
    case StateFetchingImages:
        removeDownload(download);
        imageDidArrive(download);
        break;
    // A download finishing while a flex ad assembles only leaves the list; the flex ad reports its
    // outcome separately.
    case StateAssemblingFlexAd:
        removeDownload(download);
        break;
    case StateClicking:
        removeDownload(download);
        performClickWithData(bodyOf(*download));
        break;
    default:
        // A late answer (a second click's, once the first has been answered) changes nothing.
        break;
    }
    // The download is cancelled after handling in every state, late answers included.
    download->cancel();
}

// A failure during any loading stage fails the whole ad. During a click it fails only the click,
// and in other states it is dropped.
void RaVezAd::downloadDidFail(const std::shared_ptr<RaVezURLDownload>& download) {
    removeDownload(download);
    switch (state_) {
    case StateFetchingBrowserIcons:
    case StateRequesting:
    case StateFetchingImages:
        requestDidFail();
        break;
    case StateClicking:
        clickDidFail();
        break;
    default:
        break;
    }
    download->cancel();
}

// One icon that does not decode fails the request. Each icon is cached under the name it was
// requested by, and the arrival that empties the list moves on to the ad request.
void RaVezAd::browserIconDidArrive(const std::shared_ptr<RaVezURLDownload>& download) {
    auto image = UIImage::imageWithData(bodyOf(*download));
    if (!image) {
        requestDidFail();
        return;
    }
    if (auto cache = RaVezImageCache::sharedCache(); cache && download->identifier())
        cache->storeImage(image, *download->identifier());
    if (activeDownloads_.empty())
        browserIconsDidFinishLoading();
}

// Only the ad image and the action icon are decoded, and either one failing to decode fails the
// request. The action icon is also cached under actionImageName_, so later ads with the same name
// find it.
void RaVezAd::imageDidArrive(const std::shared_ptr<RaVezURLDownload>& download) {
    const auto& identifier = download->identifier();
    if (identifier == userImageIdentifier) {
        userImage_ = UIImage::imageWithData(bodyOf(*download));
        if (!userImage_) {
            requestDidFail();
            return;
        }
    } else if (identifier == actionIconIdentifier) {
        actionImage_ = UIImage::imageWithData(bodyOf(*download));
        if (!actionImage_) {
            requestDidFail();
            return;
        }
        if (auto cache = RaVezImageCache::sharedCache(); cache && actionImageName_)
            cache->storeImage(actionImage_, *actionImageName_);
    }
    // Whichever image arrives last completes the request, in either order.
    if (activeDownloads_.empty())
        requestDidSucceed();
}

// --- Reply ---

void RaVezAd::loadAdWithData(Bytes body) {
    // An empty reply is a failure without any decoding.
    if (body.empty()) {
        requestDidFail();
        return;
    }
    // The decoding thread holds only a weak reference; the ad keeps itself until the hand-back,
    // which runs and releases it on the main thread.
    pendingHandBack_ = self();
    std::weak_ptr<RaVezAd> weakSelf = pendingHandBack_;
    try {
        std::thread([weakSelf, body = std::move(body)]() mutable {
            Value dictionary =
                CJSONDeserializer::deserializer()->deserializeAsDictionary(Value::data(std::move(body)));
            RunLoop::main().post([weakSelf, dictionary = std::move(dictionary)] {
                auto ad = weakSelf.lock();
                if (!ad)
                    return;
                // Moving the hold into a local ends it when this lambda returns, after
                // didFinishParsingAdData has run, so the ad cannot be released partway through it.
                auto keep = std::move(ad->pendingHandBack_);
                ad->didFinishParsingAdData(dictionary);
            });
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws std::system_error when no thread can be started; the hold is dropped
        // and the request fails at once.
        pendingHandBack_.reset();
        Debug::log("RaVezAd: no thread to decode the ad reply");
        requestDidFail();
    }
}

void RaVezAd::didFinishParsingAdData(const Value& reply) {
    // A reply that arrives after the ad has failed or moved on is ignored.
    if (state_ != StateRequesting)
        return;
    // Not a dictionary (it did not decode): every key reads as absent.
    const Value& dictionary = reply.isDictionary() ? reply : absentValue();

    text_ = stringFor(dictionary, "text");
    action_ = stringFor(dictionary, "6");
    actionImageName_ = stringFor(dictionary, "18");
    // Without a name of its own for the icon, the action name is used as one.
    if (!actionImageName_)
        actionImageName_ = action_;
    userString_ = stringFor(dictionary, "8");
    jsonpUrl_ = stringFor(dictionary, "jsonp_url");
    suggestionUrl_ = stringFor(dictionary, "suggestion_url");
    searchPlaceholder_ = stringFor(dictionary, "21");
    searchHelpURL_ = stringFor(dictionary, "22");

    std::optional<std::string> imageURL;
    // A banner URL takes precedence over the "204" path, which is first resolved through the
    // network's content URL; the medium follows whichever was used.
    if (auto banner = stringFor(dictionary, "banner")) {
        medium_ = MediumBanner;
        imageURL = std::move(banner);
    } else if (auto path = stringFor(dictionary, "204")) {
        medium_ = MediumText;
        imageURL = RaVezAdNetwork::contentURL(*path);
    }
    // The search flag's value is never read: any value but the null marker marks a search ad.
    if (const Value& search = dictionary["20"]; search && !search.isNull())
        medium_ = MediumSearch;

    // Empty pixel URLs are treated as absent, so loadAccountingPixel fires nothing for them.
    if (auto pixel = stringFor(dictionary, "cpm_url"); pixel && !pixel->empty())
        accountingPixelUrl_ = std::move(pixel);
    if (auto pixel = stringFor(dictionary, "tracking_pixel"); pixel && !pixel->empty())
        trackingPixelUrl_ = std::move(pixel);

    // Every ad needs an action and a click URL; without them even a flex ad fails.
    if (!action_ || !jsonpUrl_) {
        requestDidFail();
        return;
    }

    // A markup dictionary makes a flex ad, and the image checks below do not apply to it.
    if (const ::Dictionary* markup = dictionary["markup"].asDictionary()) {
        assembleFlexAd(*markup);
        return;
    }

    // A text ad also needs its text; the other media do not.
    if (!actionImageName_ || !imageURL || (!text_ && medium_ == MediumText)) {
        requestDidFail();
        return;
    }

    state_ = StateFetchingImages;
    addDownload(std::move(imageURL), std::string(userImageIdentifier), std::nullopt);
    // The ad image download may fail before addDownload returns.
    if (state_ != StateFetchingImages)
        return;

    auto cache = RaVezImageCache::sharedCache();
    // With the action icon cached, only the ad image is awaited: its arrival finds the list empty
    // and completes the request. If the cache reports the icon but returns none, the icon is
    // downloaded instead.
    if (cache && cache->imageIsInCache(*actionImageName_)) {
        if (auto cached = cache->fetchImageNamed(*actionImageName_)) {
            actionImage_ = std::move(cached);
            return;
        }
    }
    // An action icon named "search" is never downloaded, so the request completes on the ad image
    // alone.
    if (*actionImageName_ == "search")
        return;
    addDownload(RaVezAdNetwork::actionIconURL(*actionImageName_), std::string(actionIconIdentifier),
                std::nullopt);
}

// --- Outcome ---

void RaVezAd::reportToAdDelegate(
    const std::function<void(RaVezAdDelegate&, const std::shared_ptr<RaVezAd>&)>& report) {
    // The controller may drop us inside its callback; whoever called us still has to return.
    auto keep = self();
    RunLoop::main().keepAlive(keep);
    if (auto adDelegate = adDelegate_.lock())
        report(*adDelegate, keep);
}

void RaVezAd::requestDidSucceed() {
    // Reached from the image and flex paths; in any other state, including a second call after
    // StateLoaded, it does nothing.
    if (state_ != StateFetchingImages && state_ != StateAssemblingFlexAd)
        return;
    state_ = StateLoaded;
    reportToAdDelegate([](RaVezAdDelegate& adDelegate, const auto& ad) { adDelegate.adDidLoad(ad); });
}

// Only the first call cancels and reports; later ones return at once.
void RaVezAd::requestDidFail() {
    if (state_ == StateFailed)
        return;
    // The downloads are taken out of activeDownloads_ before being cancelled, so the cancel loop
    // walks a local list. downloadsReleased_ then keeps addDownload from starting new ones for the
    // rest of the ad's life.
    auto downloads = std::move(activeDownloads_);
    activeDownloads_.clear();
    downloadsReleased_ = true;
    for (const auto& download : downloads)
        download->cancel();
    state_ = StateFailed;
    reportToAdDelegate([](RaVezAdDelegate& adDelegate, const auto& ad) { adDelegate.adDidFailToLoad(ad); });
}

// --- Flex ads ---

void RaVezAd::assembleFlexAd(const Dictionary& markup) {
    state_ = StateAssemblingFlexAd;
    auto ad = self();
    // 320 by 48 is the size used when no ad delegate is left to give one.
    CGSize size = CGSizeMake(320.0, 48.0);
    if (auto adDelegate = adDelegate_.lock())
        size = adDelegate->adSize();
    std::shared_ptr<RaVezFlexAdDelegate> flexAdDelegate = ad;
    auto flexAd =
        RaVezFlexAd::create(markup, flexAdDelegate, delegate_, CGRectMake(0, 0, size.width, size.height));
    // A flex ad with nothing to download has reported (and been kept) already.
    if (!flexAd_)
        flexAd_ = std::move(flexAd);
}

// Records the flex ad even if it reports before create has returned, and completes the request
// only while the ad is still assembling.
void RaVezAd::flexAdDidLoad(const std::shared_ptr<RaVezFlexAd>& flexAd) {
    if (!flexAd_)
        flexAd_ = flexAd;
    if (state_ == StateAssemblingFlexAd)
        requestDidSucceed();
}

void RaVezAd::flexAdDidFailLoadWithError(const std::shared_ptr<RaVezFlexAd>& flexAd,
                                         const NSError& /*error*/) {
    if (!flexAd_)
        flexAd_ = flexAd;
    if (state_ == StateAssemblingFlexAd)
        requestDidFail();
}

// --- Pixels ---

void RaVezAd::loadAccountingPixel() {
    // A flag ensures the pixels fire at most once per ad; it is set even when neither URL is
    // present.
    if (accountingPixelLoaded_)
        return;
    accountingPixelLoaded_ = true;
    if (accountingPixelUrl_)
        firePixel(*accountingPixelUrl_, accountingPixelIdentifier);
    if (trackingPixelUrl_)
        firePixel(*trackingPixelUrl_, trackingPixelIdentifier);
}

// Pixel downloads live in pixelDownloads_, not activeDownloads_, so they never reach the state
// handlers and still go out after the ad has failed.
void RaVezAd::firePixel(const std::string& url, const char* identifier) {
    auto download = RaVezURLDownload::create();
    download->setDelegate(weak_from_this());
    download->setIdentifier(std::string(identifier));
    // Each operation holds the ad until the pixel has ended, whoever else lets go of it.
    auto keep = self();
    download->setSuccessSelector([keep](const auto& finished) { keep->pixelDownloadDidFinish(finished); });
    download->setFailureSelector([keep](const auto& finished) { keep->pixelDownloadDidFinish(finished); });
    pixelDownloads_.push_back(download);
    download->loadContentsOfURLAtString(std::string_view(url));
}

// Ends a pixel download the same way whether it succeeded or failed: it is cancelled, its
// callbacks are dropped, and it is removed from pixelDownloads_.
void RaVezAd::pixelDownloadDidFinish(const std::shared_ptr<RaVezURLDownload>& download) {
    download->cancel();
    // Dropping the operations drops the references they hold; the one running keeps its own copy
    // until it returns.
    download->setSuccessSelector({});
    download->setFailureSelector({});
    auto found = std::find(pixelDownloads_.begin(), pixelDownloads_.end(), download);
    if (found != pixelDownloads_.end())
        pixelDownloads_.erase(found);
}

// --- Click ---

void RaVezAd::click() {
    clickWithData(std::nullopt);
}

// With data, the click sends it as a JSON object body; without data, the download carries no body.
void RaVezAd::clickWithData(const std::optional<Value>& data) {
    // Only an ad on display can be clicked; a failed ad stays failed.
    if (!readyForDisplay())
        return;
    auto keep = self();
    // The state is set before any failure below, so clickDidFail returns the ad to StateLoaded.
    state_ = StateClicking;
    std::optional<Bytes> body;
    if (data && !data->isAbsent()) {
        const Dictionary* dictionary = data->asDictionary();
        std::string json;
        try {
            if (dictionary)
                json = CJSONSerializer::serializer()->serializeDictionary(*dictionary);
        } catch (const NSException& exception) {
            // A serializer exception is treated like data that is not a dictionary.
            dictionary = nullptr;
            if (Debug::enabled())
                Debug::log(std::string("RaVezAd: click data could not be written as JSON: ") +
                           exception.what());
        }
        if (!dictionary) {
            // Data that is no JSON object cannot be reported; the click fails as one that got no answer.
            clickDidFail();
            return;
        }
        body = Bytes(json.begin(), json.end());
    }
    // The click goes to the jsonp URL from the reply, which didFinishParsingAdData required.
    addDownload(jsonpUrl_, std::nullopt, std::move(body));
}

// Unlike the ad reply, the click answer is decoded here on the calling thread.
void RaVezAd::performClickWithData(const Bytes& body) {
    if (body.empty()) {
        clickDidFail();
        return;
    }
    clickDidSucceedWithResponse(
        CJSONDeserializer::deserializer()->deserializeAsDictionary(Value::data(body)));
}

// A click ending either way returns the ad to StateLoaded, so it can be clicked again; a response
// that is not a dictionary reaches the delegate as absent.
void RaVezAd::clickDidSucceedWithResponse(const Value& response) {
    state_ = StateLoaded;
    reportToAdDelegate([&response](RaVezAdDelegate& adDelegate, const auto& ad) {
        adDelegate.clickDidSucceed(ad, response.isDictionary() ? response : absentValue());
    });
}

void RaVezAd::clickDidFail() {
    state_ = StateLoaded;
    reportToAdDelegate([](RaVezAdDelegate& adDelegate, const auto& ad) { adDelegate.clickDidFail(ad); });
}

// --- Looks ---

std::shared_ptr<UIColor> RaVezAd::backgroundColor() const {
    if (auto publisher = delegate_.lock()) {
        if (auto color = publisher->adBackgroundColor())
            return color;
    }
    // This is the default background when the publisher gives none, with components on the 0 to 1
    // scale.
    return UIColor::colorWithRed(0.443, 0.514, 0.631, 1.0);
}

std::shared_ptr<UIColor> RaVezAd::textColor() const {
    if (auto publisher = delegate_.lock()) {
        if (auto color = publisher->primaryTextColor())
            return color;
    }
    return UIColor::whiteColor();
}

// Returns 2 when the publisher asks for the gray spinner, and 1 otherwise, including when the
// publisher is gone.
int RaVezAd::spinnerStyle() const {
    if (auto publisher = delegate_.lock(); publisher && publisher->useGraySpinner().value_or(false))
        return 2;
    return 1;
}

// Builds a debug text of the ad: its text, action, both images and the active downloads; after a
// failure the download list shows as (null).
std::string RaVezAd::description() const {
    std::string text = "<RaVezAd " + addressText(this) + ": '";
    text += text_.value_or("(null)");
    text += "', '";
    text += action_.value_or("(null)");
    text += "', ";
    text += imageDescription(userImage_);
    text += ", ";
    text += imageDescription(actionImage_);
    text += ", ";
    if (downloadsReleased_) {
        text += "(null)";
    } else {
        text += "{(";
        for (std::size_t i = 0; i < activeDownloads_.size(); ++i) {
            text += i == 0 ? "" : ", ";
            text += activeDownloads_[i]->description();
        }
        text += ")}";
    }
    text += '>';
    return text;
}
