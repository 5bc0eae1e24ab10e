/*
 * Feeds the app's first ad request malformed replies and broken transports, and checks that each
 * ends the first ad exactly once while the soundboard keeps playing. BadReplyTest queues one
 * status and body per case, with ${base} replaced by adnet's URL. It expects a received ad when
 * the case loads, and otherwise a failure, a hidden banner and no further request even after time
 * passes. TransportFailureTest points the app's ad server at a TestHttpServer that stalls or cuts
 * the body short, or at a host that refuses. In every transport case the failure is logged once
 * and no ad view is ever made.
 */
#include "EndToEndSupport.h"

#include "tests/support/http/TestHttpServer.h"

namespace {

// The replies are written against adnet's own addresses: ${base} stands for its base URL.
std::string withBase(std::string text, const std::string& base) {
    const std::string marker = "${base}";
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + base.size()))
        text.replace(at, marker.size(), base);
    return text;
}

// After the first ad's outcome, a few minutes pass: a failed first ad asks for nothing more.
constexpr double kMinutesAfterwards = 5 * 60;

// loads selects the expected outcome: one kReceived and a visible banner if true, one kFailed and
// a hidden banner if false.
struct ReplyCase {
    const char* name;
    int status;
    const char* body;
    // True for the three cases whose wrongly typed optional keys are treated as absent.
    bool loads;
};

class BadReplyTest : public EndToEndTest, public ::testing::WithParamInterface<ReplyCase> {};

// Each malformed reply ends the first ad as it should, the banner stays hidden when it fails, and
// the app goes on playing sounds.
TEST_P(BadReplyTest, EndsTheFirstAdAndTheAppGoesOn) {
    const ReplyCase& c = GetParam();
    queueReply(c.status, withBase(c.body, adnet.server().baseURL()));
    ASSERT_TRUE(launchAndWaitForFirstAd());
    drain();
    EXPECT_EQ(logCount(kReceived), c.loads ? 1 : 0);
    EXPECT_EQ(logCount(kFailed), c.loads ? 0 : 1);
    // The banner is hidden exactly when the reply fails.
    EXPECT_EQ(adHost()->view()->isHidden(), !c.loads);
    EXPECT_TRUE(soundButtonPlays(4));
    if (c.loads) {
        // A loading reply must also draw an ad view on screen, so the test stops here.
        drawScreen();
        EXPECT_TRUE(shownAdView());
        return;
    }
    time.advance(kMinutesAfterwards);
    drain();
    // Still one request after 300 more: a failed first ad schedules no retry and no refresh.
    EXPECT_EQ(adRequestCount(), 1u);
    EXPECT_EQ(logCount(kFailed), 1);
    EXPECT_TRUE(adHost()->view()->isHidden());
    EXPECT_TRUE(soundButtonPlays(17));
}

// A valid text ad is {"text": ..., "6": "url", "204": <icon path>, "jsonp_url": <click URL>}.
const ReplyCase kReplies[] = {
    {"NotJSON", 200, "<html>no ads today</html>", false},
    {"TruncatedJSON", 200, R"({"text":"Half an ad","6":"url")", false},
    {"AnArray", 200, R"([{"text":"x","6":"url"}])", false},
    {"EmptyBody", 200, "", false},
    {"ActionMissing", 200,
     R"({"text":"No action","204":"/static/iphone/ads/horn-pro.png","jsonp_url":"${base}/click/horn-pro"})",
     false},
    {"ClickURLMissing", 200, R"({"text":"No click","6":"url","204":"/static/iphone/ads/horn-pro.png"})",
     false},
    {"ActionNotAString", 200,
     R"({"text":"x","6":6,"204":"/static/iphone/ads/horn-pro.png","jsonp_url":"${base}/click/horn-pro"})",
     false},
    {"ClickURLNotAString", 200,
     R"({"text":"x","6":"url","204":"/static/iphone/ads/horn-pro.png","jsonp_url":["${base}/click/horn-pro"]})",
     false},
    {"TextNotAString", 200,
     R"({"text":{"t":"x"},"6":"url","204":"/static/iphone/ads/horn-pro.png","jsonp_url":"${base}/click/horn-pro"})",
     false},
    {"ImagePathNotAString", 200, R"({"text":"x","6":"url","204":204,"jsonp_url":"${base}/click/horn-pro"})",
     false},
    {"BannerNotAString", 200, R"({"6":"url","banner":true,"jsonp_url":"${base}/click/horn-pro"})", false},
    {"ImageIsAWebPage", 200,
     R"({"text":"x","6":"url","204":"/landing/horn-pro.html","jsonp_url":"${base}/click/horn-pro"})", false},
    {"BannerIsAWebPage", 200,
     R"({"6":"url","banner":"${base}/landing/horn-pro.html","jsonp_url":"${base}/click/horn-pro"})", false},
    {"ImageMissingOnTheServer", 200,
     R"({"text":"x","6":"url","204":"/static/iphone/ads/none.png","jsonp_url":"${base}/click/horn-pro"})",
     false},
    {"ActionIconIsAWebPage", 200,
     R"({"text":"x","6":"url","18":"../../../landing/horn-pro.html#","204":"/static/iphone/ads/horn-pro.png","jsonp_url":"${base}/click/horn-pro"})",
     false},
    {"ServerError", 500,
     R"({"text":"x","6":"url","204":"/static/iphone/ads/horn-pro.png","jsonp_url":"${base}/click/horn-pro"})",
     false},
    {"NotFound", 404, "not found", false},
    // Keys of the wrong type count as absent, so these load.
    {"IconNameNotAString", 200,
     R"({"text":"Icon from the action","6":"url","18":18,"204":"/static/iphone/ads/horn-pro.png","jsonp_url":"${base}/click/horn-pro"})",
     true},
    {"PixelsNotStrings", 200,
     R"({"text":"No pixels","6":"url","cpm_url":1,"tracking_pixel":[],"204":"/static/iphone/ads/horn-pro.png","jsonp_url":"${base}/click/horn-pro"})",
     true},
    {"TitleNotAString", 200,
     R"({"text":"No title","6":"url","8":false,"204":"/static/iphone/ads/horn-pro.png","jsonp_url":"${base}/click/horn-pro"})",
     true},
};

// Each instance is named after its case, for example
// EndToEndTest/BadReplyTest.EndsTheFirstAdAndTheAppGoesOn/NotJSON.
INSTANTIATE_TEST_SUITE_P(EndToEnd, BadReplyTest, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// The ad server is a test server here (adnet stays the content host): it stalls, or it dies in the
// middle of the body, or nobody listens.
struct TransportCase {
    const char* name;
    TestHttpServer::Reply reply;
    // When true, the app is given refusedHost() instead of the test server's port, so the
    // connection is never accepted.
    bool refused;
};

class TransportFailureTest : public EndToEndTest, public ::testing::WithParamInterface<TransportCase> {
protected:
    TestHttpServer adServer;
};

TEST_P(TransportFailureTest, FailsTheFirstAdOnceAndForGood) {
    const TransportCase& c = GetParam();
    // Only the ad request path gets the case's reply; content still comes from adnet.
    adServer.setReply("/ad_source.php", c.reply);
    useArguments({}, c.refused ? refusedHost() : "127.0.0.1:" + std::to_string(adServer.port()));
    ASSERT_TRUE(launch());
    // hold is set only for Stalls; the other cases fail promptly on their own.
    if (!c.reply.hold)
        ASSERT_TRUE(waitFor([&] { return logCount(kFailed) > 0; }));
    else {
        // The request hangs until the download's time-out, on the virtual clock.
        ASSERT_TRUE(waitFor([&] { return adServer.requestCount() > 0; }));
        drain();
        // While the request hangs, no failure is logged yet and the sound buttons still answer.
        EXPECT_EQ(logCount(kFailed), 0);
        EXPECT_TRUE(soundButtonPlays(9)) << "the app answers while the request hangs";
        // 61 takes the virtual clock past the download's time-out, which then ends the hung
        // request as a failure.
        time.advance(61);
        ASSERT_TRUE(waitFor([&] { return logCount(kFailed) > 0; }));
    }
    time.advance(kMinutesAfterwards);
    drain();
    EXPECT_EQ(logCount(kFailed), 1);
    EXPECT_EQ(logCount(kReceived), 0);
    EXPECT_TRUE(adHost()->view()->isHidden());
    EXPECT_FALSE(adHost()->raVezAd());
    // At most one, because the refused case never reaches this server (zero) while the others make
    // exactly one.
    EXPECT_LE(adServer.requestCount(), 1u);
    EXPECT_TRUE(soundButtonPlays(1));
    // Lets go of the request Stalls held, so the server can finish.
    adServer.releaseHeld();
}

// The start of a valid text ad reply, deliberately left unterminated.
const std::string kValidReplyStart =
    R"({"text":"Cut short","6":"url","204":"/static/iphone/ads/horn-pro.png")";

// ClosesMidBody declares a Content-Length 100 bytes longer than the body it sends, so the
// connection ends before the declared length is reached.
INSTANTIATE_TEST_SUITE_P(EndToEnd, TransportFailureTest,
                         ::testing::Values(TransportCase{"Stalls", {.hold = true}, false},
                                           TransportCase{"ClosesMidBody",
                                                         {.headers = {{"Content-Type", "application/json"}},
                                                          .body = kValidReplyStart,
                                                          .contentLength = kValidReplyStart.size() + 100},
                                                         false},
                                           TransportCase{"RefusesTheConnection", {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
