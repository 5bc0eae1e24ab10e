#include "platform/audio/AudioClip.h"
#include "tools/sounds/SoundSynthesizer.h"
#include "tools/sounds/WAVEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

TEST(GeneratedSounds, TheSoundboardsSoundsDecodeAreShortAudibleAndDistinct) {
    const std::vector<std::string> table{
        "yehaw",      "train",  "toilet",     "boing", "cartoon", "applaus", "blip", "boom",
        "cartoonrun", "chirps", "fart",       "floop", "fox",     "glass",   "gong", "gunshots",
        "hallelujah", "intel",  "lightsaber", "ooo",   "siren",   "rooster"};
    EXPECT_EQ(SoundSynthesizer::names(), table);

    std::set<std::vector<std::int16_t>> distinct;
    for (const std::string& name : SoundSynthesizer::names()) {
        SCOPED_TRACE(name);
        auto samples = SoundSynthesizer::synthesize(name);
        ASSERT_TRUE(samples);
        EXPECT_EQ(SoundSynthesizer::synthesize(name), samples) << "the same every time";
        auto decoded =
            AudioClip::decode(WAVEncoder::encode(*samples, SoundSynthesizer::kSampleRate, 1), AudioFormat{});
        ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const AudioClip>>(decoded))
            << std::get<std::string>(decoded);
        const auto& clip = std::get<std::shared_ptr<const AudioClip>>(decoded);
        EXPECT_GT(clip->duration(), 0.1);
        EXPECT_LT(clip->duration(), SoundSynthesizer::kMaxSeconds);
        int peak = 0;
        for (std::int16_t sample : clip->samples())
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        EXPECT_GT(peak, 8000) << "audible";
        EXPECT_LT(peak, 32767) << "not clipped";
        distinct.insert(*samples);
    }
    EXPECT_EQ(distinct.size(), table.size());
    EXPECT_FALSE(SoundSynthesizer::synthesize("applause"));
}
