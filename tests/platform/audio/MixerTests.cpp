#include "platform/audio/Mixer.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

const AudioFormat kMono{8000, 1};

std::shared_ptr<const AudioClip> clip(std::vector<std::int16_t> samples, const AudioFormat& format = kMono) {
    return std::make_shared<const AudioClip>(std::move(samples), format);
}

std::vector<std::int16_t> render(Mixer& mixer, std::size_t frames,
                                 std::optional<double> windowStart = std::nullopt) {
    std::vector<std::int16_t> out(frames * static_cast<std::size_t>(mixer.format().channels), 99);
    mixer.render(out.data(), frames, windowStart);
    return out;
}

std::vector<std::int16_t> ramp(std::size_t length) {
    std::vector<std::int16_t> samples(length);
    std::iota(samples.begin(), samples.end(), std::int16_t{1});
    return samples;
}

} // namespace

TEST(Mixer, SumsVoicesAndLimitsTheSumOnce) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::int16_t>> voices;
        std::vector<std::int16_t> expected;
    };
    const Case cases[] = {
        {"two overlapping voices sum", {{100, 200, 300}, {10, -20}}, {110, 180, 300, 0}},
        // Past full scale from the first frame on, so the gain comes down at once, and stays down.
        {"past both 16-bit limits", {{30000, -30000, 5}, {10000, -10000, 5}}, {32766, -32766, 8}},
        {"once, on the whole sum", {{30000, -30000}, {30000, -30000}, {-30000, 30000}}, {30000, -30000}},
        {"nothing playing is silence", {}, {0, 0, 0}},
        {"longer than a mixing block", {ramp(600)}, ramp(600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer mixer(kMono);
        for (const auto& voice : c.voices)
            ASSERT_TRUE(mixer.play(clip(voice)));
        EXPECT_EQ(render(mixer, c.expected.size()), c.expected);
        EXPECT_EQ(mixer.voiceCount(), 0u) << "every voice has played to its end";
    }
}

TEST(Mixer, ASoundPlayedAgainOverlapsItselfAndVoicesEnd) {
    Mixer mixer(kMono);
    auto sound = clip({1, 2, 3, 4});
    mixer.play(sound);
    EXPECT_EQ(render(mixer, 2), (std::vector<std::int16_t>{1, 2}));
    mixer.play(sound);
    EXPECT_EQ(mixer.voiceCount(), 2u);
    EXPECT_EQ(render(mixer, 3), (std::vector<std::int16_t>{3 + 1, 4 + 2, 3}));
    EXPECT_EQ(mixer.voiceCount(), 1u) << "the first voice is done";
    EXPECT_EQ(render(mixer, 3), (std::vector<std::int16_t>{4, 0, 0}));
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST(Mixer, StampedVoicesStartAtTheirTimeInClockedWindows) {
    Mixer mixer(kMono);
    auto sound = clip({7, 7, 7, 7});
    // One frame is 1/8000 s: the voice is due 3 frames into a window starting at 10 s.
    mixer.play(sound, 10 + 3.0 / 8000);
    EXPECT_EQ(render(mixer, 2, 10.0), (std::vector<std::int16_t>{0, 0})) << "not due yet";
    EXPECT_EQ(mixer.voiceCount(), 1u) << "still waiting";
    EXPECT_EQ(render(mixer, 4, 10 + 2.0 / 8000), (std::vector<std::int16_t>{0, 7, 7, 7}));
    EXPECT_EQ(render(mixer, 2, 10 + 6.0 / 8000), (std::vector<std::int16_t>{7, 0}))
        << "carries on, not re-timed";

    // A voice stamped before the window starts at once; a device (no window time) starts every
    // voice at once.
    mixer.play(sound, 5.0);
    EXPECT_EQ(render(mixer, 1, 20.0), (std::vector<std::int16_t>{7}));
    mixer.stopAll();
    mixer.play(sound, 1e9);
    EXPECT_EQ(render(mixer, 2), (std::vector<std::int16_t>{7, 7}));
}

TEST(Mixer, RefusesClipsOfAnotherFormatAndBoundsItsVoices) {
    Mixer mixer(AudioFormat{44100, 2});
    EXPECT_FALSE(mixer.play(clip({1, 2}, kMono)));
    EXPECT_FALSE(mixer.play(nullptr));
    EXPECT_EQ(mixer.voiceCount(), 0u);

    auto stereo = clip(std::vector<std::int16_t>(200, 1), AudioFormat{44100, 2});
    for (std::size_t i = 0; i < Mixer::kMaxVoices + 5; ++i)
        mixer.play(stereo);
    EXPECT_EQ(mixer.voiceCount(), Mixer::kMaxVoices) << "the oldest are dropped";
    EXPECT_EQ(render(mixer, 1), (std::vector<std::int16_t>(2, static_cast<std::int16_t>(Mixer::kMaxVoices))));
}
