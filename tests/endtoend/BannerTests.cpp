#include "EndToEndSupport.h"

#include "platform/foundation/NSBundle.h"

#include <map>

namespace {

using Params = std::map<std::string, std::string>;

Params paramsOf(const AdRecorder::Record& record) {
    Params params;
    for (const auto& [name, value] : record.params)
        params.emplace(name, value);
    return params;
}

std::string infoString(const char* key) {
    return NSBundle::mainBundle()->objectForInfoDictionaryKey(key).stringValue();
}

class BannerTest : public EndToEndTest {};

TEST_F(BannerTest, HiddenUntilTheFirstAdThenFilledByTheAdView) {
    queueAd("horn-pro");
    ASSERT_TRUE(launch());
    auto host = adHost();
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->view()->isHidden());

    ASSERT_TRUE(waitFor([&] { return logCount(kReceived) > 0; }));
    EXPECT_EQ(logCount(kReceived), 1);
    EXPECT_EQ(logCount(kFailed), 0);
    EXPECT_FALSE(host->view()->isHidden());
    auto view = adView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), host->view());
    CGRect frame = view->frame(), bounds = host->view()->bounds();
    EXPECT_EQ(frame.origin.x, bounds.origin.x);
    EXPECT_EQ(frame.origin.y, bounds.origin.y);
    EXPECT_EQ(frame.size.width, bounds.size.width);
    EXPECT_EQ(frame.size.height, bounds.size.height);

    // The ad it shows is the one adnet served, drawn by the classic view.
    auto shown = std::dynamic_pointer_cast<RaVezOldSchoolSingleAdView>(shownAdView());
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->ad());
    EXPECT_EQ(shown->ad()->text(), "Clatterbox Pro: 200 more sounds, no ads");
    EXPECT_EQ(shown->ad()->medium(), RaVezAd::MediumText);
    EXPECT_EQ(adRequestCount(), 1u);
}

struct RequestCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* language;
    std::optional<std::string> coordinate; // of the first request after the position is known
};

class AdRequestTest : public EndToEndTest, public ::testing::WithParamInterface<RequestCase> {};

// The request carries the publisher, the client, the app's bundle information, the language and,
// once the location service has a position, that position.
TEST_P(AdRequestTest, CarriesTheRequestParameters) {
    const RequestCase& c = GetParam();
    useArguments(c.arguments);
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_EQ(logCount(kReceived), 1);
    // The position arrives after the first request went out; the refresh carries it.
    time.advance(AdViewController::kRefreshInterval);
    ASSERT_TRUE(waitFor([&] { return adRequestCount() == 2; }));

    auto requests = records("ad_request");
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i));
        Params params = paramsOf(requests[i]);
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(params["s"], adHost()->publisherId());
        EXPECT_EQ(params["f"], "jsonp");
        EXPECT_EQ(params["v"], "20090617-iSDK-5096df531ccfaf53");
        EXPECT_EQ(params["ex"], "1");
        EXPECT_EQ(params["client_sdk"], "1");
        EXPECT_EQ(params["ad_type"], "bar");
        EXPECT_EQ(params["pub_data[name]"], infoString("CFBundleName"));
        EXPECT_EQ(params["pub_data[identifier]"], infoString("CFBundleIdentifier"));
        EXPECT_EQ(params["pub_data[display_name]"], infoString("CFBundleDisplayName"));
        EXPECT_EQ(params["l"], c.language);
        EXPECT_EQ(params.count("m"), 0u);
        EXPECT_EQ(params.count("pub_data[ar]"), 0u);
        EXPECT_EQ(params.count("pub_data[tj]"), 0u);
    }
    Params refresh = paramsOf(requests[1]);
    if (c.coordinate) {
        EXPECT_EQ(refresh["d[coord]"], *c.coordinate);
        EXPECT_EQ(refresh.count("d[coord_timestamp]"), 1u);
    } else {
        EXPECT_EQ(refresh.count("d[coord]"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, AdRequestTest,
                         ::testing::Values(RequestCase{"NoPosition", {}, "en", std::nullopt},
                                           RequestCase{"GermanWithAPosition",
                                                       {"-AppleLanguages", "(de, en)", "-SimulatedLocation",
                                                        "52.52,13.405"},
                                                       "de",
                                                       "52.520000,13.405000"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every 60 seconds after the first ad a fresh ad is asked for and flipped in; requests closer than
// 30 seconds together change nothing; each shown ad fires its two pixels once, however often the
// screen is drawn.
TEST_F(BannerTest, RefreshesEveryMinuteWithTheThrottleAndFiresPixelsOncePerAd) {
    queueAd("horn-pro");
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_EQ(logCount(kReceived), 1);
    for (int i = 0; i < 5; ++i) {
        drawScreen();
        time.advance(1);
    }
    ASSERT_TRUE(waitFor([&] { return pixelPaths().size() >= 2; }));

    // The timer: nothing before the minute is up, one request when it is.
    queueAd("drum-studio");
    std::weak_ptr<UIView> first = shownAdView();
    time.advance(AdViewController::kRefreshInterval - 5 - 0.5);
    drain();
    EXPECT_EQ(adRequestCount(), 1u);
    time.advance(0.5);
    ASSERT_TRUE(waitFor([&] { return shownAdView() != first.lock(); }));
    EXPECT_EQ(adRequestCount(), 2u);

    // The flip: the old view is out of the ad view at once, kept for the 0.7-second animation and
    // let go when it is over.
    auto fresh = shownAdView();
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(first.lock()->tag(), 0);
    EXPECT_FALSE(first.lock()->superview());
    drawScreen();
    time.advance(0.35);
    drawScreen();
    EXPECT_FALSE(first.expired()) << "let go before the flip was over";
    time.advance(0.4);
    drawScreen();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(fresh->superview(), adView());
    auto shown = std::dynamic_pointer_cast<RaVezOldSchoolSingleAdView>(fresh);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->ad()->text(), "Drum Studio: tap out your own beats");
    EXPECT_EQ(logCount(kReceived), 1) << "the host hears of the first ad only";

    // The throttle: a request right after the tick, and one 29 seconds after it, are refused; one
    // 30 seconds after it goes out.
    adView()->requestFreshAd();
    drain();
    EXPECT_EQ(adRequestCount(), 2u);
    time.advance(29 - 0.75);
    adView()->requestFreshAd();
    drain();
    EXPECT_EQ(adRequestCount(), 2u);
    time.advance(1);
    adView()->requestFreshAd();
    ASSERT_TRUE(waitFor([&] { return adRequestCount() == 3u; }));
    ASSERT_TRUE(waitFor([&] { return !adController()->loadingAd(); }));
    for (int i = 0; i < 5; ++i) {
        drawScreen();
        time.advance(0.5);
    }

    // One accounting and one tracking pixel per ad that was drawn.
    std::vector<std::string> expected;
    std::vector<std::string> shownIds;
    for (const auto& record : records("ad_request"))
        shownIds.push_back(record.ad);
    ASSERT_TRUE(waitFor([&] { return pixelPaths().size() >= 2 * shownIds.size(); }));
    drain();
    for (const auto& id : shownIds) {
        expected.push_back("/pixel/cpm/" + id + ".gif");
        expected.push_back("/pixel/tracking/" + id + ".gif");
    }
    std::vector<std::string> received = pixelPaths();
    std::sort(expected.begin(), expected.end());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
}

// An image banner stays for good: neither the timer nor a request of the host replaces it.
TEST_F(BannerTest, AnImageBannerIsNeverReplaced) {
    queueAd("drums-banner");
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_EQ(logCount(kReceived), 1);
    auto banner = std::dynamic_pointer_cast<RaVezOldSchoolSingleAdView>(shownAdView());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->ad()->medium(), RaVezAd::MediumBanner);

    for (int minute = 0; minute < 4; ++minute) {
        time.advance(AdViewController::kRefreshInterval);
        adView()->requestFreshAd();
        drain();
    }
    EXPECT_EQ(adRequestCount(), 1u);
    EXPECT_EQ(shownAdView(), banner);
}

// A tap on the ad reports its two touches, with positions in the ad and times since the ad was
// first drawn, and the click response's landing page reaches the platform.
TEST_F(BannerTest, ATapReportsItsTouchesAndOpensTheLandingPage) {
    queueAd("horn-pro");
    ASSERT_TRUE(launchAndWaitForFirstAd());
    ASSERT_EQ(logCount(kReceived), 1);
    drawScreen();
    time.advance(1.5);
    touch(UITouchPhaseBegan, onAd(57.3, 23.6));
    time.advance(0.25);
    drawScreen();
    touch(UITouchPhaseEnded, onAd(120.5, 10.4));

    ASSERT_TRUE(waitFor([&] { return !records("click").empty(); }));
    auto clicks = records("click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    EXPECT_EQ(clicks[0].path, "/click/horn-pro");
    EXPECT_EQ(clicks[0].body, R"({"interactions":["0,57,24,1.500000","1,120,10,1.750000"]})");

    // The embedded browser takes the screen and shows the landing page; nothing leaves the app.
    const std::string landing = adnet.url("/landing/horn-pro.html");
    auto browser = waitForBrowser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browserPage(*browser), landing);
    EXPECT_TRUE(UIApplication::sharedApplication()->openedURLs().empty());
    drain();
    EXPECT_EQ(records("click").size(), 1u);
}

} // namespace
