/*
 * Checks how RaVezAd turns an ad server reply into a loaded or failed ad. The tests cover which
 * reply keys choose the medium, main image and action icon, how image paths and icon names reach
 * the content host, how markup builds a flex ad, and that every malformed reply or failed download
 * fails the ad exactly once. Each case builds a fresh AdNetworkFixture, edits its text or banner
 * reply dictionary, serves it and loads the ad. It then compares the ad's fields, the paths the
 * fixture's server saw and the recorder's counts.
 */
#include "ads/core/RaVezAd.h"

#include "ads/core/RaVezImageCache.h"
#include "platform/foundation/Debug.h"
#include "tests/ads/support/AdNetworkFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/http/RefusedPort.h"
#include "json/CJSONDeserializer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Collects the debug channel's lines while it lives.
class DebugLines {
public:
    DebugLines() : wasEnabled_(Debug::enabled()) {
        Debug::setEnabled(true);
        previous_ = Debug::setSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~DebugLines() {
        Debug::setSink(std::move(previous_));
        Debug::setEnabled(wasEnabled_);
    }
    bool contains(std::string_view text) const {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;

private:
    bool wasEnabled_;
    Debug::Sink previous_;
};

// Counts requests whose path starts with /static/iphone/img/, where action icons are fetched.
// rfind at position 0 checks only for that prefix.
std::size_t actionIconRequests(const AdNetworkFixture& network) {
    std::size_t count = 0;
    for (const auto& request : network.server().requests()) {
        if (request.path.rfind("/static/iphone/img/", 0) == 0)
            ++count;
    }
    return count;
}

} // namespace

// Each case edits the default text ad reply. A case that loads must end with the given medium,
// exactly one fetch of its main image, the named action image and the given number of icon
// fetches.
TEST(RaVezAdReply, InterpretsClassicReplies) {
    struct Case {
        const char* name;
        std::function<void(AdNetworkFixture&, Dictionary&)> prepare;
        bool loads;
        // The defaults describe the plain text ad, so most cases only state whether they load.
        std::int32_t medium = RaVezAd::MediumText;
        // The image the ad fetched as its main image.
        const char* imagePath = AdNetworkFixture::iconImagePath;
        std::optional<std::string> actionImageName = "url";
        // Action icon requests made, and whether the ad ends with an action image.
        std::size_t iconRequests = 1;
        bool hasActionImage = true;
    };
    const Case cases[] = {
        {"a text ad", [](auto&, auto&) {}, true},
        {"banner and search flag: a search ad with the banner's image",
         [](AdNetworkFixture& n, Dictionary& r) {
             // A banner reply with "20" set becomes a search ad that still fetches the banner
             // image.
             r = n.bannerAdReply();
             r.set("20", Value::string("1"));
         },
         true, RaVezAd::MediumSearch, AdNetworkFixture::bannerImagePath},
        {"a banner", [](AdNetworkFixture& n, Dictionary& r) { r = n.bannerAdReply(); }, true,
         RaVezAd::MediumBanner, AdNetworkFixture::bannerImagePath},
        {"204 is a path on the content host",
         [](AdNetworkFixture& n, Dictionary& r) {
             n.setImage("/x/y.gif", AdNetworkFixture::pngImage(10, 10));
             r.set("204", Value::string("/x/y.gif"));
         },
         true, RaVezAd::MediumText, "/x/y.gif"},
        {"without 18 the action names the icon",
         [](auto&, Dictionary& r) {
             // Without "18", the action in "6" names the icon to fetch.
             r.remove("18");
             r.set("6", Value::string("canvas"));
         },
         true, RaVezAd::MediumText, AdNetworkFixture::iconImagePath, "canvas"},
        {"a search action with no cached icon fetches none",
         [](auto&, Dictionary& r) {
             // A search action with no cached search icon fetches nothing and leaves actionImage
             // empty, yet the ad still loads.
             r.remove("18");
             r.set("6", Value::string("search"));
         },
         true, RaVezAd::MediumText, AdNetworkFixture::iconImagePath, "search", 0, false},
        {"a cached search icon is used",
         [](AdNetworkFixture& n, Dictionary& r) {
             // cacheImage puts the icon in the shared cache, so the ad takes it from there without
             // a request.
             n.cacheImage("search");
             r.set("18", Value::string("search"));
         },
         true, RaVezAd::MediumText, AdNetworkFixture::iconImagePath, "search", 0, true},
        {"a cached action icon is not fetched again", [](AdNetworkFixture& n, auto&) { n.cacheImage("url"); },
         true, RaVezAd::MediumText, AdNetworkFixture::iconImagePath, "url", 0, true},
        {"markup that is an array is a classic ad",
         [](auto&, Dictionary& r) { r.set("markup", Value::array({Value::string("x")})); }, true},
        {"no text: a text ad fails", [](auto&, Dictionary& r) { r.remove("text"); }, false},
        {"no text: a banner loads",
         [](AdNetworkFixture& n, Dictionary& r) {
             r = n.bannerAdReply();
             r.remove("text");
         },
         true, RaVezAd::MediumBanner, AdNetworkFixture::bannerImagePath},
        {"no image at all fails", [](auto&, Dictionary& r) { r.remove("204"); }, false},
        {"no 6 fails", [](auto&, Dictionary& r) { r.remove("6"); }, false},
        {"no jsonp_url fails", [](auto&, Dictionary& r) { r.remove("jsonp_url"); }, false},
        // Values of the wrong kind count as absent.
        {"6 a number fails", [](auto&, Dictionary& r) { r.set("6", Value::integer(6)); }, false},
        {"jsonp_url an object fails", [](auto&, Dictionary& r) { r.set("jsonp_url", Value::dictionary({})); },
         false},
        {"text a number fails for a text ad", [](auto&, Dictionary& r) { r.set("text", Value::integer(1)); },
         false},
        {"204 a number leaves no image", [](auto&, Dictionary& r) { r.set("204", Value::integer(204)); },
         false},
        {"banner a number falls back to 204",
         [](auto&, Dictionary& r) { r.set("banner", Value::boolean(true)); }, true},
        {"18 null falls back to the action",
         [](auto&, Dictionary& r) {
             // A null "18" counts as absent, so the icon is named by the "call" action instead.
             r.set("18", Value::null());
             r.set("6", Value::string("call"));
         },
         true, RaVezAd::MediumText, AdNetworkFixture::iconImagePath, "call"},
        {"a null search flag is no flag", [](auto&, Dictionary& r) { r.set("20", Value::null()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdNetworkFixture network;
        // Caching the browser icons first keeps their downloads out of these cases. When they are
        // fetched, a bad one fails the ad, as the malformed-reply test shows.
        network.cacheBrowserIcons();
        Dictionary reply = network.textAdReply();
        c.prepare(network, reply);
        network.setAdReply(reply);
        auto ad = network.loadAd();
        if (!c.loads) {
            EXPECT_EQ(ad->state(), RaVezAd::StateFailed);
            EXPECT_EQ(network.recorder()->failCount, 1);
            EXPECT_EQ(network.recorder()->loadCount, 0);
            continue;
        }
        ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
        EXPECT_EQ(network.recorder()->loadCount, 1);
        EXPECT_EQ(ad->medium(), c.medium);
        EXPECT_TRUE(ad->userImage());
        EXPECT_EQ(network.requestsTo(c.imagePath).size(), 1u);
        EXPECT_EQ(ad->actionImageName(), c.actionImageName);
        EXPECT_EQ(actionIconRequests(network), c.iconRequests);
        EXPECT_EQ(static_cast<bool>(ad->actionImage()), c.hasActionImage);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
        // A fetched action icon must also be stored in the shared image cache under its name.
        if (c.iconRequests == 1) {
            EXPECT_TRUE(RaVezImageCache::sharedCache()->imageIsInCache(*c.actionImageName));
        }
    }
}

// A reply's image path ("204") and icon name ("18") reach the content host as the reply wrote them,
// dot segments included; a path never names another host, so text that would read as user info,
// a port or a host in a URL stays part of the path on the content host.
TEST(RaVezAdReply, ImagePathsAndIconNamesReachTheContentHostAsWritten) {
    struct Case {
        const char* name;
        const char* imagePath; // "204"
        const char* iconName;  // "18"
        // The paths the content host receives for the main image and for the action icon.
        const char* requestedImagePath;
        const char* requestedIconPath;
    };
    // The icon name is placed between /static/iphone/img/ and .png without resolving dot segments,
    // so "../../x" is requested as /static/iphone/img/../../x.png.
    const Case cases[] = {
        {"dot segments", "/img/./a/../main.png", "../../x", "/img/./a/../main.png",
         "/static/iphone/img/../../x.png"},
        {"user info", "@evil.example/x.png", "url", "/@evil.example/x.png", "/static/iphone/img/url.png"},
        {"a port and user info", ":80@evil.example/x.png", "url", "/:80@evil.example/x.png",
         "/static/iphone/img/url.png"},
        {"an authority", "//evil.example/x.png", "url", "//evil.example/x.png", "/static/iphone/img/url.png"},
        {"a backslash", "\\evil.example", "url", "/%5Cevil.example", "/static/iphone/img/url.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdNetworkFixture network;
        network.cacheBrowserIcons();
        // Only the expected paths are served with PNGs, so the ad loads only if both of its
        // requests hit exactly these paths.
        network.setImage(c.requestedImagePath, AdNetworkFixture::pngImage(10, 10));
        network.setImage(c.requestedIconPath, AdNetworkFixture::pngImage(8, 8));
        Dictionary reply = network.textAdReply();
        reply.set("204", Value::string(c.imagePath));
        reply.set("18", Value::string(c.iconName));
        network.setAdReply(reply);
        auto ad = network.loadAd();
        EXPECT_EQ(ad->state(), RaVezAd::StateLoaded);
        EXPECT_EQ(network.requestsTo(c.requestedImagePath).size(), 1u);
        EXPECT_EQ(network.requestsTo(c.requestedIconPath).size(), 1u);
        EXPECT_TRUE(ad->userImage());
        EXPECT_TRUE(ad->actionImage());
    }
}

// Texts and URLs are copied from the reply, with "21" and "22" supplying the search placeholder
// and help URL. An empty cpm_url leaves accountingPixelUrl as nullopt, while the tracking pixel
// keeps the fixture's URL.
TEST(RaVezAdReply, ReadsTheTextsAndPixels) {
    AdNetworkFixture network;
    Dictionary reply = network.textAdReply();
    reply.set("suggestion_url", Value::string("http://s.example/suggest?x=1"));
    reply.set("21", Value::string("Search the web"));
    reply.set("22", Value::string("http://s.example/help"));
    reply.set("cpm_url", Value::string(""));
    network.setAdReply(reply);
    auto ad = network.loadAd();
    ASSERT_EQ(ad->state(), RaVezAd::StateLoaded);
    EXPECT_EQ(ad->text(), "Clatterbox test ad");
    EXPECT_EQ(ad->action(), "url");
    EXPECT_EQ(ad->userString(), "Test title");
    EXPECT_EQ(ad->jsonpUrl(), network.url(AdNetworkFixture::clickPath));
    EXPECT_EQ(ad->suggestionUrl(), "http://s.example/suggest?x=1");
    EXPECT_EQ(ad->searchPlaceholder(), "Search the web");
    EXPECT_EQ(ad->searchHelpURL(), "http://s.example/help");
    EXPECT_EQ(ad->accountingPixelUrl(), std::nullopt);
    EXPECT_EQ(ad->trackingPixelUrl(), network.url(AdNetworkFixture::trackingPixelPath));
    EXPECT_TRUE(ad->readyForDisplay());
}

// A markup dictionary builds a flex ad instead of a classic one, so the classic main image is
// never fetched. Markup with no assets loads. An asset the test cannot download fails the ad, but
// in both cases flexAd stays set and exactly one callback is made.
TEST(RaVezAdReply, MarkupMakesAFlexAd) {
    struct Case {
        const char* name;
        const char* markup;
        RaVezAd::State state;
    };
    const Case cases[] = {
        {"built from markup with nothing to download", R"({"v":[{"t":"P","ut":"panel"}]})",
         RaVezAd::StateLoaded},
        {"an asset that cannot be downloaded", R"({"$":{"a":{"u":"http://127.0.0.1:1/a.png"}},"v":[]})",
         RaVezAd::StateFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdNetworkFixture network;
        Dictionary reply = network.textAdReply();
        // The markup is parsed from its raw text with the JSON deserializer, so the reply holds it
        // as a dictionary.
        reply.set("markup", CJSONDeserializer::deserializer()->deserialize(Value::data(bytesOf(c.markup))));
        network.setAdReply(reply);
        auto ad = network.loadAd();
        EXPECT_EQ(ad->state(), c.state);
        ASSERT_TRUE(ad->flexAd()) << "the flex ad is kept even when it reported during its making";
        EXPECT_EQ(network.recorder()->loadCount + network.recorder()->failCount, 1);
        EXPECT_TRUE(network.requestsTo(AdNetworkFixture::iconImagePath).empty()) << "no classic images";
    }
}

// Covers bad bodies, HTTP errors, an unreachable server and each image that can fail. After drain,
// every case must show one fail, no load, no download still running and an ad that is not ready.
TEST(RaVezAdReply, EveryMalformedReplyFailsTheAdOnce) {
    struct Case {
        const char* name;
        std::function<void(AdNetworkFixture&)> prepare;
    };
    // Text served in place of image data, which fails to decode.
    const std::string notAnImage = "GIF89a but not really";
    const Case cases[] = {
        {"not JSON", [](AdNetworkFixture& n) { n.setAdReply(std::string("<html>busy</html>")); }},
        {"an empty body", [](AdNetworkFixture& n) { n.setAdReply(std::string()); }},
        {"a JSON array", [](AdNetworkFixture& n) { n.setAdReply(std::string("[1,2]")); }},
        {"white space before the object",
         [](AdNetworkFixture& n) { n.setAdReply(std::string(" {\"6\":\"url\"}")); }},
        {"truncated JSON", [](AdNetworkFixture& n) { n.setAdReply(std::string("{\"6\":\"url\",\"jsonp")); }},
        {"HTTP 500",
         [](AdNetworkFixture& n) { n.setAdReply(TestHttpServer::Reply{.status = 500, .body = "{}"}); }},
        {"HTTP 404", [](AdNetworkFixture& n) { n.setAdReply(TestHttpServer::Reply{.status = 404}); }},
        {"a connection closed mid-body",
         [](AdNetworkFixture& n) {
             n.setAdReply(TestHttpServer::Reply{.body = "{\"6\":", .contentLength = 4000});
         }},
        {"an ad server that refuses connections",
         [](AdNetworkFixture& n) {
             // Being static, the RefusedPort outlives the lambda, so its port still refuses when
             // the ad sends its request.
             static RefusedPort refused;
             n.publisher()->answers.adserverEndpoint =
                 std::optional<std::string>(refused.url("/ad_source.php"));
         }},
        {"a main image that does not decode",
         [&](AdNetworkFixture& n) {
             n.setImage(AdNetworkFixture::iconImagePath, Bytes(notAnImage.begin(), notAnImage.end()));
         }},
        {"a main image that is missing",
         [](AdNetworkFixture& n) { n.setReply(AdNetworkFixture::iconImagePath, {.status = 404}); }},
        {"a main image URL that is no URL",
         [](AdNetworkFixture& n) {
             Dictionary reply = n.bannerAdReply();
             reply.set("banner", Value::string("http://bad host/x.png"));
             n.setAdReply(reply);
         }},
        {"an action icon that does not decode",
         [&](AdNetworkFixture& n) {
             n.setImage("/static/iphone/img/url.png", Bytes(notAnImage.begin(), notAnImage.end()));
         }},
        {"a browser icon that does not decode",
         [&](AdNetworkFixture& n) {
             n.setImage("/static/iphone/browser/forward.png", Bytes(notAnImage.begin(), notAnImage.end()));
         }},
        {"a browser icon that is missing",
         [](AdNetworkFixture& n) { n.setReply("/static/iphone/browser/back.png", {.status = 404}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdNetworkFixture network;
        c.prepare(network);
        auto ad = network.loadAd();
        EXPECT_EQ(ad->state(), RaVezAd::StateFailed);
        AdNetworkFixture::drain(0.1);
        EXPECT_EQ(network.recorder()->failCount, 1);
        EXPECT_EQ(network.recorder()->loadCount, 0);
        EXPECT_EQ(ad->activeDownloadCount(), 0u);
        EXPECT_FALSE(ad->readyForDisplay());
        // A failed ad stays failed.
        ad->request();
        ad->click();
        EXPECT_EQ(ad->state(), RaVezAd::StateFailed);
    }
}

// The main image fails with a 500 while the action icon's reply is held. The ad fails at once with
// no download left counted, and releasing the held reply later brings no second callback.
TEST(RaVezAdReply, AFailureCancelsTheOtherDownloads) {
    AdNetworkFixture network;
    // The main image fails while the action icon is still being served.
    network.setReply("/static/iphone/img/url.png", {.body = "x", .hold = true});
    network.setReply(AdNetworkFixture::iconImagePath, {.status = 500});
    auto ad = network.loadAd();
    EXPECT_EQ(ad->state(), RaVezAd::StateFailed);
    EXPECT_EQ(ad->activeDownloadCount(), 0u);
    network.server().releaseHeld();
    AdNetworkFixture::drain();
    EXPECT_EQ(network.recorder()->failCount, 1);
    EXPECT_EQ(network.recorder()->loadCount, 0);
}
