// Any bytes, read as JSON and assembled as flex-ad markup: the delegate hears exactly one outcome,
// within a bounded real time, a failure always in a known domain; a built ad lays out and draws,
// its animations included; and the flex ad is gone once its input has been handled.
//
// Assets come from a loopback server with a fixed set of replies (a small valid PNG, bytes that are
// no image, a PNG cut short, and a 404). Every asset URL of the input is pointed at one of them,
// picked by a hash of the input's own URL text, so no input ever names a host that gets resolved.
#include "AssetServer.h"

#include "ads/core/RaVezDelegate.h"
#include "ads/core/RaVezURLDownload.h"
#include "ads/flex/RaVezFlexAd.h"
#include "ads/flex/RaVezFlexAdContainerView.h"
#include "platform/animation/AnimationEngine.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NSError.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/CairoCompositor.h"
#include "json/CJSONDeserializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Real seconds an input may take to be told its outcome; below libFuzzer's own -timeout, so that
// a hang is reported here, with its reason.
constexpr double outcomeTimeLimit = 8.0;
// Real seconds to go on running the loop after a failure that left downloads behind, for a report
// that would come after the first.
constexpr double lateReportWait = 0.005;

const CGRect adFrame = CGRectMake(0, 0, 320, 48);

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_flex_markup: %s\n", what);
    std::abort();
}

Bytes smallPNG() {
    UIGraphicsBeginImageContext(CGSize{24, 24});
    if (auto context = UIGraphicsGetCurrentContext()) {
        CGContextSetRGBFillColor(context, 0.2, 0.4, 0.8, 1);
        CGContextFillRect(context, CGRectMake(0, 0, 24, 24));
        CGContextSetRGBFillColor(context, 1, 0.8, 0.1, 0.6);
        CGContextFillEllipseInRect(context, CGRectMake(4, 4, 16, 16));
    }
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto png = UIImagePNGRepresentation(image);
    if (!png)
        fail("cannot encode the PNG to serve");
    return *png;
}

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Bytes that start like nothing any decoder knows.
std::string garbage() {
    std::string bytes;
    std::uint32_t state = 0x9e3779b9u;
    for (int i = 0; i < 512; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(static_cast<char>(state >> 24));
    }
    bytes[0] = 'X';
    return bytes;
}

class FixedColorPublisher final : public RaVezDelegate {
public:
    std::string publisherId() override { return "fuzz"; }
    std::shared_ptr<UIColor> adBackgroundColor() override { return UIColor::colorWithRed(0.1, 0.3, 0.2, 1); }
};

class OutcomeRecorder final : public RaVezFlexAdDelegate {
public:
    std::size_t loads = 0;
    std::size_t failures = 0;
    const RaVezFlexAd* reporter = nullptr;

    std::size_t reports() const { return loads + failures; }

    void flexAdDidLoad(const std::shared_ptr<RaVezFlexAd>& flexAd) override {
        ++loads;
        reporter = flexAd.get();
    }
    void flexAdDidFailLoadWithError(const std::shared_ptr<RaVezFlexAd>& flexAd,
                                    const NSError& error) override {
        ++failures;
        reporter = flexAd.get();
        const bool markupError = error.domain() == kRaVezFlexAdErrorDomain && error.code() == -1;
        const bool downloadError = error.domain() == kRaVezURLDownloadErrorDomain && error.code() <= -1 &&
                                   error.code() >= RaVezURLDownload::ErrorConnectionFailed;
        if (!markupError && !downloadError)
            fail("a failure was reported without a known domain and code");
    }
};

std::map<std::string, AssetServer::Reply> servedAssets() {
    const std::string png = text(smallPNG());
    return {
        {"/image.png", {200, "image/png", png}},
        {"/garbage.bin", {200, "application/octet-stream", garbage()}},
        // Cut inside the image data: no end marker.
        {"/truncated.png", {200, "image/png", png.substr(0, png.size() / 2)}},
        {"/missing.png", {404, "text/plain", "not here"}},
    };
}

// Everything that lasts the whole run. Never destroyed: the process ends with the run, and the
// server's threads and the run loop's watches must not be torn down under each other at exit.
struct Fixture {
    AssetServer server{servedAssets()};
    // The seed corpus picks its replies through fnv1a and this order: keep both, or pick new URLs
    // for the seeds.
    std::vector<std::string> assetURLs{server.url("/image.png"), server.url("/garbage.bin"),
                                       server.url("/truncated.png"), server.url("/missing.png")};
    std::shared_ptr<RaVezDelegate> publisher = std::make_shared<FixedColorPublisher>();
    CairoCompositor compositor{1};
};

std::uint64_t fnv1a(const std::string& s) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : s) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The markup with every string "u" of an asset entry pointed at one of the served URLs; entries
// that are no object and "u" values that are no string stay as they are.
Dictionary withServedAssets(Dictionary markup, const std::vector<std::string>& urls) {
    const Value table = markup.get("$");
    const Dictionary* entries = table.asDictionary();
    if (!entries)
        return markup;
    Dictionary served = *entries;
    for (const auto& [assetId, entry] : *entries) {
        const Dictionary* fields = entry.asDictionary();
        const std::string* url = fields ? fields->get("u").asString() : nullptr;
        if (!url)
            continue;
        Dictionary pointed = *fields;
        pointed.set("u", Value::string(urls[fnv1a(*url) % urls.size()]));
        served.set(assetId, Value::dictionary(std::move(pointed)));
    }
    markup.set("$", Value::dictionary(std::move(served)));
    return markup;
}

bool startsDownloads(const Dictionary& markup) {
    const Dictionary* entries = markup.get("$").asDictionary();
    if (!entries)
        return false;
    for (const auto& [assetId, entry] : *entries) {
        const Dictionary* fields = entry.asDictionary();
        if (fields && fields->get("u").isString())
            return true;
    }
    return false;
}

// Lays the tree out and draws three frames: the first makes the container appear, which starts
// the animations; the others show them under way and long over.
void draw(Fixture& fixture, const std::shared_ptr<RaVezFlexAdContainerView>& container) {
    container->layoutIfNeeded();
    const double now = Clock::shared().now();
    for (const double later : {0.0, 0.3, 30.0}) {
        AnimationEngine::shared().tick(now + later);
        fixture.compositor.render({container->layer()}, now + later);
    }
}

// Runs what is already due or ready, without waiting; kept objects are let go at the end of each
// pass.
void settle() {
    for (int pass = 0; pass < 100 && RunLoop::main().runOnce(0); ++pass) {
    }
    RunLoop::main().runOnce(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static Fixture& fixture = *new Fixture();

    const Value decoded =
        CJSONDeserializer::deserializer()->deserialize(Value::data(Bytes(bytes, bytes + size)));
    const Dictionary* decodedMarkup = decoded.asDictionary();
    if (!decodedMarkup)
        return -1; // the JSON targets cover what is not markup
    const Dictionary markup = withServedAssets(*decodedMarkup, fixture.assetURLs);
    const bool downloads = startsDownloads(markup);

    auto recorder = std::make_shared<OutcomeRecorder>();
    std::weak_ptr<RaVezFlexAd> watched;
    {
        auto flexAd = RaVezFlexAd::create(markup, recorder, fixture.publisher, adFrame);
        watched = flexAd;
        if (!RunLoop::main().runUntil([&] { return recorder->reports() > 0; }, outcomeTimeLimit))
            fail("no outcome within the time limit");
        if (recorder->reports() != 1)
            fail("more than one outcome");
        if (recorder->reporter != flexAd.get())
            fail("the outcome names another flex ad");
        if (flexAd->downloads())
            fail("downloads are left after the outcome");
        if (recorder->loads == 1) {
            if (flexAd->assets() || flexAd->decodedMarkup())
                fail("a built flex ad still holds its assets or markup");
            draw(fixture, flexAd->containerView());
        }
    }

    if (downloads && recorder->failures == 1)
        RunLoop::main().runUntil([] { return false; }, lateReportWait);
    settle();
    if (recorder->reports() != 1)
        fail("a second outcome came later");
    if (!watched.expired())
        fail("the flex ad outlived its input");
    // Tells the animation engine that the layers are gone, so that it lets go of them.
    AnimationEngine::shared().tick();
    return 0;
}
