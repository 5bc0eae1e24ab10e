#include "AdViewTest.h"

#include "ads/landing/RaVezITunesURLCleaner.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "json/CJSONSerializer.h"

#include <optional>

namespace {

// Long enough for the whole click animation: pulse, spinner, restoration, and a display frame or
// two for the end of the pulse to be seen.
constexpr double clickAnimationTime = 0.5 + 0.3 + 0.3 + 0.1;

class RaVezControllerClickTest : public AdViewTest {
protected:
    void showAdWithAction(const std::string& action,
                          const std::optional<std::string>& clickURL = std::nullopt) {
        Dictionary reply = network.textAdReply();
        reply.set("6", Value::string(action));
        if (clickURL)
            reply.set("jsonp_url", Value::string(*clickURL));
        network.setAdReply(reply);
        publisher->didReceiveAdCount = 0;
        showFirstAd();
    }
    std::shared_ptr<RaVezAd> shownAd() const { return controller().currentlyDisplayedAd(); }
    // Clicks the ad on show and waits until the click has been answered.
    void clickAndWait() {
        controller().click(*shownAdView());
        ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return shownAd()->state() != RaVezAd::StateClicking; }));
    }
    bool spinnerShown() const {
        for (const auto& subview : shownAdView()->subviews()) {
            if (std::dynamic_pointer_cast<UIActivityIndicatorView>(subview))
                return true;
        }
        return false;
    }
};

TEST_F(RaVezControllerClickTest, ClickResponseIsActedOnByTheAdsAction) {
    const std::string landing = network.url(AdNetworkFixture::landingPath);
    // A store link ends on the canonical store host, with the path and query it had.
    const std::string storeLanding =
        "http://" + RaVezITunesURLCleaner::canonicalStoreHost() + AdNetworkFixture::landingPath + "?";
    const std::string storeApp = "http://" + RaVezITunesURLCleaner::storeHosts()[1] + "/app/horn?id=7";
    struct Case {
        const char* action;
        std::string response;
        std::vector<std::string> opened;
        std::vector<std::string> standIns;
    };
    const std::vector<Case> cases = {
        {"url",
         R"({"redirect_url":")" + landing + R"("})",
         {landing},
         {"embedded browser would open " + landing}},
        {"url", "{}", {}, {"embedded browser would open (no URL)"}},
        // A redirect URL of the wrong kind counts as none.
        {"url", R"({"redirect_url":5})", {}, {"embedded browser would open (no URL)"}},
        // Cannot be made into a URL: the click failed, nothing opens.
        {"url", R"({"redirect_url":"http://bad url"})", {}, {}},
        {"canvas",
         R"({"redirect_url":")" + landing + R"("})",
         {landing},
         {"canvas page would open " + landing + " titled \"Test title\""}},
        {"call",
         R"({"redirect_url":"tel:5551234","acquisition_url":"http://127.0.0.1/acq"})",
         {"tel:5551234"},
         {"click-to-call would offer tel:5551234, acquisition URL \"http://127.0.0.1/acq\""}},
        {"contact",
         R"({"contact":{"first_name":"Ann","phone":"555"}})",
         {},
         {"click-to-contacts would offer a contact with 2 fields, URL (no URL), acquisition URL (none)"}},
        // Followed to its end (here at once), then opened on the store host.
        {"app", R"({"redirect_url":")" + landing + R"("})", {storeLanding}, {}},
        // Not a store URL, and still a store link because of the action.
        {"itunes", R"({"redirect_url":")" + landing + R"("})", {storeLanding}, {}},
        // A link on a store host goes to the store whatever the action, without being followed.
        {"url",
         R"({"redirect_url":")" + storeApp + R"("})",
         {"http://" + RaVezITunesURLCleaner::canonicalStoreHost() + "/app/horn?id=7"},
         {}},
        {"other", R"({"redirect_url":")" + landing + R"("})", {landing}, {}},
        // Actions compare case-sensitively.
        {"URL", R"({"redirect_url":")" + landing + R"("})", {landing}, {}},
        {"other", "{}", {}, {}},
        {"other", "not json", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.response);
        UIApplication::resetSharedApplication();
        network.setClickReply(c.response);
        showAdWithAction(c.action);
        debugLines.clear();

        clickAndWait();
        AdNetworkFixture::runUntil([&] { return openedURLs().size() >= c.opened.size(); });
        EXPECT_EQ(openedURLs(), c.opened);
        EXPECT_EQ(standInLines(), c.standIns);
        EXPECT_FALSE(shownAdView()->isUserInteractionEnabled());
        time.advance(clickAnimationTime);
        EXPECT_TRUE(shownAdView()->isUserInteractionEnabled());
        EXPECT_FALSE(spinnerShown());
    }
}

// A store link still being followed when the ad view goes is dropped: the link is followed no
// further and the app does not leave for the store on behalf of an ad that is no longer there.
TEST_F(RaVezControllerClickTest, ControllerGoingCancelsTheStoreLinkItFollows) {
    network.setReply("/stalling", {.status = 302, .headers = {{"Location", "/next-hop"}}, .hold = true});
    network.setClickReply(R"({"redirect_url":")" + network.url("/stalling") + R"("})");
    showAdWithAction("app");
    clickAndWait();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return !network.requestsTo("/stalling").empty(); }));

    adView->removeFromSuperview();
    adView.reset();
    network.server().releaseHeld();
    AdNetworkFixture::drain(0.3);
    EXPECT_TRUE(network.requestsTo("/next-hop").empty());
    EXPECT_TRUE(openedURLs().empty());
}

TEST_F(RaVezControllerClickTest, ClickIsReportedWithTheViewsDataOrWithout) {
    showAdWithAction("other");
    controller().clickWithData(
        *shownAdView(),
        Value::dictionary({{"interactions", Value::array({Value::string("0,1,2,0.000000")})}}));
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return shownAd()->state() == RaVezAd::StateLoaded; }));
    clickAndWait();

    auto clicks = network.clickRequests();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].method, "POST");
    EXPECT_EQ(clicks[0].body, R"({"interactions":["0,1,2,0.000000"]})");
    EXPECT_EQ(clicks[1].method, "GET");
}

TEST_F(RaVezControllerClickTest, FailedClickRestoresTheViewAndOpensNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> clickURL;
        TestHttpServer::Reply reply;
    };
    const std::vector<Case> cases = {
        {"server error", std::nullopt, {.status = 500}},
        {"empty answer", std::nullopt, {.status = 200}},
        // The report fails before the click call has returned.
        {"unusable click URL", std::string("http://bad url"), {.status = 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        network.setClickReply(c.reply);
        showAdWithAction("url", c.clickURL);
        debugLines.clear();

        clickAndWait();
        time.advance(clickAnimationTime);
        EXPECT_TRUE(shownAdView()->isUserInteractionEnabled());
        EXPECT_FALSE(spinnerShown());
        EXPECT_TRUE(openedURLs().empty());
        EXPECT_TRUE(standInLines().empty());
    }
}

TEST_F(RaVezControllerClickTest, UnansweredClickKeepsTheSpinner) {
    network.setClickReply(TestHttpServer::Reply{.status = 200, .body = "{}", .hold = true});
    showAdWithAction("url");
    controller().click(*shownAdView());
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return !network.clickRequests().empty(); }));
    time.advance(clickAnimationTime);
    EXPECT_FALSE(shownAdView()->isUserInteractionEnabled());
    EXPECT_TRUE(spinnerShown());
}

} // namespace
