#pragma once

#include "RecordingAdDelegate.h"
#include "TestPublisher.h"
#include "platform/foundation/Value.h"
#include "tests/ads/core/ServiceSandbox.h"
#include "tests/support/http/TestHttpServer.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class RaVezAd;
class RaVezAdDelegate;
class RaVezDelegate;

// A fake ad network on 127.0.0.1 for the ad client's tests, with a fresh sandbox for the
// process-wide services. On construction it:
//
// - starts a TestHttpServer and points the user defaults RaVezAdServerHost and RaVezContentHost at
//   it (in a ServiceSandbox: fresh documents directory, so the image cache starts empty);
// - installs a UIDevice with a fixed unique identifier (deviceIdentifier), put back afterwards;
// - serves the four browser icons, a strings file that translates nothing for each of
//   stringsLanguages(), a text-ad reply
//   (textAdReply()) to "/ad_source.php", the main images, an action icon for every action the
//   inventory uses, a click endpoint answering clickResponse() and the two pixel endpoints.
//
// Everything the server serves is settable per test; every request is recorded (server()).
// Waiting is done on the main run loop with a real-time bound, never by sleeping.
//
//     AdNetworkFixture network;
//     network.setAdReply(R"({"6":"url","jsonp_url":"...","banner":"..."})");
//     auto ad = network.loadAd(network.publisher());
//     EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
//     EXPECT_EQ(network.adRequests().size(), 1u);
class AdNetworkFixture {
public:
    static constexpr const char* deviceIdentifier = "0f5c2f3b9d4e6a718293a4b5c6d7e8f901234567";

    // Paths on the fixture's server.
    static constexpr const char* iconImagePath = "/images/icon.png";     // a text ad's "204"
    static constexpr const char* bannerImagePath = "/images/banner.png"; // a banner's "banner"
    static constexpr const char* clickPath = "/click";
    static constexpr const char* accountingPixelPath = "/pixel/accounting";
    static constexpr const char* trackingPixelPath = "/pixel/tracking";
    static constexpr const char* landingPath = "/landing";

    // Action icons served under /static/iphone/img/<name>.png ("search" is not among them).
    static const std::vector<std::string>& actionIconNames();
    static const std::vector<std::string>& browserIconNames(); // back, back_disable, forward, forward_disable
    // Languages with a strings file: en, de, fr, es, ja.
    static const std::vector<std::string>& stringsLanguages();

    // `extraArguments` are added to the command line of the sandbox's user defaults
    // ("-SimulatedLocation", "1,2" for a location service, for instance).
    explicit AdNetworkFixture(std::vector<std::string> extraArguments = {});
    ~AdNetworkFixture();
    AdNetworkFixture(const AdNetworkFixture&) = delete;
    AdNetworkFixture& operator=(const AdNetworkFixture&) = delete;

    TestHttpServer& server() { return *server_; }
    const TestHttpServer& server() const { return *server_; }
    ServiceSandbox& sandbox() { return *sandbox_; }
    // "http://127.0.0.1:<port>" + path.
    std::string url(std::string_view path) const;
    // "127.0.0.1:<port>", the value of both host settings.
    std::string host() const;

    // --- What the server answers ---

    // Any path. Replies set through the fixture carry "Connection: close" (unless they name a
    // Connection themselves): the server drops idle connections at once, and a client that reused
    // one just then would see a spurious failure. Prefer this to server().setReply.
    void setReply(const std::string& path, TestHttpServer::Reply reply);

    // A text ad (medium 0): "text" "Clatterbox test ad", "6" and "18" "url", "8" "Test title",
    // "204" iconImagePath, "jsonp_url" the click endpoint, "cpm_url" and "tracking_pixel" the pixel
    // endpoints. Change it and hand it to setAdReply.
    Dictionary textAdReply() const;
    // The same with "banner" = the full URL of bannerImagePath and no "204" (medium 1).
    Dictionary bannerAdReply() const;
    // Ad requests answer 200 with this JSON text (Content-Type application/json) ...
    void setAdReply(std::string json);
    // ... or with this dictionary as JSON ...
    void setAdReply(const Dictionary& reply);
    // ... or with this reply (status, stalls, closed connections...).
    void setAdReply(TestHttpServer::Reply reply);

    // The strings file of every language of stringsLanguages() ...
    void setStringsFile(std::string text);
    // ... or the reply for one language (any language, also one not in the list).
    void setStringsFile(const std::string& language, TestHttpServer::Reply reply);

    // Serves `bytes` (Content-Type image/png) at the path; any path, so also a changed "204".
    void setImage(const std::string& path, Bytes bytes);
    // A real PNG of one colour, made with the platform's drawing.
    static Bytes pngImage(double width, double height, double red = 0.2, double green = 0.4,
                          double blue = 0.8);

    // The click endpoint's answer: {"redirect_url": url(landingPath)} until set.
    Dictionary clickResponse() const;
    void setClickReply(std::string json);
    void setClickReply(TestHttpServer::Reply reply);

    // Stores the four browser icons (or one image) in the shared image cache, so no ad fetches them.
    void cacheBrowserIcons();
    void cacheImage(const std::string& name);

    // --- What the server received ---

    std::vector<TestHttpServer::Request> requestsTo(std::string_view path) const;
    std::vector<TestHttpServer::Request> adRequests() const { return requestsTo("/ad_source.php"); }
    std::vector<TestHttpServer::Request> clickRequests() const { return requestsTo(clickPath); }
    // A request's query as decoded name and value pairs, in the order they were sent.
    static std::vector<std::pair<std::string, std::string>> queryOf(const TestHttpServer::Request& request);

    // --- Ads ---

    // The fixture's own publisher and stand-in controller, used when a test gives none.
    const std::shared_ptr<TestPublisher>& publisher() const { return publisher_; }
    const std::shared_ptr<RecordingAdDelegate>& recorder() const { return recorder_; }

    // Creates a banner ad with the publisher (the fixture's own when null) and the ad delegate (the
    // recorder when null), requests it and runs the main loop until it has loaded or failed, at
    // most `timeoutSeconds` of real time. The ad comes back in whatever state it reached; the
    // caller owns it (the ad's delegates are weak: keep them alive as long as the ad reports).
    std::shared_ptr<RaVezAd> loadAd(std::shared_ptr<RaVezDelegate> publisher = nullptr,
                                    std::shared_ptr<RaVezAdDelegate> adDelegate = nullptr,
                                    double timeoutSeconds = 10.0);

    // Runs the main loop until the predicate holds; false after `timeoutSeconds` of real time.
    static bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds = 10.0);
    // Runs the main loop a little, so that a callback that should not come would have come.
    static void drain(double seconds = 0.2);

private:
    std::unique_ptr<TestHttpServer> server_;
    std::unique_ptr<ServiceSandbox> sandbox_;
    std::shared_ptr<TestPublisher> publisher_;
    std::shared_ptr<RecordingAdDelegate> recorder_;
};
