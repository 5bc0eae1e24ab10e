#include "ads/core/RaVezAd.h"

#include "ServiceSandbox.h"
#include "ads/core/RaVezAppData.h"
#include "ads/core/RaVezImageCache.h"
#include "ads/core/RaVezLocalizer.h"
#include "ads/core/RaVezLocationManager.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/location/CLLocation.h"
#include "platform/location/SimulatedLocationProvider.h"
#include "platform/uikit/UIDevice.h"
#include "tests/ads/support/AdNetworkFixture.h"
#include "tests/support/VirtualTime.h"
#include "json/CJSONSerializer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> keysOf(const Value& dictionary) {
    return dictionary.asDictionary() ? dictionary.asDictionary()->keys() : std::vector<std::string>{};
}

std::shared_ptr<RaVezAd> adWith(const std::shared_ptr<RaVezDelegate>& publisher) {
    auto ad = RaVezAd::create(0);
    ad->setDelegate(publisher);
    return ad;
}

// Noon UTC: the same calendar day in every time zone from UTC-11 to UTC+11.
double noonUTC(int year, int month, int day) {
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_hour = 12;
    return static_cast<double>(timegm(&date));
}

} // namespace

TEST(RaVezAdQueryString, EscapesKeysAndValuesForAURLButKeepsReservedCharacters) {
    struct Case {
        const char* name;
        Dictionary dictionary;
        const char* expected;
    };
    const Case cases[] = {
        {"the description's example",
         {{"s", Value::string("ab")}, {"k", Value::string("a b&c")}},
         "s=ab&k=a%20b&c"},
        {"enumeration order is insertion order",
         {{"k", Value::string("a b&c")}, {"s", Value::string("ab")}},
         "k=a%20b&c&s=ab"},
        {"brackets of keys are escaped",
         {{"d[coord]", Value::string("1.000000,2.000000")}},
         "d%5Bcoord%5D=1.000000,2.000000"},
        {"reserved characters stay, % and # do not",
         {{"u", Value::string("http://x/y?a=1+2;$,@!~*'()")}, {"p", Value::string("50%#1")}},
         "u=http://x/y?a=1+2;$,@!~*'()&p=50%25%231"},
        {"empty dictionary", {}, ""},
        {"empty value", {{"k", Value::string("")}}, "k="},
        {"numbers as their decimal text",
         {{"i", Value::integer(42)}, {"d", Value::number(1.5)}, {"b", Value::boolean(true)}},
         "i=42&d=1.5&b=1"},
        {"a pair that has no ASCII form is left out",
         {{"a", Value::string("1")},
          {"k", Value::string("caf\xC3\xA9")},
          {"\xC3\xA9", Value::string("x")},
          {"b", Value::string("2")}},
         "a=1&b=2"},
        {"a value of a kind with no text is left out",
         {{"a", Value::array({Value::string("x")})}, {"b", Value::null()}, {"c", Value::string("3")}},
         "c=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaVezAd::queryStringFromDictionary(Value::dictionary(c.dictionary)), c.expected);
    }
    EXPECT_EQ(RaVezAd::queryStringFromDictionary(Value::string("s=1")), "");
    EXPECT_EQ(RaVezAd::queryStringFromDictionary(Value()), "");
}

TEST(RaVezAdParameters, InTheirOrderWithAndWithoutThePublishersAnswers) {
    ServiceSandbox sandbox({"-AppleLanguages", "(de, en)"});
    UIDevice::setCurrentDevice(
        std::make_shared<UIDevice>(UIDevice::Facts{"PC", "Linux", "6.1", "device-id"}));
    const auto appData = RaVezAppData::sharedAppData();
    std::vector<std::string> appKeys;
    if (appData->bundleDisplayName())
        appKeys.push_back("pub_data[display_name]");
    if (appData->bundleName())
        appKeys.push_back("pub_data[name]");
    if (appData->bundleIdentifier())
        appKeys.push_back("pub_data[identifier]");
    auto expectedKeys = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), appKeys.begin(), appKeys.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };

    auto publisher = std::make_shared<TestPublisher>();
    auto ad = adWith(publisher);
    Value params = ad->buildParams();
    EXPECT_EQ(keysOf(params), expectedKeys({"s", "f", "v", "ex", "client_sdk", "ad_type", "isu"}, {"l"}));
    EXPECT_EQ(params["s"], Value::string("test-publisher"));
    EXPECT_EQ(params["f"], Value::string("jsonp"));
    EXPECT_EQ(params["v"], Value::string("20090617-iSDK-5096df531ccfaf53"));
    EXPECT_EQ(params["ex"], Value::string("1"));
    EXPECT_EQ(params["client_sdk"], Value::string("1"));
    EXPECT_EQ(params["ad_type"], Value::string("bar"));
    EXPECT_EQ(params["isu"], Value::string("device-id"));
    EXPECT_EQ(params["l"], Value::string("de"));

    publisher->answers.useTestAd = true;
    publisher->answers.testAdAction = "canvas";
    publisher->answers.postalCode = "10115";
    publisher->answers.areaCode = "030";
    publisher->answers.gender = "f";
    publisher->answers.searchString = "pizza";
    publisher->answers.keywords = "food,fast";
    ClassRegistry::shared().registerClass("TapjoyConnect", [] { return std::make_shared<NSObject>(); });
    params = ad->buildParams();
    ClassRegistry::shared().unregisterClass("TapjoyConnect");
    EXPECT_EQ(keysOf(params),
              expectedKeys({"s", "f", "v", "ex", "client_sdk", "ad_type", "pub_data[tj]", "isu"},
                           {"m", "test_action", "d[pc]", "d[ac]", "d[gender]", "l", "search", "k"}));
    EXPECT_EQ(params["m"], Value::string("test"));
    EXPECT_EQ(params["test_action"], Value::string("canvas"));
    EXPECT_EQ(params["k"], Value::string("food,fast"));

    // The test action goes only with the test flag, and a full-screen format says so.
    publisher->answers.useTestAd = false;
    auto fullScreen = RaVezAd::create(1);
    fullScreen->setDelegate(publisher);
    params = fullScreen->buildParams();
    EXPECT_FALSE(params["m"]);
    EXPECT_FALSE(params["test_action"]);
    EXPECT_EQ(params["ad_type"], Value::string("full_screen"));

    // No unique identifier from the device: no "isu".
    UIDevice::setCurrentDevice(
        std::make_shared<UIDevice>(UIDevice::Facts{"PC", "Linux", "6.1", std::nullopt}));
    EXPECT_FALSE(ad->buildParams()["isu"]);
    UIDevice::setCurrentDevice(nullptr);
}

TEST(RaVezAdDemographics, FromThePublisherInTheirOrder) {
    ServiceSandbox sandbox({"-SimulatedLocation", "1,2"});
    auto publisher = std::make_shared<TestPublisher>();
    auto ad = adWith(publisher);
    EXPECT_EQ(ad->userDemographicInfo(), Value::dictionary({}));

    publisher->answers.dateOfBirth = noonUTC(1984, 2, 29);
    publisher->answers.gender = "m";
    publisher->answers.areaCode = "212";
    publisher->answers.postalCode = "10001";
    publisher->answers.location = std::make_shared<CLLocation>(CLLocationCoordinate2D{40.5, -73.25}, 10.0);
    // Without permission the position is not sent, however it is known.
    Value info = ad->userDemographicInfo();
    EXPECT_EQ(keysOf(info), (std::vector<std::string>{"d[pc]", "d[ac]", "d[gender]", "d[dob]"}));
    EXPECT_EQ(info["d[dob]"], Value::string("19840229"));

    publisher->answers.mayAskForLocation = true;
    info = ad->userDemographicInfo();
    EXPECT_EQ(keysOf(info), (std::vector<std::string>{"d[coord]", "d[pc]", "d[ac]", "d[gender]", "d[dob]"}));
    EXPECT_EQ(info["d[coord]"], Value::string("40.500000,-73.250000"));
    EXPECT_EQ(info["d[pc]"], Value::string("10001"));
    EXPECT_EQ(info["d[ac]"], Value::string("212"));
    EXPECT_EQ(info["d[gender]"], Value::string("m"));

    // Implemented but no position: nothing is sent and the ad client's manager is not asked.
    publisher->answers.location = std::shared_ptr<CLLocation>();
    RaVezLocationManager::sharedManager()->setLocationString("1.000000,2.000000");
    RaVezLocationManager::sharedManager()->writeLocationStringToCache();
    EXPECT_FALSE(ad->userDemographicInfo()["d[coord]"]);
}

TEST(RaVezAdDemographics, PositionFromTheLocationManagerWithItsTimestamp) {
    VirtualTime time;
    ServiceSandbox sandbox({"-SimulatedLocation", "1,2"});
    auto publisher = std::make_shared<TestPublisher>();
    publisher->answers.mayAskForLocation = true;
    auto ad = adWith(publisher);

    // A fresh installation has no position yet: the first request carries none.
    EXPECT_EQ(ad->userDemographicInfo(), Value::dictionary({}));

    const auto manager = RaVezLocationManager::sharedManager();
    manager->setLocationString("12.500000,-3.250000");
    manager->writeLocationStringToCache();
    const double written = Clock::shared().wallTime();
    char timestamp[64];
    std::snprintf(timestamp, sizeof timestamp, "%f", written);
    Value info = ad->userDemographicInfo();
    EXPECT_EQ(info["d[coord]"], Value::string("12.500000,-3.250000"));
    EXPECT_EQ(info["d[coord_timestamp]"], Value::string(timestamp));

    // Once the user has refused access during this run, the stored position is not sent.
    ServiceSandbox denied({"-SimulatedLocation", "denied"});
    EXPECT_EQ(ad->userDemographicInfo(), Value::dictionary({}));
    time.advance(SimulatedLocationProvider::deliveryDelay);
    RaVezLocationManager::sharedManager()->setLocationString("12.500000,-3.250000");
    RaVezLocationManager::sharedManager()->writeLocationStringToCache();
    EXPECT_EQ(ad->userDemographicInfo(), Value::dictionary({}));
}

TEST(RaVezAdRequest, FetchesMissingBrowserIconsThenSendsTheParametersAsAQuery) {
    AdNetworkFixture network;
    network.publisher()->answers.keywords = "a b&c";
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);

    for (const auto& name : AdNetworkFixture::browserIconNames()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(network.requestsTo("/static/iphone/browser/" + name + ".png").size(), 1u);
        EXPECT_TRUE(RaVezImageCache::sharedCache()->imageIsInCache(name));
    }
    // The strings file is fetched beside the ad, not before it: under load its request may reach
    // the server after the ad has loaded.
    const std::string stringsPath = "/static/iphone/i18n/20090617/en.strings";
    RunLoop::main().runUntil([&] { return !network.requestsTo(stringsPath).empty(); }, 5);
    EXPECT_EQ(network.requestsTo(stringsPath).size(), 1u);

    const auto requests = network.adRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, RaVezAd::queryStringFromDictionary(ad->buildParams()));
    EXPECT_NE(requests[0].query.find("&k=a%20b&c"), std::string::npos);
    const Pairs pairs = AdNetworkFixture::queryOf(requests[0]);
    ASSERT_GE(pairs.size(), 3u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"s", "test-publisher"}));

    // The next ad finds the icons in the cache and the strings file on disk.
    ASSERT_TRUE(
        AdNetworkFixture::runUntil([] { return !RaVezLocalizer::sharedLocalizer()->isDownloading(); }));
    auto second = network.loadAd();
    EXPECT_EQ(second->state(), RaVezAd::StateLoaded);
    EXPECT_EQ(network.requestsTo("/static/iphone/browser/back.png").size(), 1u);
    EXPECT_EQ(network.requestsTo("/static/iphone/i18n/20090617/en.strings").size(), 1u);
    EXPECT_EQ(network.adRequests().size(), 2u);
}

TEST(RaVezAdRequest, OnlyTheMissingIconsAreFetched) {
    AdNetworkFixture network;
    network.cacheImage("back");
    network.cacheImage("forward_disable");
    // A cached file that no longer decodes counts as missing.
    network.cacheImage("forward");
    {
        FILE* file = std::fopen((RaVezImageCache::cacheDirectory() + "/forward").c_str(), "wb");
        ASSERT_TRUE(file);
        std::fputs("not a png", file);
        std::fclose(file);
    }
    auto ad = network.loadAd();
    EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
    EXPECT_EQ(network.requestsTo("/static/iphone/browser/back.png").size(), 0u);
    EXPECT_EQ(network.requestsTo("/static/iphone/browser/back_disable.png").size(), 1u);
    EXPECT_EQ(network.requestsTo("/static/iphone/browser/forward.png").size(), 1u);
    EXPECT_EQ(network.requestsTo("/static/iphone/browser/forward_disable.png").size(), 0u);
}

TEST(RaVezAdRequest, ThePublishersEndpointReplacesTheAdServer) {
    AdNetworkFixture network;
    network.cacheBrowserIcons();
    network.setReply("/elsewhere",
                     {.body = CJSONSerializer::serializer()->serializeDictionary(network.textAdReply())});
    network.publisher()->answers.adserverEndpoint = std::optional<std::string>(network.url("/elsewhere"));
    auto ad = network.loadAd();
    EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
    EXPECT_EQ(network.adRequests().size(), 0u);
    const auto requests = network.requestsTo("/elsewhere");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, RaVezAd::queryStringFromDictionary(ad->buildParams()));

    // Implemented but answering none: the request fails like an unusable URL, before it goes out.
    network.publisher()->answers.adserverEndpoint = std::optional<std::string>();
    const int failuresBefore = network.recorder()->failCount;
    auto failed = network.loadAd();
    EXPECT_EQ(failed->state(), RaVezAd::StateFailed);
    EXPECT_EQ(network.recorder()->failCount, failuresBefore + 1);
    EXPECT_EQ(failed->activeDownloadCount(), 0u);
    EXPECT_EQ(network.requestsTo("/elsewhere").size(), 1u);
}

TEST(RaVezAdRequest, RequestStartsOnlyOnce) {
    AdNetworkFixture network;
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    ad->request();
    AdNetworkFixture::drain();
    EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
    EXPECT_EQ(network.adRequests().size(), 1u);
    EXPECT_EQ(network.recorder()->loadCount, 1);
}
