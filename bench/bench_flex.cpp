// Flex ads: how long a 50-element ad takes to build from markup that is already decoded, and the
// frame time of a full 320 x 480 screen at scale 2 while that ad's animations run.
//
// The ad has no assets, so assembly finishes inside RaVezFlexAd::create. It fills the screen (a
// banner-sized ad could not hold 50 elements in any real layout): a gradient backdrop, gradient
// strips, labels in several faces, plain views, and a three-page pages element with five elements
// on each page, nearly all of them animated for far longer than the frames drawn.

#include "ads/flex/RaVezFlexAd.h"
#include "ads/flex/RaVezFlexAdContainerView.h"
#include "ads/flex/RaVezFlexAdDelegate.h"
#include "ads/flex/RaVezFlexAdViewProtocol.h"
#include "platform/animation/AnimationEngine.h"
#include "platform/animation/CALayer.h"
#include "platform/foundation/Clock.h"
#include "platform/host/CairoCompositor.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/uikit/UIWindow.h"
#include "json/CJSONDeserializer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kAssemblies = 500;
// Fonts, the process-wide colours and the allocator settle in the first few builds.
constexpr int kWarmUpAssemblies = 10;
constexpr int kFrames = 600;
constexpr double kFrameInterval = 1.0 / 60.0;
constexpr std::size_t kElements = 50;
constexpr double kAssemblyTargetMilliseconds = 2;
constexpr double kFrameTargetMilliseconds = 2;
// Long enough that every animation still runs after the last frame (10 s of virtual time).
constexpr int kRepeats = 1000;

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    return samples[index];
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string list(std::initializer_list<double> values) {
    std::string text = "[";
    for (double value : values)
        text += (text.size() > 1 ? "," : "") + number(value);
    return text + "]";
}

// --- Animation items, each repeating back and forth ---

std::string repeating(double duration) {
    return R"(,"d":)" + number(duration) + R"(,"rc":)" + std::to_string(kRepeats) + R"(,"ar":true)";
}

std::string slide(double dx, double dy, double duration) {
    return R"({"t":"B","kp":"transform.translation","vt":"S","fv":[0,0],"tv":)" + list({dx, dy}) +
           R"(,"tf":"io")" + repeating(duration) + "}";
}

std::string fade(double to, double duration) {
    return R"({"t":"B","kp":"opacity","vt":"F","fv":1,"tv":)" + number(to) + R"(,"tf":"l")" +
           repeating(duration) + "}";
}

std::string grow(double to, double duration) {
    return R"({"t":"B","kp":"transform.scale","vt":"F","fv":1,"tv":)" + number(to) + R"(,"tf":"o")" +
           repeating(duration) + "}";
}

std::string turn(double duration) {
    return R"({"t":"B","kp":"transform.rotation","vt":"F","fv":0,"tv":3.14159,"tf":"l")" +
           repeating(duration) + "}";
}

// A keyframe walk of the layer's position (its centre) around a small rectangle.
std::string walk(double centreX, double centreY, double duration) {
    return R"({"t":"K","kp":"position","vt":"P","vs":[)" + list({centreX, centreY}) + "," +
           list({centreX + 12, centreY}) + "," + list({centreX + 12, centreY + 6}) + "," +
           list({centreX, centreY}) + R"(],"kt":[0,0.3,0.7,1],"tfs":["io","l","o"])" + repeating(duration) +
           "}";
}

// A keyframe pulse through whole 3-D transforms.
std::string pulse(double duration) {
    const std::string identity = "[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]";
    const std::string larger = "[1.15,0,0,0,0,1.15,0,0,0,0,1,0,0,0,0,1]";
    return R"({"t":"K","kp":"transform","vt":"T3","vs":[)" + identity + "," + larger + "," + identity +
           R"(],"kt":[0,0.5,1])" + repeating(duration) + "}";
}

std::string animations(const std::vector<std::string>& items) {
    std::string text = R"(,"a":[)";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? "," : "") + items[i];
    return text + "]";
}

// --- Elements ---

std::string frameKey(double x, double y, double width, double height) {
    return R"("f":)" + list({x, y, width, height});
}

std::string label(double x, double y, double width, double height, int index, std::string extra) {
    static const char* const faces[] = {"Helvetica",    "Helvetica-Bold", "Courier",
                                        "Courier-Bold", "HelveticaNeue",  "Helvetica-Oblique"};
    std::string text = R"({"t":"l",)" + frameKey(x, y, width, height) + R"(,"x":"Flex label )" +
                       std::to_string(index) + R"( with a longer tail of text","fs":)" +
                       number(12 + index % 5 * 3) + R"(,"fn":")" + faces[index % 6] + R"(","mfs":9)" +
                       R"(,"nol":)" + std::to_string(1 + index % 2) + R"(,"ut":"label)" +
                       std::to_string(index) + "\"";
    // Both ways to choose a text colour: an explicit one, or the primary or secondary.
    text += index % 3 == 0 ? R"(,"fco":[1,0.9,0.3,1])" : R"(,"fc":)" + std::to_string(index % 2);
    return text + extra + "}";
}

std::string plain(double x, double y, double side, int index, std::string extra) {
    return R"({"t":"P",)" + frameKey(x, y, side, side) + R"(,"bgc":)" +
           list({0.2 + 0.05 * (index % 12), 0.8 - 0.05 * (index % 12), 0.5, 1}) + R"(,"ut":"plain)" +
           std::to_string(index) + "\"" + extra + "}";
}

std::string gradient(double x, double y, double width, double height, int index, std::string extra) {
    return R"({"t":"bg",)" + frameKey(x, y, width, height) + R"(,"bc":)" +
           list({0.1 + 0.08 * (index % 9), 0.3, 0.7 - 0.05 * (index % 9), 1}) + R"(,"ia":0.6)" + extra + "}";
}

// Five elements of one page, 320 x 130.
std::string page(int index) {
    std::vector<std::string> elements;
    elements.push_back(gradient(0, 0, 320, 130, 10 + index, animations({fade(0.7, 2.2)})));
    elements.push_back(label(10, 10, 300, 30, 20 + 2 * index, animations({slide(8, 0, 1.3)})));
    elements.push_back(label(10, 50, 300, 24, 21 + 2 * index, animations({fade(0.5, 1.7)})));
    elements.push_back(plain(10, 88, 30, 20 + 2 * index, animations({turn(2.0)})));
    elements.push_back(plain(60, 88, 30, 21 + 2 * index, animations({grow(1.2, 0.9), fade(0.6, 1.4)})));
    std::string text = R"({"v":[)";
    for (std::size_t i = 0; i < elements.size(); ++i)
        text += (i ? "," : "") + elements[i];
    return text + "]}";
}

// 35 elements on the top level and 15 on the pages.
std::string markupText() {
    std::vector<std::string> elements;
    elements.push_back(gradient(0, 0, 320, 480, 0, R"(,"ut":"backdrop")"));
    for (int i = 0; i < 5; ++i)
        elements.push_back(gradient(0, 12 + 56.0 * i, 320, 26, i + 1,
                                    animations({slide(0, 4, 1.1 + 0.2 * i)}) + R"(,"ag":{"rc":1})"));
    for (int i = 0; i < 16; ++i) {
        double x = i % 2 ? 165 : 10, y = 10 + 34.0 * (i / 2), width = 145, height = 28;
        std::vector<std::string> items;
        switch (i % 4) {
        case 0:
            items = {slide(6, 0, 0.9 + 0.1 * i)};
            break;
        case 1:
            items = {fade(0.4, 1.2), grow(1.1, 0.8)};
            break;
        case 2:
            items = {walk(x + width / 2, y + height / 2, 2.4)};
            break;
        default:
            items = {pulse(1.6)};
            break;
        }
        std::string extra = animations(items);
        if (i == 3)
            extra += R"(,"cav":true)";
        elements.push_back(label(x, y, width, height, i, extra));
    }
    for (int i = 0; i < 12; ++i) {
        std::vector<std::string> items;
        if (i % 3 == 0)
            items = {turn(1.5 + 0.1 * i)};
        else if (i % 3 == 1)
            items = {fade(0.3, 1.0 + 0.1 * i)};
        else
            items = {slide(0, -6, 0.7), grow(1.25, 1.3)};
        elements.push_back(plain(10 + 26.0 * i, 444, 20, i, animations(items)));
    }
    elements.push_back(R"({"t":"p","f":[0,296,320,130],"ip":0,"pr":"s","ut":"scroll","p":[)" + page(0) + "," +
                       page(1) + "," + page(2) + "]}");
    std::string text = R"({"ta":[0,0,320,480],"itid":0.5,"ucat":true,"v":[)";
    for (std::size_t i = 0; i < elements.size(); ++i)
        text += (i ? "," : "") + elements[i];
    return text + "]}";
}

class CountingFlexAdDelegate final : public RaVezFlexAdDelegate {
public:
    int loaded = 0;
    int failed = 0;
    void flexAdDidLoad(const std::shared_ptr<RaVezFlexAd>& /*flexAd*/) override { ++loaded; }
    void flexAdDidFailLoadWithError(const std::shared_ptr<RaVezFlexAd>& /*flexAd*/,
                                    const NSError& /*error*/) override {
        ++failed;
    }
};

// The element views of the container's tree, the container itself left out.
std::size_t elementViews(UIView& root) {
    std::size_t count = 0;
    std::function<void(UIView&)> visit = [&](UIView& view) {
        if (&view != &root && dynamic_cast<RaVezFlexAdViewProtocol*>(&view))
            ++count;
        for (const auto& subview : view.subviews())
            visit(*subview);
    };
    visit(root);
    return count;
}

} // namespace

int main() {
    // Animations and the container's clock both read the shared clock: frames come at exact 60 Hz
    // steps of virtual time, however long each one takes to draw.
    auto clock = std::make_shared<ManualClock>();
    clock->set(1.0);
    Clock::setShared(clock);

    const std::string text = markupText();
    std::optional<NSError> error;
    const Value decoded =
        CJSONDeserializer::deserializer()->deserialize(Value::data(Bytes(text.begin(), text.end())), &error);
    if (!decoded.isDictionary()) {
        std::printf("the benchmark's markup does not decode\n");
        return 1;
    }
    const Dictionary& markup = *decoded.asDictionary();
    const CGRect frame = CGRectMake(0, 0, Compositor::kScreenSize.width, Compositor::kScreenSize.height);
    auto delegate = std::make_shared<CountingFlexAdDelegate>();

    // Each build takes its markup by value: the copies are made before timing.
    std::vector<Dictionary> inputs(kWarmUpAssemblies + kAssemblies, markup);
    std::vector<double> milliseconds;
    milliseconds.reserve(kAssemblies);
    for (int i = 0; i < kWarmUpAssemblies + kAssemblies; ++i) {
        int before = delegate->loaded;
        auto start = std::chrono::steady_clock::now();
        std::shared_ptr<RaVezFlexAd> flexAd =
            RaVezFlexAd::create(std::move(inputs[static_cast<std::size_t>(i)]), delegate, {}, frame);
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (delegate->loaded != before + 1 || !flexAd || !flexAd->containerView()) {
            std::printf("flex ad %d was not built (%d failures)\n", i, delegate->failed);
            return 1;
        }
        if (i == 0 && elementViews(*flexAd->containerView()) != kElements) {
            std::printf("flex ad has %zu element views, not %zu\n", elementViews(*flexAd->containerView()),
                        kElements);
            return 1;
        }
        if (i >= kWarmUpAssemblies)
            milliseconds.push_back(took.count());
        // Tearing the views down is not part of assembly.
        flexAd.reset();
    }
    double median = percentile(milliseconds, 0.5);
    std::printf("flex ad assembly, %zu elements: median %.3f ms, 95th percentile %.3f ms [target: median <= "
                "%g ms%s]\n",
                kElements, median, percentile(milliseconds, 0.95), kAssemblyTargetMilliseconds,
                median <= kAssemblyTargetMilliseconds ? "" : ", MISSED");

    // The ad on a screen of its own, drawn as the host draws: a display tick (animation engine,
    // layout), then the compositor.
    std::shared_ptr<RaVezFlexAd> flexAd = RaVezFlexAd::create(markup, delegate, {}, frame);
    if (!flexAd || !flexAd->containerView()) {
        std::printf("flex ad for the screen was not built\n");
        return 1;
    }
    const std::shared_ptr<RaVezFlexAdContainerView> container = flexAd->containerView();
    auto window = std::make_shared<UIWindow>(frame);
    window->addSubview(container);
    window->makeKeyAndVisible();
    UIApplicationScene scene;
    CairoCompositor compositor(2);

    // The first frame draws every view's content, and the container's first drawing starts the
    // animations: it is the ad's appearance, not a frame of its animations.
    const double appearance = clock->now();
    scene.updateNow();
    compositor.renderIfChanged(scene.rootLayers(), appearance);
    if (!container->firstRenderTime() || !AnimationEngine::shared().isAnimating(appearance)) {
        std::printf("the flex ad's first drawing started no animation\n");
        return 1;
    }
    const std::uint64_t drawnBefore = compositor.framesDrawn();

    std::vector<double> frameMilliseconds;
    frameMilliseconds.reserve(kFrames);
    for (int i = 1; i <= kFrames; ++i) {
        clock->set(appearance + i * kFrameInterval);
        auto start = std::chrono::steady_clock::now();
        scene.updateNow();
        compositor.renderIfChanged(scene.rootLayers(), clock->now());
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        frameMilliseconds.push_back(took.count());
    }
    const std::uint64_t drawn = compositor.framesDrawn() - drawnBefore;
    if (drawn < static_cast<std::uint64_t>(kFrames)) {
        std::printf("animated flex ad drew only %llu of %d frames\n", static_cast<unsigned long long>(drawn),
                    kFrames);
        return 1;
    }
    if (!AnimationEngine::shared().isAnimating(clock->now())) {
        std::printf("the flex ad's animations ended before the last frame\n");
        return 1;
    }
    median = percentile(frameMilliseconds, 0.5);
    std::printf("animated flex ad frame, %zu elements at scale 2: median %.3f ms, 95th percentile %.3f ms "
                "[target: median <= %g ms%s]\n",
                kElements, median, percentile(frameMilliseconds, 0.95), kFrameTargetMilliseconds,
                median <= kFrameTargetMilliseconds ? "" : ", MISSED");
    return 0;
}
