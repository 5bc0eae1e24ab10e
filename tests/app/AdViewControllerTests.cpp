/*
 * Tests the app's ad host, AdViewController: the publisher answers it gives itself, what happens
 * when its first ad fails against AppTest's refused port, and, with an AdNetworkFixture serving
 * ads, how the first ad is shown and then refreshed. Refresh timing is driven by the virtual clock
 * in AppTest, while network results are awaited with the fixture's real-time run-loop waits.
 */
#include "AppTestSupport.h"
#include "ads/core/RaVezView.h"
#include "platform/foundation/NSTimer.h"
#include "platform/graphics/UIColor.h"
#include "tests/ads/support/AdNetworkFixture.h"

#include <regex>

namespace {

class AdViewControllerTest : public AppTest {};

TEST_F(AdViewControllerTest, AnswersThePublisherQuestionsItImplements) {
    auto host = std::make_shared<AdViewController>();
    std::string id = host->publisherId();
    // The id must be exactly fifteen lowercase hex digits, and asking a second time must give the
    // same id rather than a new one.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{15}"))) << id;
    EXPECT_EQ(host->publisherId(), id);
    EXPECT_EQ(host->mayAskForLocation(), true);

    struct ColourCase {
        const char* name;
        std::shared_ptr<UIColor> colour;
        double expected; // every one of red, green and blue; alpha is 1
    };
    // Both text colours are expected to be white and the background black, every channel equal and
    // fully opaque.
    for (const ColourCase& colour : {ColourCase{"primaryTextColor", host->primaryTextColor(), 1.0},
                                     ColourCase{"secondaryTextColor", host->secondaryTextColor(), 1.0},
                                     ColourCase{"adBackgroundColor", host->adBackgroundColor(), 0.0}}) {
        SCOPED_TRACE(colour.name);
        ASSERT_TRUE(colour.colour);
        EXPECT_EQ(colour.colour->red(), colour.expected);
        EXPECT_EQ(colour.colour->green(), colour.expected);
        EXPECT_EQ(colour.colour->blue(), colour.expected);
        EXPECT_EQ(colour.colour->alpha(), 1.0);
    }

    // Everything else is left to the ad client's defaults; the position comes from its own
    // location manager.
    EXPECT_FALSE(host->location());
    EXPECT_FALSE(host->adserverEndpoint());
    EXPECT_FALSE(host->useTestAd());
    EXPECT_FALSE(host->useGraySpinner());
    EXPECT_FALSE(host->embeddedWebViewTintColor());
    EXPECT_FALSE(host->keywords());
}

TEST_F(AdViewControllerTest, AFirstAdThatFailsHidesTheBannerForGood) {
    ASSERT_TRUE(launch());
    auto host = adHost();
    ASSERT_TRUE(host);
    // The refused connection fails on the run loop, so the wait is in real time; the virtual clock
    // then jumps three refresh intervals to give any timer a chance to ask again.
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return logCount("RaVez: Did fail to receive ad") > 0; }));
    AdNetworkFixture::drain();
    time.advance(3 * AdViewController::kRefreshInterval);
    AdNetworkFixture::drain();

    // One failure log after three intervals means no retry was made, and the host has dropped both
    // its ad and its timer while the banner stays hidden.
    EXPECT_EQ(logCount("RaVez: Did fail to receive ad"), 1);
    EXPECT_EQ(logCount("RaVez: Did receive ad"), 0);
    EXPECT_TRUE(host->view()->isHidden());
    EXPECT_FALSE(host->raVezAd());
    EXPECT_FALSE(host->refreshTimer());
    // Nothing asks for an ad any more.
    host->refreshAd(nullptr);
}

class AdViewControllerNetworkTest : public AdViewControllerTest {
protected:
    void TearDown() override {
        // Before the network goes.
        AdViewController::releaseKeptHostsForTesting();
        AdViewControllerTest::TearDown();
    }

    // Constructed after the AppTest base, so its sandbox and host settings are the ones in place
    // when the app launches, instead of the refused port.
    AdNetworkFixture network;
};

TEST_F(AdViewControllerNetworkTest, TheFirstAdShowsTheBannerAndStartsTheRefreshTimer) {
    ASSERT_TRUE(launch());
    auto host = adHost();
    ASSERT_TRUE(host);
    // The fixture's default text ad answers the first request, so a single success log is
    // expected.
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return logCount("RaVez: Did receive ad") > 0; }));
    EXPECT_EQ(logCount("RaVez: Did receive ad"), 1);
    EXPECT_FALSE(host->view()->isHidden());

    // The ad view fills the host's view exactly.
    auto adView = host->raVezAd();
    ASSERT_TRUE(adView);
    EXPECT_EQ(adView->superview(), host->view());
    // Every edge of the ad view's frame must match the host view's bounds.
    CGRect frame = adView->frame();
    CGRect bounds = host->view()->bounds();
    EXPECT_EQ(frame.origin.x, bounds.origin.x);
    EXPECT_EQ(frame.origin.y, bounds.origin.y);
    EXPECT_EQ(frame.size.width, bounds.size.width);
    EXPECT_EQ(frame.size.height, bounds.size.height);

    auto timer = host->refreshTimer();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isValid());
    // No timer exists before the first ad; once it arrives, the timer's interval must equal
    // kRefreshInterval.
    EXPECT_EQ(timer->timeInterval(), AdViewController::kRefreshInterval);

    // Every 60 seconds from then on the host asks for a fresh ad.
    std::size_t requests = network.adRequests().size();
    // One second short of the interval must send nothing, and the drain gives a request that came
    // too early time to reach the server; the final second must then bring exactly one more
    // request, with the success log still counted once at that moment.
    time.advance(AdViewController::kRefreshInterval - 1);
    AdNetworkFixture::drain();
    EXPECT_EQ(network.adRequests().size(), requests);
    time.advance(1);
    EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return network.adRequests().size() == requests + 1; }));
    EXPECT_EQ(logCount("RaVez: Did receive ad"), 1);
}

} // namespace
