/*
 * Exercises a loaded RaVezAd against AdNetworkFixture's local ad network: firing its pixels,
 * sending clicks and reporting their outcomes, surviving controllers that drop it inside
 * callbacks, and reporting its colours and description. Each test builds its own fixture and loads
 * an ad through it. It then spins the run loop with runUntil until an expected request or callback
 * appears, and calls drain so that late or duplicate work lands before counts are checked. The
 * fixture's recorder counts load, fail and click callbacks and can run a hook inside them, which
 * the reentrancy tests use to release the ad's last owner mid-callback.
 */
#include "ads/core/RaVezAd.h"

#include "platform/graphics/UIColor.h"
#include "tests/ads/support/AdNetworkFixture.h"

#include <gtest/gtest.h>

namespace {

// Wraps the record strings in a dictionary under "interactions", the shape clickWithData posts.
// For example, {"0,1,2,3.000000"} becomes {"interactions":["0,1,2,3.000000"]}.
Value interactions(std::initializer_list<const char*> records) {
    Array items;
    for (const char* record : records)
        items.push_back(Value::string(record));
    return Value::dictionary({{"interactions", Value::array(std::move(items))}});
}

} // namespace

// Calling loadAccountingPixel twice must still send exactly one accounting request and one
// tracking request, with the tracking pixel fired alongside the accounting one.
TEST(RaVezAdPixels, FireOnceEvenWhenAskedTwice) {
    AdNetworkFixture network;
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    EXPECT_FALSE(ad->accountingPixelLoaded());
    ad->loadAccountingPixel();
    ad->loadAccountingPixel();
    EXPECT_TRUE(ad->accountingPixelLoaded());
    // Waits until the two pixel counts together reach 2, which is the point where both first
    // requests have arrived.
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] {
        return network.requestsTo(AdNetworkFixture::accountingPixelPath).size() +
                   network.requestsTo(AdNetworkFixture::trackingPixelPath).size() >=
               2;
    }));
    // Drains after the wait, so a second request from the repeated call would be counted before
    // the exact-one checks below.
    AdNetworkFixture::drain();
    EXPECT_EQ(network.requestsTo(AdNetworkFixture::accountingPixelPath).size(), 1u);
    EXPECT_EQ(network.requestsTo(AdNetworkFixture::trackingPixelPath).size(), 1u);
    EXPECT_EQ(network.requestsTo(AdNetworkFixture::accountingPixelPath)[0].method, "GET");
    // Pixels are not among the downloads the ad waits for, and report nothing.
    EXPECT_EQ(ad->activeDownloadCount(), 0u);
    EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
    // Firing pixels adds no second load callback and no failure.
    EXPECT_EQ(network.recorder()->loadCount, 1);
    EXPECT_EQ(network.recorder()->failCount, 0);
}

// An empty cpm_url skips the accounting request yet still marks the pixel loaded. Waiting for the
// tracking request gives a point by which an accounting request would also have been sent.
TEST(RaVezAdPixels, AnEmptyAccountingPixelIsNotFiredButCountsAsLoaded) {
    AdNetworkFixture network;
    Dictionary reply = network.textAdReply();
    reply.set("cpm_url", Value::string(""));
    network.setAdReply(reply);
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    ad->loadAccountingPixel();
    EXPECT_TRUE(ad->accountingPixelLoaded());
    ASSERT_TRUE(AdNetworkFixture::runUntil(
        [&] { return !network.requestsTo(AdNetworkFixture::trackingPixelPath).empty(); }));
    AdNetworkFixture::drain();
    EXPECT_TRUE(network.requestsTo(AdNetworkFixture::accountingPixelPath).empty());
}

// The server holds the accounting reply (a 500) and answers the tracking pixel with 404.
TEST(RaVezAdPixels, APixelInFlightKeepsTheAdAliveAndFailuresAreIgnored) {
    AdNetworkFixture network;
    network.setReply(AdNetworkFixture::accountingPixelPath, {.status = 500, .hold = true});
    network.setReply(AdNetworkFixture::trackingPixelPath, {.status = 404});
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    std::weak_ptr<RaVezAd> weakAd = ad;
    ad->loadAccountingPixel();
    // After the test drops its only shared_ptr, the pending pixel download is what keeps the ad
    // alive.
    ad.reset();
    ASSERT_TRUE(AdNetworkFixture::runUntil(
        [&] { return !network.requestsTo(AdNetworkFixture::accountingPixelPath).empty(); }));
    EXPECT_FALSE(weakAd.expired());
    network.server().releaseHeld();
    // Releasing the held reply lets the ad expire, and neither HTTP error reaches the fail
    // callback.
    EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return weakAd.expired(); }));
    EXPECT_EQ(network.recorder()->failCount, 0);
}

TEST(RaVezAdClick, PostsTheClickDataAsJSONAndReportsTheResponse) {
    AdNetworkFixture network;
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    // While the POST is in flight, the ad is in StateClicking but still readyForDisplay. It
    // returns to StateLoaded once the response has been parsed and handed to the recorder.
    ad->clickWithData(interactions({"0,10,20,1.500000", "1,11,21,1.600000"}));
    EXPECT_EQ(ad->state(), RaVezAd::StateClicking);
    EXPECT_TRUE(ad->readyForDisplay());
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return !network.recorder()->clickResponses.empty(); }));
    EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
    const auto clicks = network.clickRequests();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    // The body is compact JSON with the records in their given order.
    EXPECT_EQ(clicks[0].body, R"({"interactions":["0,10,20,1.500000","1,11,21,1.600000"]})");
    // The recorded response is the fixture's click response parsed back into a dictionary.
    EXPECT_EQ(network.recorder()->clickResponses[0], Value::dictionary(network.clickResponse()));
    EXPECT_EQ(ad->activeDownloadCount(), 0u);
}

// Both click() and clickWithData with an empty Value send a GET with no body.
TEST(RaVezAdClick, WithoutDataAGet) {
    AdNetworkFixture network;
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    for (auto click : {std::function<void()>([&] { ad->click(); }),
                       std::function<void()>([&] { ad->clickWithData(Value()); })}) {
        // Each click is awaited against the response count taken before it, so the second click
        // starts only after the first has been answered.
        const std::size_t answered = network.recorder()->clickResponses.size();
        click();
        ASSERT_TRUE(
            AdNetworkFixture::runUntil([&] { return network.recorder()->clickResponses.size() > answered; }));
    }
    const auto clicks = network.clickRequests();
    ASSERT_EQ(clicks.size(), 2u);
    for (const auto& request : clicks) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.body, "");
    }
}

// A successful reply whose body is not a JSON object still counts as a success, with an empty
// Value as the response. An empty body, an HTTP error, or a body shorter than its Content-Length
// counts as a failure. In every case the ad goes back to StateLoaded.
TEST(RaVezAdClick, ResponseOutcomes) {
    struct Case {
        const char* name;
        TestHttpServer::Reply reply;
        bool succeeds;
        Value response;
    };
    const Case cases[] = {
        {"a JSON object",
         {.body = R"({"redirect_url":"http://x/y","contact":{"n":"A"}})"},
         true,
         Value::dictionary({{"redirect_url", Value::string("http://x/y")},
                            {"contact", Value::dictionary({{"n", Value::string("A")}})}})},
        {"not JSON: an answer with no dictionary", {.body = "thanks"}, true, Value()},
        {"a JSON array: an answer with no dictionary", {.body = "[1]"}, true, Value()},
        {"an empty body fails", {.body = ""}, false, Value()},
        {"HTTP 500 fails", {.status = 500, .body = "{}"}, false, Value()},
        {"a connection closed mid-body fails", {.body = "{", .contentLength = 100}, false, Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdNetworkFixture network;
        network.setClickReply(c.reply);
        auto ad = network.loadAd();
        ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
        ad->clickWithData(interactions({"0,1,2,3.000000"}));
        auto& recorder = *network.recorder();
        ASSERT_TRUE(AdNetworkFixture::runUntil(
            [&] { return recorder.clickFailCount + recorder.clickResponses.size() > 0; }));
        // Drains after the first outcome, so a second callback for the same click would show up in
        // the counts below.
        AdNetworkFixture::drain(0.1);
        EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
        if (c.succeeds) {
            ASSERT_EQ(recorder.clickResponses.size(), 1u);
            EXPECT_EQ(recorder.clickResponses[0], c.response);
            EXPECT_EQ(recorder.clickFailCount, 0);
        } else {
            EXPECT_TRUE(recorder.clickResponses.empty());
            EXPECT_EQ(recorder.clickFailCount, 1);
        }
    }
}

// A dictionary holding a date cannot become a JSON body, and a bare string is no dictionary. Both
// clicks therefore fail before returning, with no request reaching the server even after drain.
TEST(RaVezAdClick, DataThatIsNoJSONObjectFailsTheClickWithoutARequest) {
    AdNetworkFixture network;
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    ad->clickWithData(Value::dictionary({{"when", Value::date(0)}}));
    ad->clickWithData(Value::string("interactions"));
    EXPECT_EQ(network.recorder()->clickFailCount, 2);
    EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
    AdNetworkFixture::drain();
    EXPECT_TRUE(network.clickRequests().empty());
}

// A jsonp_url that does not parse as a URL makes click() report failure before it returns.
TEST(RaVezAdClick, AnUnusableClickURLFailsBeforeItsStartReturns) {
    AdNetworkFixture network;
    Dictionary reply = network.textAdReply();
    reply.set("jsonp_url", Value::string("not a url at all"));
    network.setAdReply(reply);
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    // The controller lets go of the ad when it hears of the failure.
    std::weak_ptr<RaVezAd> weakAd = ad;
    // The fail hook drops the test's shared_ptr from inside the callback.
    network.recorder()->onClickFail = [&](const auto&) { ad.reset(); };
    // The click goes through a temporary locked pointer, which keeps the ad alive until click()
    // returns. After that nothing owns it, so the weak pointer must expire.
    weakAd.lock()->click();
    EXPECT_EQ(network.recorder()->clickFailCount, 1);
    EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return weakAd.expired(); }));
}

// In each case the ad's only owner, holder, is released from inside onFail or onLoad. The ad must
// survive the rest of that callback path, expire afterwards and report exactly once.
TEST(RaVezAdReentrancy, AControllerThatDropsTheAdInsideItsCallbacks) {
    struct Case {
        const char* name;
        std::function<void(AdNetworkFixture&)> prepare;
        bool loads;
    };
    const Case cases[] = {
        {"failure reported before the request's start returns",
         [](AdNetworkFixture& n) { n.publisher()->answers.adserverEndpoint = std::optional<std::string>(); },
         false},
        {"failure of a browser icon that is not an image",
         [](AdNetworkFixture& n) {
             // Three bytes served as a browser icon fail to decode as an image.
             n.setImage("/static/iphone/browser/back.png", Bytes{1, 2, 3});
         },
         false},
        {"failure of the request",
         [](AdNetworkFixture& n) { n.setAdReply(TestHttpServer::Reply{.status = 500}); }, false},
        {"failure of an unusable image URL",
         [](AdNetworkFixture& n) {
             Dictionary reply = n.bannerAdReply();
             // A space in the host makes the banner URL unusable.
             reply.set("banner", Value::string("http://bad host/"));
             n.setAdReply(reply);
         },
         false},
        {"load", [](AdNetworkFixture&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdNetworkFixture network;
        c.prepare(network);
        auto holder = RaVezAd::create(0);
        std::weak_ptr<RaVezAd> weakAd = holder;
        holder->setDelegate(network.publisher());
        holder->setAdDelegate(network.recorder());
        // drop captures holder by reference, so whichever callback fires releases the last
        // shared_ptr while the ad is still running its own code.
        auto drop = [&](const auto&) { holder.reset(); };
        network.recorder()->onFail = drop;
        network.recorder()->onLoad = drop;
        holder->request();
        EXPECT_TRUE(AdNetworkFixture::runUntil([&] { return weakAd.expired(); }));
        // Drains so that a second report after the ad is gone would change the counts.
        AdNetworkFixture::drain(0.1);
        EXPECT_EQ(network.recorder()->loadCount, c.loads ? 1 : 0);
        EXPECT_EQ(network.recorder()->failCount, c.loads ? 0 : 1);
    }
}

// An ad whose ad delegate was dropped right after request() still loads and completes a click with
// no one to call.
TEST(RaVezAdReentrancy, AnAdWhoseControllerIsGoneReportsToNoOne) {
    AdNetworkFixture network;
    auto controller = std::make_shared<RecordingAdDelegate>();
    auto ad = RaVezAd::create(0);
    ad->setDelegate(network.publisher());
    ad->setAdDelegate(controller);
    ad->request();
    controller.reset();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return ad->state() == RaVezAd::StateLoaded; }));
    ad->click();
    ASSERT_TRUE(AdNetworkFixture::runUntil([&] { return ad->state() == RaVezAd::StateLoaded; }));

    // Nor does one whose publisher is gone: it still asks for an ad, without a publisher id.
    auto publisher = std::make_shared<TestPublisher>();
    auto orphan = RaVezAd::create(0);
    orphan->setDelegate(publisher);
    publisher.reset();
    // With the publisher gone, buildParams has no "s" entry and spinnerStyle falls back to 1.
    EXPECT_FALSE(orphan->buildParams()["s"]);
    EXPECT_EQ(orphan->spinnerStyle(), 1);
}

// Without publisher answers, the ad uses background RGB (0.443, 0.514, 0.631), white text and
// spinner style 1. The publisher's answers are read on every call, so changing them later changes
// the result, and useGraySpinner switches the style to 2 and back.
TEST(RaVezAdLooks, ColoursAndSpinnerFromThePublisherOrTheDefaults) {
    auto publisher = std::make_shared<TestPublisher>();
    auto ad = RaVezAd::create(0);
    ad->setDelegate(publisher);
    EXPECT_TRUE(ad->backgroundColor()->isEqual(*UIColor::colorWithRed(0.443, 0.514, 0.631, 1.0)));
    EXPECT_TRUE(ad->textColor()->isEqual(*UIColor::whiteColor()));
    EXPECT_EQ(ad->spinnerStyle(), 1);
    publisher->answers.adBackgroundColor = UIColor::blackColor();
    publisher->answers.primaryTextColor = UIColor::redColor();
    publisher->answers.useGraySpinner = true;
    EXPECT_TRUE(ad->backgroundColor()->isEqual(*UIColor::blackColor()));
    EXPECT_TRUE(ad->textColor()->isEqual(*UIColor::redColor()));
    EXPECT_EQ(ad->spinnerStyle(), 2);
    publisher->answers.useGraySpinner = false;
    EXPECT_EQ(ad->spinnerStyle(), 1);
}

TEST(RaVezAdLooks, Description) {
    auto ad = RaVezAd::create(0);
    char address[32];
    // Formats the ad's own pointer with %p, so the expected text matches the address the
    // description prints on this platform.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(ad.get()));
    EXPECT_EQ(ad->description(),
              std::string("<RaVezAd ") + address + ": '(null)', '(null)', (null), (null), {()}>");

    AdNetworkFixture network;
    auto loaded = network.loadAd();
    ASSERT_EQ(loaded->state(), RaVezAd::StateLoaded);
    const std::string text = loaded->description();
    // After loading, the description shows the text, the action and a UIImage in place of the
    // (null) fields.
    EXPECT_NE(text.find(": 'Clatterbox test ad', 'url', <UIImage 0x"), std::string::npos) << text;
    EXPECT_NE(text.find(">, {()}>"), std::string::npos) << text;
}
