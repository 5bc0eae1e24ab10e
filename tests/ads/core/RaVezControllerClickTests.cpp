#include "AdViewTest.h"

#include "ads/landing/RaVezBrowserController.h"
#include "ads/landing/RaVezCanvasController.h"
#include "ads/landing/RaVezITunesURLCleaner.h"
#include "platform/net/NSURLRequest.h"
#include "platform/uikit/UIActivityIndicatorView.h"
#include "platform/web/UIWebView.h"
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
        // The page the embedded browser shows once it is on screen ("" for none); no browser when
        // absent.
        std::optional<std::string> browserShows;
        bool canvasShows = false;
    };
    const std::vector<Case> cases = {
        {"url", R"({"redirect_url":")" + landing + R"("})", {}, landing},
        {"url", "{}", {}, ""},
        // A redirect URL of the wrong kind counts as none.
        {"url", R"({"redirect_url":5})", {}, ""},
        // Cannot be made into a URL: the click failed, nothing opens.
        {"url", R"({"redirect_url":"http://bad url"})", {}, std::nullopt},
        // The canvas page comes on screen; it loads its page itself.
        {"canvas", R"({"redirect_url":")" + landing + R"("})", {}, std::nullopt, true},
        // This system dials without asking; the acquisition report (refused here) comes first.
        {"call",
         R"({"redirect_url":"tel:5551234","acquisition_url":"http://127.0.0.1:1/acq"})",
         {"tel:5551234"},
         std::nullopt},
        // A contact without an organization is not offered.
        {"contact", R"({"contact":{"first_name":"Ann","phone":"555"}})", {}, std::nullopt},
        // Followed to its end (here at once), then opened on the store host.
        {"app", R"({"redirect_url":")" + landing + R"("})", {storeLanding}, std::nullopt},
        // Not a store URL, and still a store link because of the action.
        {"itunes", R"({"redirect_url":")" + landing + R"("})", {storeLanding}, std::nullopt},
        // A link on a store host goes to the store whatever the action, without being followed.
        {"url",
         R"({"redirect_url":")" + storeApp + R"("})",
         {"http://" + RaVezITunesURLCleaner::canonicalStoreHost() + "/app/horn?id=7"},
         std::nullopt},
        {"other", R"({"redirect_url":")" + landing + R"("})", {landing}, std::nullopt},
        // Actions compare case-sensitively.
        {"URL", R"({"redirect_url":")" + landing + R"("})", {landing}, std::nullopt},
        {"other", "{}", {}, std::nullopt},
        {"other", "not json", {}, std::nullopt},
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
        EXPECT_FALSE(shownAdView()->isUserInteractionEnabled());
        time.advance(clickAnimationTime);
        EXPECT_TRUE(shownAdView()->isUserInteractionEnabled());
        EXPECT_FALSE(spinnerShown());

        auto canvas =
            std::dynamic_pointer_cast<RaVezCanvasController>(RaVezModalViewController::onScreenLandingPage());
        EXPECT_EQ(canvas != nullptr, c.canvasShows);
        if (canvas) {
            canvas->relinquishScreen();
            time.advance(2);
        }
        auto browser = std::dynamic_pointer_cast<RaVezBrowserController>(
            RaVezModalViewController::onScreenLandingPage());
        EXPECT_EQ(browser != nullptr, c.browserShows.has_value());
        if (browser && c.browserShows) {
            AdNetworkFixture::runUntil([&] { return !browser->webView()->isLoading(); });
            auto request = browser->webView()->request();
            EXPECT_EQ(request && request->URL() ? request->URL()->absoluteString() : "", *c.browserShows);
            browser->relinquishScreen();
            time.advance(2);
            EXPECT_FALSE(RaVezModalViewController::onScreenLandingPage());
        }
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
