/*
 * Runs a local TestHttpServer that answers every path the ad code fetches: the ad and click
 * replies, both pixels, a landing page, the browser and action icons, and a strings file per
 * language. The constructor points the ad library's server and content hosts at it through
 * ServiceSandbox arguments and installs a fake UIDevice. Every reply passes through setReply,
 * which adds a closing Connection header. loadAd creates and requests an ad, then runs the main
 * run loop until it reaches loaded or failed. The destructor releases held requests, stops the
 * server, drops the sandbox and clears the device, in that order.
 */
#include "AdNetworkFixture.h"

#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezAdNetwork.h"
#include "ads/core/RaVezImageCache.h"
#include "platform/foundation/QueryString.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIDevice.h"
#include "json/CJSONSerializer.h"

#include <stdexcept>

namespace {

// The server closes an idle connection at once; a client that sent its next request on it just
// then would see the connection fail. Closing after every reply keeps the client from reusing one.
TestHttpServer::Reply closingConnection(TestHttpServer::Reply reply) {
    // A reply that already names a Connection header keeps it unchanged.
    for (const auto& [name, value] : reply.headers) {
        if (name == "Connection")
            return reply;
    }
    reply.headers.emplace_back("Connection", "close");
    return reply;
}

// The PNG bytes are copied into the string body unchanged.
TestHttpServer::Reply pngReply(Bytes bytes) {
    return {.status = 200,
            .headers = {{"Content-Type", "image/png"}},
            .body = std::string(bytes.begin(), bytes.end())};
}

TestHttpServer::Reply jsonReply(std::string json) {
    return {.status = 200, .headers = {{"Content-Type", "application/json"}}, .body = std::move(json)};
}

// The file name is the strings path followed by the language and ".strings", for example
// "en.strings".
std::string stringsPathFor(const std::string& language) {
    return std::string(RaVezAdNetwork::stringsPath) + language + ".strings";
}

} // namespace

// The same name list serves the icons in the constructor and is available to tests that want to
// request them.
const std::vector<std::string>& AdNetworkFixture::actionIconNames() {
    static const std::vector<std::string> names = {"url", "canvas", "call", "contact",
                                                   "app", "itunes", "other"};
    return names;
}

const std::vector<std::string>& AdNetworkFixture::browserIconNames() {
    static const std::vector<std::string> names = {"back", "back_disable", "forward", "forward_disable"};
    return names;
}

const std::vector<std::string>& AdNetworkFixture::stringsLanguages() {
    static const std::vector<std::string> languages = {"en", "de", "fr", "es", "ja"};
    return languages;
}

AdNetworkFixture::AdNetworkFixture(std::vector<std::string> extraArguments)
    : server_(std::make_unique<TestHttpServer>()), publisher_(std::make_shared<TestPublisher>()),
      recorder_(std::make_shared<RecordingAdDelegate>()) {
    // Each setting goes in as a "-key value" pair, and both hosts point at this server. Extra
    // arguments are appended after these.
    std::vector<std::string> arguments = {"-" + std::string(RaVezAdNetwork::adServerHostKey), host(),
                                          "-" + std::string(RaVezAdNetwork::contentHostKey), host()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    sandbox_ = std::make_unique<ServiceSandbox>(std::move(arguments));
    UIDevice::setCurrentDevice(
        std::make_shared<UIDevice>(UIDevice::Facts{"PC", "Linux", "6.1.0", std::string(deviceIdentifier)}));

    for (const auto& name : browserIconNames())
        setImage(std::string(RaVezAdNetwork::browserIconPath) + name + ".png",
                 pngImage(30, 30, 0.1, 0.1, 0.1));
    for (const auto& name : actionIconNames())
        setImage(std::string(RaVezAdNetwork::actionIconPath) + name + ".png",
                 pngImage(20, 20, 0.9, 0.9, 0.9));
    // The icon and banner get plain coloured pictures; tests can replace them through setImage.
    setImage(iconImagePath, pngImage(38, 38, 0.8, 0.2, 0.2));
    setImage(bannerImagePath, pngImage(320, 48, 0.2, 0.6, 0.3));
    // A strings file that translates nothing (an empty body would not count as one).
    setStringsFile("\"Cancel\" = \"Cancel\";\n");
    // Until a test changes it, every ad request is answered with the text ad.
    setAdReply(textAdReply());
    // The click reply's JSON sends the browser on to the local landing page.
    setClickReply(CJSONSerializer::serializer()->serializeDictionary(clickResponse()));
    setReply(accountingPixelPath, {.status = 200, .headers = {{"Content-Type", "image/gif"}}});
    setReply(trackingPixelPath, {.status = 200, .headers = {{"Content-Type", "image/gif"}}});
    setReply(landingPath, {.status = 200,
                           .headers = {{"Content-Type", "text/html"}},
                           .body = "<html><body>Landing</body></html>"});
}

AdNetworkFixture::~AdNetworkFixture() {
    server_->releaseHeld();
    server_->stop();
    sandbox_.reset();
    UIDevice::setCurrentDevice(nullptr);
}

std::string AdNetworkFixture::url(std::string_view path) const {
    return server_->url(path);
}

// Gives the host and port with no scheme, the form the sandbox arguments take.
std::string AdNetworkFixture::host() const {
    return "127.0.0.1:" + std::to_string(server_->port());
}

// The three network entries are full URLs on this server, while "204" holds only the icon's path.
Dictionary AdNetworkFixture::textAdReply() const {
    return Dictionary{
        {"text", Value::string("Clatterbox test ad")},
        {"6", Value::string("url")},
        {"18", Value::string("url")},
        {"8", Value::string("Test title")},
        {"204", Value::string(iconImagePath)},
        {"jsonp_url", Value::string(url(clickPath))},
        {"cpm_url", Value::string(url(accountingPixelPath))},
        {"tracking_pixel", Value::string(url(trackingPixelPath))},
    };
}

// Starts from the text ad, drops "204" and adds a full banner URL, so the two replies differ only
// in those entries.
Dictionary AdNetworkFixture::bannerAdReply() const {
    Dictionary reply = textAdReply();
    reply.remove("204");
    reply.set("banner", Value::string(url(bannerImagePath)));
    return reply;
}

void AdNetworkFixture::setReply(const std::string& path, TestHttpServer::Reply reply) {
    server_->setReply(path, closingConnection(std::move(reply)));
}

void AdNetworkFixture::setAdReply(std::string json) {
    setAdReply(jsonReply(std::move(json)));
}

void AdNetworkFixture::setAdReply(const Dictionary& reply) {
    setAdReply(CJSONSerializer::serializer()->serializeDictionary(reply));
}

void AdNetworkFixture::setAdReply(TestHttpServer::Reply reply) {
    setReply(RaVezAdNetwork::adRequestPath, std::move(reply));
}

// Every listed language gets the same text with status 200.
void AdNetworkFixture::setStringsFile(std::string text) {
    for (const auto& language : stringsLanguages())
        setStringsFile(language, {.status = 200, .body = text});
}

void AdNetworkFixture::setStringsFile(const std::string& language, TestHttpServer::Reply reply) {
    setReply(stringsPathFor(language), std::move(reply));
}

void AdNetworkFixture::setImage(const std::string& path, Bytes bytes) {
    setReply(path, pngReply(std::move(bytes)));
}

// If there is no context the fill is skipped. A failure to encode the picture as PNG throws
// instead of returning empty bytes.
Bytes AdNetworkFixture::pngImage(double width, double height, double red, double green, double blue) {
    UIGraphicsBeginImageContext(CGSize{width, height});
    if (auto context = UIGraphicsGetCurrentContext()) {
        CGContextSetRGBFillColor(context, red, green, blue, 1.0);
        CGContextFillRect(context, CGRect{{0, 0}, {width, height}});
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto png = UIImagePNGRepresentation(image);
    if (!png)
        throw std::runtime_error("could not make a test PNG");
    return *png;
}

Dictionary AdNetworkFixture::clickResponse() const {
    return Dictionary{{"redirect_url", Value::string(url(landingPath))}};
}

void AdNetworkFixture::setClickReply(std::string json) {
    setClickReply(jsonReply(std::move(json)));
}

void AdNetworkFixture::setClickReply(TestHttpServer::Reply reply) {
    setReply(clickPath, std::move(reply));
}

void AdNetworkFixture::cacheBrowserIcons() {
    for (const auto& name : browserIconNames())
        cacheImage(name);
}

// Stores a gray 20x20 image directly in the shared cache under the given name, without going
// through the server.
void AdNetworkFixture::cacheImage(const std::string& name) {
    RaVezImageCache::sharedCache()->storeImage(UIImage::imageWithData(pngImage(20, 20, 0.5, 0.5, 0.5)), name);
}

// Matches the path exactly; the query string is not part of the comparison.
std::vector<TestHttpServer::Request> AdNetworkFixture::requestsTo(std::string_view path) const {
    std::vector<TestHttpServer::Request> matching;
    for (auto& request : server_->requests()) {
        if (request.path == path)
            matching.push_back(std::move(request));
    }
    return matching;
}

std::vector<std::pair<std::string, std::string>>
AdNetworkFixture::queryOf(const TestHttpServer::Request& request) {
    return queryPairs(request.query, PercentEscapeEncoding::UTF8);
}

// RaVezAd::create is called with 0. The result of runUntil is ignored, so callers must check the
// ad's state themselves, since a timeout returns the ad in whatever state it is in.
std::shared_ptr<RaVezAd> AdNetworkFixture::loadAd(std::shared_ptr<RaVezDelegate> publisher,
                                                  std::shared_ptr<RaVezAdDelegate> adDelegate,
                                                  double timeoutSeconds) {
    if (!publisher)
        publisher = publisher_;
    if (!adDelegate)
        adDelegate = recorder_;
    auto ad = RaVezAd::create(0);
    ad->setDelegate(publisher);
    ad->setAdDelegate(adDelegate);
    ad->request();
    runUntil(
        [&] {
            auto state = ad->state();
            return state == RaVezAd::StateLoaded || state == RaVezAd::StateFailed;
        },
        timeoutSeconds);
    return ad;
}

bool AdNetworkFixture::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    return RunLoop::main().runUntil(predicate, timeoutSeconds);
}

// The predicate is never true, so the loop always runs for the full number of seconds.
void AdNetworkFixture::drain(double seconds) {
    RunLoop::main().runUntil([] { return false; }, seconds);
}
