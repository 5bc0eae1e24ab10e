#include "AdViewTest.h"

#include "ads/landing/RaVezSearchViewController.h"
#include "ads/render/RaVezSearchAdView.h"

#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/render/RaVezOldSchoolSingleAdView.h"
#include "platform/animation/CALayer.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/UIColor.h"
#include "json/CJSONSerializer.h"

#include <optional>

namespace {

std::string json(const Dictionary& dictionary) {
    return CJSONSerializer::serializer()->serializeDictionary(dictionary);
}

// Steady and wall time set independently, to show which of the two a throttle follows.
class SettableClock final : public Clock {
public:
    double now() const override { return steady; }
    double wallTime() const override { return wall; }
    double steady = 5000;
    double wall = 1'700'000'000;
};

class ClockSwap {
public:
    explicit ClockSwap(std::shared_ptr<Clock> clock) : previous_(Clock::sharedPointer()) {
        Clock::setShared(std::move(clock));
    }
    ~ClockSwap() { Clock::setShared(previous_); }

private:
    std::shared_ptr<Clock> previous_;
};

class RaVezControllerTest : public AdViewTest {
protected:
    Dictionary freshAdReply() const {
        Dictionary reply = network.textAdReply();
        reply.set("text", Value::string("A fresh ad"));
        return reply;
    }
    // Asks for a fresh ad and waits until it has taken the place of the one on show.
    void flipToFreshAd() {
        network.setAdReply(freshAdReply());
        controller().requestFreshAd();
        ASSERT_NE(controller().loadingAd(), nullptr);
        ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return controller().loadingAd() == nullptr; }));
    }
};

// ---- The ad view and the first ad

TEST_F(RaVezControllerTest, AdViewIsABannerOfFixedSizeWithItsFirstRequestUnderWay) {
    adView = RaVezView::requestAdWithDelegate(publisher);
    EXPECT_EQ(adView->className(), "RaVezViewInternal");
    EXPECT_EQ(adView->frame(), CGRectMake(0, 0, 320, 48));
    EXPECT_EQ(adView->autoresizingMask() &
                  (UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight),
              0u);
    ASSERT_NE(adView->backgroundColor(), nullptr);
    EXPECT_EQ(adView->backgroundColor()->alpha(), 0);
    EXPECT_EQ(adView->superview(), nullptr);
    ASSERT_NE(controller().currentlyDisplayedAd(), nullptr);
    EXPECT_EQ(controller().view(), adView);
    EXPECT_EQ(controller().currentlyDisplayedAd()->delegate().lock(), publisher);
    EXPECT_EQ(RaVezView::version(), "20090617");
}

TEST_F(RaVezControllerTest, FirstAdIsAnnouncedOnceThenShownInTheViewThePublisherSized) {
    std::size_t subviewsDuringCallback = 99;
    publisher->onDidReceiveAd = [&](RaVezView& view) {
        subviewsDuringCallback = view.subviews().size();
        // The host makes the ad view fill its own before the ad goes in.
        view.setFrame(CGRectMake(0, 0, 300, 50));
    };
    showFirstAd();
    AdNetworkFixture::drain();

    EXPECT_EQ(publisher->didReceiveAdCount, 1);
    EXPECT_EQ(publisher->didFailToReceiveAdCount, 0);
    EXPECT_EQ(subviewsDuringCallback, 0u);
    ASSERT_EQ(adView->subviews().size(), 1u);
    auto shown = std::dynamic_pointer_cast<RaVezOldSchoolSingleAdView>(shownAdView());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ad(), controller().currentlyDisplayedAd());
    EXPECT_EQ(shown->controller().get(), &controller());
    EXPECT_EQ(shown->frame(), CGRectMake(0, 0, 300, 50));
    // No flip for the first ad.
    EXPECT_TRUE(adView->layer()->animationKeys().empty());
}

TEST_F(RaVezControllerTest, FailedFirstAdIsAnnouncedOnceAndLeavesTheViewEmpty) {
    struct Case {
        const char* name;
        std::optional<TestHttpServer::Reply> reply;
        std::optional<std::optional<std::string>> endpoint;
    };
    const std::vector<Case> cases = {
        {"server error", TestHttpServer::Reply{.status = 500}, std::nullopt},
        {"reply without an action", TestHttpServer::Reply{.status = 200, .body = R"({"jsonp_url":"x"})"},
         std::nullopt},
        // Fails before the request has returned.
        {"publisher names no endpoint", std::nullopt, std::optional<std::string>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publisher->didFailToReceiveAdCount = 0;
        publisher->answers.adserverEndpoint = c.endpoint;
        if (c.reply)
            network.setAdReply(*c.reply);
        requestAd();
        ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return publisher->didFailToReceiveAdCount > 0; }));
        AdNetworkFixture::drain();
        EXPECT_EQ(publisher->didFailToReceiveAdCount, 1);
        EXPECT_EQ(publisher->didReceiveAdCount, 0);
        EXPECT_TRUE(adView->subviews().empty());
        EXPECT_EQ(controller().currentlyDisplayedAd(), nullptr);
    }
}

// A search ad is drawn by the search ad view; asking for its page brings the search page on
// screen, and a failed click of that ad gives the screen back.
TEST_F(RaVezControllerTest, SearchAdOpensTheSearchPageThatAFailedClickCloses) {
    Dictionary reply = network.textAdReply();
    reply.set("20", Value::string("search"));
    network.setAdReply(reply);
    showFirstAd();
    auto ad = controller().currentlyDisplayedAd();
    ASSERT_EQ(ad->medium(), RaVezAd::MediumSearch);
    EXPECT_NE(std::dynamic_pointer_cast<RaVezSearchAdView>(shownAdView()), nullptr);

    controller().displaySearchWithAd(ad, std::string("Search"), std::nullopt);
    time.advance(2);
    auto page =
        std::dynamic_pointer_cast<RaVezSearchViewController>(RaVezModalViewController::onScreenLandingPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->placeholderText(), std::optional<std::string>("Search"));
    EXPECT_TRUE(openedURLs().empty());

    controller().clickDidFail(ad);
    time.advance(2);
    EXPECT_EQ(RaVezModalViewController::onScreenLandingPage(), nullptr);
}

TEST_F(RaVezControllerTest, AFlexAdIsShownByItsContainerAndFreedWithItsView) {
    Dictionary reply = network.textAdReply();
    reply.set("markup",
              Value::dictionary({{"v", Value::array({Value::dictionary({{"t", Value::string("P")}})})}}));
    network.setAdReply(reply);
    showFirstAd();
    auto container = std::dynamic_pointer_cast<RaVezFlexAdContainerView>(shownAdView());
    ASSERT_NE(container, nullptr);
    std::weak_ptr<RaVezAd> ad = controller().currentlyDisplayedAd();
    EXPECT_EQ(container->ad(), ad.lock());
    EXPECT_EQ(container->controller().get(), &controller());

    // The container owns the ad that owns it through its flex ad: the view's end must still
    // free them all.
    std::weak_ptr<RaVezFlexAdContainerView> watched = container;
    container.reset();
    adView->removeFromSuperview();
    adView.reset();
    AdNetworkFixture::drain(0.05);
    EXPECT_TRUE(ad.expired());
    EXPECT_TRUE(watched.expired());
}

// ---- Fresh ads

TEST_F(RaVezControllerTest, FreshAdsAreThrottledOnSteadyTime) {
    struct Case {
        const char* name;
        double steadyGap;
        double wallGap;
        int freshAds;
    };
    const std::vector<Case> cases = {
        {"10 s apart", 10, 10, 1},
        {"just under 30 s", 29.9, 29.9, 1},
        {"30 s apart", 30, 30, 2},
        {"a minute apart", 60, 60, 2},
        {"wall clock set back an hour", 40, -3600, 2},
        {"wall clock set forward an hour", 10, 3600, 1},
    };
    showFirstAd();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<SettableClock>();
        ClockSwap swap(clock);
        // Well past any earlier case's request.
        clock->steady += 1000 * (&c - cases.data() + 1);
        controller().requestFreshAd();
        auto first = controller().loadingAd();
        ASSERT_NE(first, nullptr);

        clock->steady += c.steadyGap;
        clock->wall += c.wallGap;
        controller().requestFreshAd();
        EXPECT_EQ(controller().loadingAd() == first ? 1 : 2, c.freshAds);
    }
}

TEST_F(RaVezControllerTest, ImageBannerIsNeverReplaced) {
    network.setAdReply(network.bannerAdReply());
    showFirstAd();
    ASSERT_EQ(controller().currentlyDisplayedAd()->medium(), RaVezAd::MediumBanner);
    network.setAdReply(freshAdReply());
    for (double gap : {0.0, 30.0, 3600.0}) {
        time.clock().advance(gap);
        controller().requestFreshAd();
        EXPECT_EQ(controller().loadingAd(), nullptr) << gap;
    }
    AdNetworkFixture::drain();
    EXPECT_EQ(network.adRequests().size(), 1u);
}

TEST_F(RaVezControllerTest, FreshAdFlipsInAndTheOldViewGoesWhenTheFlipEnds) {
    showFirstAd();
    auto oldAd = controller().currentlyDisplayedAd();
    std::weak_ptr<RaVezSingleAdView> oldView = shownAdView();
    flipToFreshAd();

    auto freshAd = controller().currentlyDisplayedAd();
    ASSERT_NE(freshAd, oldAd);
    EXPECT_EQ(freshAd->text(), "A fresh ad");
    // The ad it replaced asks the publisher nothing more.
    EXPECT_EQ(oldAd->delegate().lock(), nullptr);
    EXPECT_EQ(publisher->didReceiveAdCount, 1);

    ASSERT_EQ(adView->subviews().size(), 1u);
    ASSERT_NE(shownAdView(), nullptr);
    EXPECT_EQ(shownAdView()->ad(), freshAd);
    ASSERT_NE(oldView.lock(), nullptr);
    EXPECT_EQ(oldView.lock()->tag(), 0);
    // The picture of the old ad turns away over the new one.
    EXPECT_FALSE(adView->layer()->animationKeys().empty());
    EXPECT_EQ(adView->layer()->sublayers().size(), 2u);

    time.advance(RaVezController::newAdAnimationDuration - 0.01);
    EXPECT_NE(oldView.lock(), nullptr);
    time.advance(0.02);
    EXPECT_EQ(oldView.lock(), nullptr);
    EXPECT_TRUE(adView->layer()->animationKeys().empty());
    EXPECT_EQ(adView->layer()->sublayers().size(), 1u);
    EXPECT_EQ(publisher->didReceiveAdCount, 1);
}

TEST_F(RaVezControllerTest, FreshAdAfterAFailedFirstAdFlipsInWithoutTellingThePublisher) {
    network.setAdReply(TestHttpServer::Reply{.status = 500});
    requestAd();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return publisher->didFailToReceiveAdCount > 0; }));

    flipToFreshAd();
    ASSERT_NE(controller().currentlyDisplayedAd(), nullptr);
    ASSERT_NE(shownAdView(), nullptr);
    EXPECT_EQ(shownAdView()->ad(), controller().currentlyDisplayedAd());
    EXPECT_FALSE(adView->layer()->animationKeys().empty());
    EXPECT_EQ(publisher->didReceiveAdCount, 0);
    EXPECT_EQ(publisher->didFailToReceiveAdCount, 1);
}

TEST_F(RaVezControllerTest, FailedFreshAdLeavesTheShownAdAndTellsNobody) {
    showFirstAd();
    auto shownAd = controller().currentlyDisplayedAd();
    network.setAdReply(TestHttpServer::Reply{.status = 500});
    controller().requestFreshAd();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return controller().loadingAd() == nullptr; }));
    EXPECT_EQ(controller().currentlyDisplayedAd(), shownAd);
    EXPECT_EQ(shownAdView()->ad(), shownAd);
    EXPECT_EQ(publisher->didFailToReceiveAdCount, 0);
    EXPECT_EQ(publisher->didReceiveAdCount, 1);
}

TEST_F(RaVezControllerTest, LoadingAdReplacedByANewerOneIsIgnoredWhenItLoads) {
    showFirstAd();
    // The first fresh ad's request stalls at the server.
    Dictionary staleReply = network.textAdReply();
    staleReply.set("text", Value::string("A stale ad"));
    network.setAdReply(TestHttpServer::Reply{.status = 200, .body = json(staleReply), .hold = true});
    controller().requestFreshAd();
    auto staleAd = controller().loadingAd();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return network.adRequests().size() == 2; }));

    time.clock().advance(RaVezController::freshAdInterval);
    flipToFreshAd();
    auto freshAd = controller().currentlyDisplayedAd();
    EXPECT_EQ(freshAd->text(), "A fresh ad");

    network.server().releaseHeld();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return staleAd->state() == RaVezAd::StateLoaded; }));
    AdNetworkFixture::drain();
    EXPECT_EQ(controller().currentlyDisplayedAd(), freshAd);
    EXPECT_EQ(controller().loadingAd(), nullptr);
    ASSERT_EQ(adView->subviews().size(), 1u);
    EXPECT_EQ(shownAdView()->ad(), freshAd);
}

// ---- The publisher lets go of the ad view inside its callbacks

TEST_F(RaVezControllerTest, HostMayDropTheAdViewInsideEitherCallback) {
    struct Case {
        const char* name;
        bool fails;
    };
    for (const auto& c : {Case{"didReceiveAd", false}, Case{"didFailToReceiveAd", true}}) {
        SCOPED_TRACE(c.name);
        auto host = std::make_shared<TestPublisher>();
        int calls = 0;
        auto dropView = [&](RaVezView&) {
            ++calls;
            adView.reset();
        };
        host->onDidReceiveAd = dropView;
        host->onDidFailToReceiveAd = dropView;
        network.setAdReply(c.fails
                               ? TestHttpServer::Reply{.status = 500}
                               : TestHttpServer::Reply{.status = 200, .body = json(network.textAdReply())});
        adView = RaVezView::requestAdWithDelegate(host);
        std::weak_ptr<RaVezView> view = adView;
        std::weak_ptr<RaVezController> viewController = static_cast<RaVezViewInternal&>(*adView).controller();
        ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return calls > 0; }));
        AdNetworkFixture::drain();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(view.lock(), nullptr);
        EXPECT_EQ(viewController.lock(), nullptr);
    }
}

TEST_F(RaVezControllerTest, AdsOutlivingTheirControllerReportToNoOne) {
    showFirstAd();
    network.setAdReply(TestHttpServer::Reply{.status = 200, .body = json(freshAdReply()), .hold = true});
    controller().requestFreshAd();
    auto loadingAd = controller().loadingAd();
    auto shownAd = controller().currentlyDisplayedAd();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return network.adRequests().size() == 2; }));

    adView->removeFromSuperview();
    adView.reset();
    EXPECT_EQ(shownAd->delegate().lock(), nullptr);
    EXPECT_EQ(loadingAd->delegate().lock(), nullptr);
    EXPECT_EQ(loadingAd->adDelegate().lock(), nullptr);
    network.server().releaseHeld();
    AdNetworkFixture::drain(0.5);
    EXPECT_EQ(publisher->didReceiveAdCount, 1);
}

} // namespace
