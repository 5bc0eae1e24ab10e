#include "platform/audio/Mixer.h"
#include "tools/sounds/SoundSynthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace {

constexpr int kRate = 44100;
const AudioFormat kStereo{kRate, 2};
// A steady level on the right channel, alone there: the limiter's gain is the same on both
// channels, so this channel shows the gain of every frame.
constexpr std::int16_t kProbeLevel = 8000;
// The most the gain may move from one frame to the next: a hundredth, so that even a dip to half
// the level takes over a millisecond.
constexpr double kMaxGainStep = 0.01;

std::size_t framesIn(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * kRate));
}

// A mono signal on the left channel of a stereo clip.
std::shared_ptr<const AudioClip> leftClip(const std::vector<std::int16_t>& mono) {
    std::vector<std::int16_t> samples(2 * mono.size(), 0);
    for (std::size_t i = 0; i < mono.size(); ++i)
        samples[2 * i] = mono[i];
    return std::make_shared<const AudioClip>(std::move(samples), kStereo);
}

std::shared_ptr<const AudioClip> probeClip(double seconds) {
    std::vector<std::int16_t> samples(2 * framesIn(seconds), 0);
    for (std::size_t i = 1; i < samples.size(); i += 2)
        samples[i] = kProbeLevel;
    return std::make_shared<const AudioClip>(std::move(samples), kStereo);
}

// A tone with 5 ms fades at both ends, as the soundboard's sounds have.
std::vector<std::int16_t> tone(double amplitude, double hertz, double seconds, double phase = 0) {
    std::vector<std::int16_t> samples(framesIn(seconds));
    const std::size_t fade = framesIn(0.005);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        double envelope = std::min(
            {1.0, static_cast<double>(i) / fade, static_cast<double>(samples.size() - 1 - i) / fade});
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * envelope * std::sin(2 * std::numbers::pi * hertz * i / kRate + phase)));
    }
    return samples;
}

std::vector<std::int16_t> sound(const char* name) {
    return *SoundSynthesizer::synthesize(name);
}

struct Voice {
    std::vector<std::int16_t> mono;
    double start; // seconds into the render
};

struct Case {
    const char* name;
    std::vector<Voice> voices;
    double seconds;
    // Stamped voices in windows that follow the clock (a file), or voices played just before the
    // device's window in which they start (their starts fall on window edges).
    bool clocked;
    std::size_t windowFrames;
    // From here on, the output is the plain sum, bit for bit; none: the gain must come down.
    std::optional<double> exactFrom;
};

struct Rendered {
    std::vector<std::int32_t> sum; // what the voices add up to, unlimited
    std::vector<std::int16_t> out;
};

Rendered render(const Case& c) {
    const std::size_t frames = framesIn(c.seconds);
    Rendered result{std::vector<std::int32_t>(2 * frames, 0), std::vector<std::int16_t>(2 * frames, 0)};
    auto probe = probeClip(c.seconds);
    std::vector<std::pair<std::size_t, std::shared_ptr<const AudioClip>>> voices{{0, probe}};
    for (const Voice& voice : c.voices)
        voices.emplace_back(framesIn(voice.start), leftClip(voice.mono));
    for (const auto& [start, clip] : voices)
        for (std::size_t i = 0; i < clip->samples().size() && 2 * start + i < result.sum.size(); ++i)
            result.sum[2 * start + i] += clip->samples()[i];

    const double origin = 500;
    Mixer mixer(kStereo);
    std::vector<bool> played(voices.size(), false);
    for (std::size_t done = 0; done < frames; done += c.windowFrames) {
        for (std::size_t v = 0; v < voices.size(); ++v) {
            bool due = c.clocked || voices[v].first < done + c.windowFrames;
            if (played[v] || !due)
                continue;
            played[v] = true;
            std::optional<double> stamp;
            if (c.clocked)
                stamp = origin + static_cast<double>(voices[v].first) / kRate;
            EXPECT_TRUE(mixer.play(voices[v].second, stamp));
        }
        std::size_t window = std::min(c.windowFrames, frames - done);
        std::optional<double> windowStart;
        if (c.clocked)
            windowStart = origin + static_cast<double>(done) / kRate;
        mixer.render(result.out.data() + 2 * done, window, windowStart);
    }
    return result;
}

} // namespace

TEST(MixerLimiter, KeepsTheSumBelowFullScaleSmoothlyAndPassesQuietSoundsAsTheyAre) {
    const Case cases[] = {
        {"the demonstration's four overlapping taps and a key",
         {{sound("yehaw"), 0},
          {sound("boing"), 0.5},
          {sound("boing"), 0.7},
          {sound("boom"), 1.5},
          {sound("gong"), 2.0}},
         4.0,
         true,
         512,
         std::nullopt},
        {"loud tones piling up, in a device's small windows",
         {{tone(24000, 220, 0.5), 0},
          {tone(24000, 330, 0.5, 1), 256 / 44100.0 * 20},
          {tone(24000, 110, 0.4, 2), 256 / 44100.0 * 40}},
         1.0,
         false,
         256,
         std::nullopt},
        {"a quiet sound alone, in clocked windows", {{sound("gong"), 0.1}}, 2.0, true, 4096, 0.0},
        {"a quiet sound alone, in a device's windows",
         {{sound("boing"), 0}, {sound("glass"), 256 / 44100.0 * 300}},
         3.0,
         false,
         256,
         0.0},
        {"a quiet sound after a loud passage, once the gain has recovered",
         {{tone(26000, 220, 0.3), 0}, {tone(26000, 220, 0.25, 0.5), 0.05}, {tone(20000, 440, 0.5), 1.3}},
         2.0,
         true,
         1024,
         1.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rendered r = render(c);
        const std::size_t frames = r.out.size() / 2;

        auto fullScale = std::count_if(r.out.begin(), r.out.end(), [](std::int16_t s) {
            return s == std::numeric_limits<std::int16_t>::max() ||
                   s == std::numeric_limits<std::int16_t>::min();
        });
        EXPECT_EQ(fullScale, 0) << "samples at full scale";

        double lowest = 1, largestStep = 0, previous = 1;
        std::size_t largestStepAt = 0;
        for (std::size_t frame = 0; frame < frames; ++frame) {
            double gain = r.out[2 * frame + 1] / static_cast<double>(kProbeLevel);
            lowest = std::min(lowest, gain);
            if (std::abs(gain - previous) > largestStep) {
                largestStep = std::abs(gain - previous);
                largestStepAt = frame;
            }
            previous = gain;
            // The signal keeps its sign and never grows.
            std::int32_t sum = r.sum[2 * frame], out = r.out[2 * frame];
            ASSERT_LE(std::abs(out), std::abs(sum)) << "frame " << frame;
            ASSERT_GE(static_cast<std::int64_t>(out) * sum, 0) << "frame " << frame;
        }
        // Rounding the probe's level moves its reading by up to a 16000th.
        EXPECT_LE(largestStep, kMaxGainStep + 1.0 / kProbeLevel) << "at frame " << largestStepAt;

        if (!c.exactFrom) {
            EXPECT_LT(lowest, 0.95) << "the sum went past full scale, so the gain must have come down";
            continue;
        }
        std::size_t from = 2 * framesIn(*c.exactFrom);
        auto differ = std::mismatch(r.out.begin() + from, r.out.end(), r.sum.begin() + from,
                                    [](std::int16_t out, std::int32_t sum) { return out == sum; });
        EXPECT_EQ(differ.first, r.out.end())
            << "differs from the plain sum at frame " << (differ.first - r.out.begin()) / 2;
        if (from > 0) {
            EXPECT_LT(lowest, 0.95) << "the loud passage before was brought down";
        }
    }
}
