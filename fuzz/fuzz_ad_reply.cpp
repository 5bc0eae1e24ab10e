// Any bytes, read as JSON and served as the ad server's reply to one ad's request: the ad reports
// exactly one outcome within a bounded real time, holds no downloads once it has, fires its pixels
// without trouble, and is gone once its input has been handled.
//
// Everything the ad fetches comes from one loopback server: the reply itself, the browser icons, and
// for every other path one of a small valid PNG, bytes that are no image, a PNG cut short and a 404,
// picked by a hash of the path. URLs the reply names in full (banner, pixels, flex assets) are
// pointed at the same replies the same way, so no input ever names a host that gets resolved.
#include "ads/core/RaVezAd.h"
#include "ads/core/RaVezAdDelegate.h"
#include "ads/core/RaVezAdNetwork.h"
#include "ads/core/RaVezDelegate.h"
#include "ads/core/RaVezImageCache.h"
#include "ads/core/RaVezLocalizer.h"
#include "ads/core/RaVezLocationManager.h"
#include "platform/animation/AnimationEngine.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/ProcessEnvironment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Real seconds an input may take to be told its outcome; below libFuzzer's own -timeout.
constexpr double outcomeTimeLimit = 8.0;
constexpr const char* replyPath = "/ad_source.php";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_ad_reply: %s\n", what);
    std::abort();
}

std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : s) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string smallPNG() {
    UIGraphicsBeginImageContext(CGSize{12, 12});
    if (auto context = UIGraphicsGetCurrentContext()) {
        CGContextSetRGBFillColor(context, 0.8, 0.2, 0.3, 1);
        CGContextFillRect(context, CGRectMake(0, 0, 12, 12));
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto png = UIImagePNGRepresentation(image);
    if (!png)
        fail("cannot encode the PNG to serve");
    return std::string(png->begin(), png->end());
}

// The loopback server: the current input's reply at replyPath, a PNG for the browser icons, and
// one of four fixed answers for any other path.
class ReplyServer {
public:
    struct Answer {
        int status;
        const char* contentType;
        std::string body;
    };

    ReplyServer() {
        const std::string png = smallPNG();
        answers_ = {{200, "image/png", png},
                    {200, "application/octet-stream", std::string(300, '\x9c')},
                    {200, "image/png", png.substr(0, png.size() / 2)},
                    {404, "text/plain", "not here"}};
        server_.set_keep_alive_max_count(1);
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            const Answer answer = answerFor(request.path);
            response.status = answer.status;
            response.set_content(answer.body, answer.contentType);
        };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("ReplyServer: cannot bind to 127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string url(std::string_view path) const { return "http://" + host() + std::string(path); }
    // One of the fixed answers' URLs, picked by the text it stands for.
    std::string servedURL(std::string_view original) const {
        static constexpr const char* paths[] = {"/image.png", "/garbage.bin", "/truncated.png",
                                                "/missing.png"};
        return url(paths[fnv1a(original) % 4]);
    }

    void setReply(std::string reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }

private:
    Answer answerFor(const std::string& path) {
        if (path == replyPath) {
            std::lock_guard lock(mutex_);
            return {200, "application/json", reply_};
        }
        if (path.starts_with(RaVezAdNetwork::browserIconPath) || path == "/image.png")
            return answers_[0];
        if (path == "/garbage.bin")
            return answers_[1];
        if (path == "/truncated.png")
            return answers_[2];
        return answers_[fnv1a(path) % answers_.size()];
    }

    httplib::Server server_;
    std::vector<Answer> answers_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::string reply_;
};

class Publisher final : public RaVezDelegate {
public:
    explicit Publisher(std::string endpoint) : endpoint_(std::move(endpoint)) {}
    std::string publisherId() override { return "fuzz"; }
    std::optional<std::optional<std::string>> adserverEndpoint() override {
        return std::optional<std::string>(endpoint_);
    }

private:
    std::string endpoint_;
};

class OutcomeRecorder final : public RaVezAdDelegate {
public:
    std::size_t loads = 0;
    std::size_t failures = 0;
    std::size_t reports() const { return loads + failures; }

    CGSize adSize() override { return CGSizeMake(320, 48); }
    void adDidLoad(const std::shared_ptr<RaVezAd>&) override { ++loads; }
    void adDidFailToLoad(const std::shared_ptr<RaVezAd>&) override { ++failures; }
    void clickDidSucceed(const std::shared_ptr<RaVezAd>&, const Value&) override {}
    void clickDidFail(const std::shared_ptr<RaVezAd>&) override {}
};

// Never destroyed: the server's threads and the run loop must not be torn down under each other
// at exit.
// The documents directory of the run (image cache, strings files), removed when the process ends.
std::string& scratchDirectory() {
    static std::string& path = *new std::string();
    return path;
}

struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/fuzz_ad_reply.XXXXXX";
        if (!::mkdtemp(pattern))
            fail("no scratch directory");
        scratchDirectory() = pattern;
        std::atexit([] { NSFileManager::defaultManager().removeItemAtPath(scratchDirectory()); });
        Paths::setDocumentsDirectory(pattern);
        NSUserDefaults::setStandardUserDefaults(std::make_shared<NSUserDefaults>(
            NSUserDefaults::Options{"",
                                    {"-RaVezContentHost", server.host(), "-RaVezAdServerHost", server.host()},
                                    ProcessEnvironment()}));
        RaVezLocationManager::resetForTesting();
        RaVezLocalizer::resetForTesting();
        RaVezImageCache::resetForTesting();
    }
    ReplyServer server;
    std::shared_ptr<RaVezDelegate> publisher = std::make_shared<Publisher>(server.url(replyPath));
};

// Strings the reply names as whole URLs, and the flex assets', pointed at the fixed answers; a
// main image path ("204") at one of their paths.
Dictionary withServedURLs(Dictionary reply, const ReplyServer& server) {
    for (const char* key : {"banner", "cpm_url", "tracking_pixel"}) {
        if (const std::string* url = reply.get(key).asString())
            reply.set(key, Value::string(server.servedURL(*url)));
    }
    if (const std::string* path = reply.get("204").asString())
        reply.set("204", Value::string(server.servedURL(*path).substr(server.url("").size())));
    const Dictionary* markup = reply.get("markup").asDictionary();
    const Dictionary* entries = markup ? markup->get("$").asDictionary() : nullptr;
    if (!entries)
        return reply;
    Dictionary served = *entries;
    for (const auto& [assetId, entry] : *entries) {
        const Dictionary* fields = entry.asDictionary();
        const std::string* url = fields ? fields->get("u").asString() : nullptr;
        if (!url)
            continue;
        Dictionary pointed = *fields;
        pointed.set("u", Value::string(server.servedURL(*url)));
        served.set(assetId, Value::dictionary(std::move(pointed)));
    }
    Dictionary pointedMarkup = *markup;
    pointedMarkup.set("$", Value::dictionary(std::move(served)));
    reply.set("markup", Value::dictionary(std::move(pointedMarkup)));
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static Fixture& fixture = *new Fixture();

    const Value decoded =
        CJSONDeserializer::deserializer()->deserialize(Value::data(Bytes(bytes, bytes + size)));
    const Dictionary* reply = decoded.asDictionary();
    if (!reply)
        return -1; // the JSON targets cover what is no dictionary
    fixture.server.setReply(CJSONSerializer::serializer()->serializeObject(
        Value::dictionary(withServedURLs(*reply, fixture.server))));

    auto recorder = std::make_shared<OutcomeRecorder>();
    std::weak_ptr<RaVezAd> watched;
    {
        auto ad = RaVezAd::create();
        watched = ad;
        ad->setDelegate(fixture.publisher);
        ad->setAdDelegate(recorder);
        ad->request();
        if (!RunLoop::main().runUntil([&] { return recorder->reports() > 0; }, outcomeTimeLimit))
            fail("no outcome within the time limit");
        if (recorder->reports() != 1)
            fail("more than one outcome");
        if (ad->activeDownloadCount() != 0)
            fail("downloads are left after the outcome");
        if (recorder->loads == 1) {
            if (!ad->readyForDisplay())
                fail("a loaded ad is not ready for display");
            (void)ad->description();
            ad->loadAccountingPixel();
        } else if (ad->state() != RaVezAd::StateFailed) {
            fail("a failed ad is not in the failed state");
        }
    }
    // Pixels in flight hold the ad until they end.
    if (!RunLoop::main().runUntil([&] { return watched.expired(); }, outcomeTimeLimit))
        fail("the ad outlived its input");
    for (int pass = 0; pass < 100 && RunLoop::main().runOnce(0); ++pass) {
    }
    if (recorder->reports() != 1)
        fail("a second outcome came later");
    AnimationEngine::shared().tick();
    return 0;
}
