// The mixer's limiter: what it costs per output block (a device's 256 frames of stereo at 44.1 kHz)
// while it passes the sum as it is and while it brings a loud sum down, next to the cost of the
// whole block's mix; and what it does to the soundboard's own sounds: samples at full scale in a
// mix of overlapping taps (the demonstration's), and each sound's peak-to-average ratio played
// alone, which must be what the sound's file holds.

#include "platform/audio/Limiter.h"
#include "platform/audio/Mixer.h"
#include "tools/sounds/SoundSynthesizer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlockFrames = 256;
const AudioFormat kFormat{44100, 2};

std::shared_ptr<const AudioClip> stereoClip(const std::vector<std::int16_t>& mono) {
    std::vector<std::int16_t> samples(2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i)
        samples[2 * i] = samples[2 * i + 1] = mono[i];
    return std::make_shared<const AudioClip>(std::move(samples), kFormat);
}

std::shared_ptr<const AudioClip> sound(const char* name) {
    return stereoClip(*SoundSynthesizer::synthesize(name));
}

template <typename Work> double nanosecondsPerCall(int calls, Work&& work) {
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        work(i);
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - begin).count() / calls;
}

// A sum of `voices` loud tones, a stretch long enough to be timed in blocks.
std::vector<std::int32_t> loudSum(std::size_t frames, int voices) {
    std::vector<std::int32_t> sums(2 * frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (int voice = 0; voice < voices; ++voice)
            sum += 24000 * std::sin(2 * 3.14159265358979 * (110.0 * (voice + 1)) * frame / 44100 + voice);
        sums[2 * frame] = sums[2 * frame + 1] = static_cast<std::int32_t>(std::lround(sum));
    }
    return sums;
}

double limiterCost(const std::vector<std::int32_t>& sums, int calls) {
    Limiter limiter(kFormat);
    const std::size_t blocks = (sums.size() / 2 - limiter.lookAheadFrames()) / kBlockFrames;
    std::vector<std::int16_t> out(2 * kBlockFrames);
    return nanosecondsPerCall(calls, [&](int call) {
        limiter.process(sums.data() + 2 * kBlockFrames * (static_cast<std::size_t>(call) % blocks),
                        kBlockFrames, out.data());
    });
}

struct MixFigures {
    std::size_t fullScale = 0;
    std::size_t samples = 0;
};

// The demonstration's taps, at its times: Yehaw, Boing, Boing again, Boom, then Gong from the keyboard.
MixFigures demonstrationMix() {
    struct Tap {
        const char* sound;
        double at;
    };
    const Tap taps[] = {{"yehaw", 3.5}, {"boing", 4}, {"boing", 4.2}, {"boom", 5}, {"gong", 5.5}};
    Mixer mixer(kFormat);
    for (const Tap& tap : taps)
        mixer.play(sound(tap.sound), tap.at);
    MixFigures figures;
    std::vector<std::int16_t> window(2 * 4096);
    for (double at = 3; at < 8; at += 4096.0 / 44100) {
        mixer.render(window.data(), 4096, at);
        figures.samples += window.size();
        figures.fullScale +=
            static_cast<std::size_t>(std::count_if(window.begin(), window.end(), [](std::int16_t s) {
                return s == std::numeric_limits<std::int16_t>::max() ||
                       s == std::numeric_limits<std::int16_t>::min();
            }));
    }
    return figures;
}

double peakToAverage(const std::vector<std::int16_t>& samples) {
    double peak = 0, energy = 0;
    for (std::int16_t s : samples) {
        peak = std::max(peak, std::abs(static_cast<double>(s)));
        energy += static_cast<double>(s) * s;
    }
    return energy > 0 ? peak / std::sqrt(energy / static_cast<double>(samples.size())) : 0;
}

} // namespace

int main() {
    constexpr int kCalls = 20000;
    Limiter probe(kFormat);
    const std::size_t frames = 64 * kBlockFrames + probe.lookAheadFrames();
    std::vector<std::int32_t> quiet = loudSum(frames, 1);
    for (auto& s : quiet)
        s /= 2;
    double passing = limiterCost(quiet, kCalls);
    double limiting = limiterCost(loudSum(frames, 4), kCalls);

    Mixer mixer(kFormat);
    auto boom = sound("boom");
    std::vector<std::int16_t> out(2 * kBlockFrames);
    double mixOne = nanosecondsPerCall(kCalls, [&](int) {
        if (mixer.voiceCount() == 0)
            mixer.play(boom);
        mixer.render(out.data(), kBlockFrames);
    });
    mixer.stopAll();
    double mixFour = nanosecondsPerCall(kCalls, [&](int) {
        while (mixer.voiceCount() < 4)
            mixer.play(boom);
        mixer.render(out.data(), kBlockFrames);
    });
    std::printf(
        "limiter per %zu-frame stereo block: %.0f ns passing the sum as it is, %.0f ns bringing four loud "
        "tones down (%.2f%% of the block's %.2f ms); the whole mix of a block: %.0f ns with one voice, %.0f "
        "ns "
        "with four\n",
        kBlockFrames, passing, limiting, 100 * limiting / (kBlockFrames * 1e9 / kFormat.sampleRate),
        kBlockFrames * 1e3 / kFormat.sampleRate, mixOne, mixFour);

    MixFigures demo = demonstrationMix();
    std::printf("the demonstration's taps mixed: %zu samples at full scale out of %zu [target: 0%s]\n",
                demo.fullScale, demo.samples, demo.fullScale == 0 ? "" : ", MISSED");

    std::size_t changed = 0;
    double lowest = 1e9, highest = 0;
    for (const std::string& name : SoundSynthesizer::names()) {
        auto clip = sound(name.c_str());
        Mixer alone(kFormat);
        alone.play(clip);
        std::vector<std::int16_t> played(clip->samples().size());
        alone.render(played.data(), clip->frames());
        double before = peakToAverage(clip->samples()), after = peakToAverage(played);
        lowest = std::min(lowest, after);
        highest = std::max(highest, after);
        if (played != clip->samples() || before != after)
            ++changed;
    }
    std::printf("each of the %zu sounds played alone: peak-to-average %.2f to %.2f, %zu changed by the mix "
                "[target: 0%s]\n",
                SoundSynthesizer::names().size(), lowest, highest, changed, changed == 0 ? "" : ", MISSED");
    return 0;
}
