#include "WAVBytes.h"
#include "tests/support/TestSupport.h"

#include "platform/audio/AudioServices.h"
#include "platform/audio/Mixer.h"
#include "platform/foundation/NSURL.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A stereo 44.1 kHz file of `frames` frames, every sample `value`: no conversion, so the mix
// shows exactly which sounds play.
std::vector<std::uint8_t> steady(std::int16_t value, int frames) {
    return pcmWAV(44100, 2, 16, std::vector<std::int32_t>(static_cast<std::size_t>(frames) * 2, value));
}

class AudioServicesTest : public ::testing::Test {
protected:
    AudioServicesTest() { Mixer::shared()->stopAll(); }
    ~AudioServicesTest() override { Mixer::shared()->stopAll(); }

    std::vector<std::int16_t> renderShared(std::size_t frames) {
        std::vector<std::int16_t> out(frames * 2);
        Mixer::shared()->render(out.data(), frames);
        return out;
    }

    TemporaryDirectory directory;
};

} // namespace

TEST_F(AudioServicesTest, AMissingOrUndecodableFileIsSilenceForItsSoundOnly) {
    std::string good = directory.path() + "/boing.wav", damaged = directory.path() + "/fart.wav";
    writeFile(good, steady(1000, 8));
    writeFile(damaged, {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a'});

    SystemSoundID goodID = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(good, &goodID), kAudioServicesNoError);
    EXPECT_NE(goodID, 0u);
    struct Case {
        const char* name;
        std::string path;
    };
    const Case failing[] = {
        {"undecodable", damaged},
        {"missing", directory.path() + "/ooo.wav"},
        {"a directory", directory.path()},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.name);
        SystemSoundID id = 77;
        EXPECT_EQ(AudioServicesCreateSystemSoundID(c.path, &id), kAudioServicesSystemSoundUnspecifiedError);
        EXPECT_EQ(id, 0u);
        AudioServicesPlaySystemSound(id);
    }
    AudioServicesPlaySystemSound(goodID);
    AudioServicesPlaySystemSound(0xDEAD);
    EXPECT_EQ(Mixer::shared()->voiceCount(), 1u) << "only the good sound plays";
    std::vector<std::int16_t> expected(16, 1000);
    expected.resize(20, 0);
    EXPECT_EQ(renderShared(10), expected);
}

TEST_F(AudioServicesTest, TheSameUnchangedFileIsOneSoundDecodedOnce) {
    std::string path = directory.path() + "/gong.wav";
    writeFile(path, steady(500, 4));
    SystemSoundID first = 0, second = 0, byURL = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(path, &first), kAudioServicesNoError);
    ASSERT_EQ(AudioServicesCreateSystemSoundID(directory.path() + "/./gong.wav", &second),
              kAudioServicesNoError);
    ASSERT_EQ(AudioServicesCreateSystemSoundID(NSURL::fileURLWithPath(path), &byURL), kAudioServicesNoError);
    EXPECT_EQ(second, first);
    EXPECT_EQ(byURL, first);

    // A tap plays it once more over itself.
    AudioServicesPlaySystemSound(first);
    AudioServicesPlaySystemSound(second);
    EXPECT_EQ(renderShared(1), (std::vector<std::int16_t>{1000, 1000}));

    // A changed file is a new sound; the old identifier keeps the old one.
    writeFile(path, steady(-300, 6));
    SystemSoundID changed = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(path, &changed), kAudioServicesNoError);
    EXPECT_NE(changed, first);
    Mixer::shared()->stopAll();
    AudioServicesPlaySystemSound(first);
    AudioServicesPlaySystemSound(changed);
    EXPECT_EQ(renderShared(1), (std::vector<std::int16_t>{200, 200}));

    // One disposal per creation.
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(first), kAudioServicesNoError);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(first), kAudioServicesNoError);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(first), kAudioServicesNoError);
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(first), kAudioServicesBadSpecifierError);
    Mixer::shared()->stopAll();
    AudioServicesPlaySystemSound(first);
    EXPECT_EQ(Mixer::shared()->voiceCount(), 0u);
}

TEST_F(AudioServicesTest, RefusesWhatIsNotAFile) {
    SystemSoundID id = 5;
    EXPECT_EQ(AudioServicesCreateSystemSoundID(NSURL::URLWithString("http://127.0.0.1/boing.wav"), &id),
              kAudio_ParamError);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(AudioServicesCreateSystemSoundID(std::shared_ptr<const NSURL>(), &id), kAudio_ParamError);
    EXPECT_EQ(AudioServicesCreateSystemSoundID("", &id), kAudio_ParamError);
    EXPECT_EQ(AudioServicesCreateSystemSoundID(directory.path(), nullptr), kAudio_ParamError);
}
