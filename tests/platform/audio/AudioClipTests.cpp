#include "WAVBytes.h"

#include "platform/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const AudioFormat kDevice{44100, 2};

std::shared_ptr<const AudioClip> decoded(const std::vector<std::uint8_t>& bytes) {
    auto result = AudioClip::decode(bytes, kDevice);
    if (auto* problem = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *problem;
        return nullptr;
    }
    return std::get<std::shared_ptr<const AudioClip>>(result);
}

} // namespace

TEST(AudioClip, ConvertsOtherFormatsToTheMixersKeepingTheirLength) {
    struct Case {
        const char* name;
        int rate, channels, bits;
        std::int32_t sample; // every sample of the file
        std::int16_t expectedSign;
    };
    const Case cases[] = {
        {"8-bit mono at 22050 Hz", 22050, 1, 8, 0xE0, 1},
        {"16-bit mono at 48000 Hz", 48000, 1, 16, -12000, -1},
        {"16-bit stereo at 44100 Hz, as it is", 44100, 2, 16, 1234, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int frames = c.rate / 2; // half a second
        auto clip = decoded(
            pcmWAV(c.rate, c.channels, c.bits, std::vector<std::int32_t>(frames * c.channels, c.sample)));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->format(), kDevice);
        EXPECT_NEAR(clip->duration(), 0.5, 0.002) << clip->frames() << " frames";
        // A steady signal stays steady, on both channels, with its sign (away from the ends, where
        // a resampler may ramp).
        std::int16_t middle = clip->samples()[clip->frames()];
        EXPECT_EQ(clip->samples()[clip->frames() + 1], middle);
        EXPECT_GT(middle * c.expectedSign, 1000);
    }
    auto exact = decoded(pcmWAV(44100, 2, 16, {1, -2, 3, -4}));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->samples(), (std::vector<std::int16_t>{1, -2, 3, -4}));
}

TEST(AudioClip, RefusesWhatIsNotASoundItCanTake) {
    std::vector<std::uint8_t> overlong = riff({{"fmt ", formatChunk(8000, 1, 8)}, {"data", {1, 2, 3, 4}}});
    overlong[40] = 0xFF; // the data chunk claims far more than the file holds
    std::vector<std::uint8_t> tooLarge = pcmWAV(44100, 1, 16, {});
    tooLarge.resize(AudioClip::kMaxFileBytes + 1);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not RIFF", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a chunk longer than the file", overlong},
        {"no data chunk", riff({{"fmt ", formatChunk(8000, 1, 8)}})},
        {"no format chunk", riff({{"data", {1, 2, 3, 4}}})},
        {"an encoding SDL does not know",
         riff({{"fmt ", formatChunk(8000, 1, 16, 0x55)}, {"data", {1, 2, 3, 4}}})},
        {"no channels", riff({{"fmt ", formatChunk(8000, 0, 16)}, {"data", {1, 2, 3, 4}}})},
        {"longer than a system sound may be",
         riff({{"fmt ", formatChunk(8000, 1, 8)},
               {"data", std::vector<std::uint8_t>(
                            static_cast<std::size_t>(8000 * (AudioClip::kMaxSeconds + 1)), 128)}})},
        {"an absurd sample rate", pcmWAV(10, 1, 16, {1, 2, 3})},
        {"over the size bound", tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = AudioClip::decode(c.bytes, kDevice);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_FALSE(std::get<std::string>(result).empty());
    }
    EXPECT_TRUE(std::holds_alternative<std::string>(AudioClip::load("/nonexistent/boing.wav", kDevice)));
}
