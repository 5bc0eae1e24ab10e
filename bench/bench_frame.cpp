// Frame time of the compositor: a full 320 x 480 screen at scale 2 with 30 animated layers, and
// how many frames it draws while nothing moves.

#include "platform/host/AnimatedScreen.h"
#include "platform/host/CairoCompositor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFrames = 600;
constexpr double kFrameInterval = 1.0 / 60.0;

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    return samples[index];
}

} // namespace

int main() {
    CairoCompositor compositor(2);
    // Begin times are absolute (0 would mean "now" on the process clock), so begin at 1 s.
    AnimatedScreen animated(30, 1.0);

    std::vector<double> milliseconds;
    milliseconds.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        auto start = std::chrono::steady_clock::now();
        animated.renderFrame(compositor, 1.0 + i * kFrameInterval);
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        milliseconds.push_back(took.count());
    }
    if (compositor.framesDrawn() < static_cast<std::uint64_t>(kFrames)) {
        std::printf("animated screen drew only %llu of %d frames\n",
                    static_cast<unsigned long long>(compositor.framesDrawn()), kFrames);
        return 1;
    }
    double median = percentile(milliseconds, 0.5);
    std::printf("animated frame, 30 layers at scale 2: median %.3f ms, 95th percentile %.3f ms [target: "
                "median <= 2 ms%s]\n",
                median, percentile(milliseconds, 0.95), median <= 2.0 ? "" : ", MISSED");

    // A screen whose animations have not begun yet: after its first frame nothing changes.
    CairoCompositor idleCompositor(2);
    AnimatedScreen idle(30, 1e9);
    idle.renderFrame(idleCompositor, 0);
    auto before = idleCompositor.framesDrawn();
    for (int i = 1; i <= kFrames; ++i)
        idle.renderFrame(idleCompositor, i * kFrameInterval);
    auto idleFrames = idleCompositor.framesDrawn() - before;
    std::printf("idle: %llu frames drawn over %d ticks [target: none%s]\n",
                static_cast<unsigned long long>(idleFrames), kFrames, idleFrames == 0 ? "" : ", MISSED");
    return 0;
}
