#include "AppTestSupport.h"
#include "platform/host/HostKeyResponder.h"
#include "platform/host/UIApplicationScene.h"

#include <cctype>

namespace {

class SoundboardTest : public AppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(launch());
        scene.setKeyHandler([](const std::string& key) { HostKeyResponder::deliverToKeyWindow(key); });
    }

    // Leaves only the sound file of the resource in the bundle.
    void onlySound(const std::string& resource) {
        for (const auto& name : soundResources())
            std::filesystem::remove(bundle.path() + "/" + name + ".wav");
        writeWAV(bundle.path() + "/" + resource + ".wav");
    }
    std::size_t voices() const { return Mixer::shared()->voiceCount(); }
    // The key shown on the button's label.
    std::string keyOf(int number) const {
        std::string title = button(number)->currentTitle().value_or("?");
        return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(title[0]))));
    }

    UIApplicationScene scene;
};

// With one sound file in the bundle, only its own button and its own key play anything: each
// button asks for the resource of its number, and a missing file is silence for that button only.
TEST_F(SoundboardTest, EachButtonAndItsKeyPlayTheirOwnResource) {
    for (int number = 1; number <= ClatterboxViewController::kSoundCount; ++number) {
        const std::string& resource = soundResources()[number - 1];
        SCOPED_TRACE(resource);
        onlySound(resource);
        Mixer::shared()->stopAll();
        for (int other = 1; other <= ClatterboxViewController::kSoundCount; ++other) {
            std::size_t before = voices();
            tap(other);
            EXPECT_EQ(voices() - before, other == number ? 1u : 0u) << "button " << other;
            before = voices();
            scene.keyDown(keyOf(other));
            EXPECT_EQ(voices() - before, other == number ? 1u : 0u) << "key " << keyOf(other);
        }
    }
}

TEST_F(SoundboardTest, TapsOverlapInsteadOfCuttingEachOtherOff) {
    writeWAV(bundle.path() + "/ooo.wav");
    writeWAV(bundle.path() + "/applaus.wav");
    tap(20);
    tap(20);
    tap(6);
    EXPECT_EQ(voices(), 3u);
}

TEST_F(SoundboardTest, AFileThatDoesNotDecodeIsSilenceForItsButtonOnly) {
    std::ofstream(bundle.path() + "/intel.wav") << "not a sound";
    writeWAV(bundle.path() + "/siren.wav");
    tap(18);
    EXPECT_EQ(voices(), 0u);
    tap(21);
    EXPECT_EQ(voices(), 1u);
}

TEST_F(SoundboardTest, OtherKeysPlayNothingAndKeysStopWhenAnotherWindowIsKey) {
    for (const auto& name : soundResources())
        writeWAV(bundle.path() + "/" + name + ".wav");
    for (const char* key : {"z", "return", "space", "F", "10", ""})
        scene.keyDown(key);
    EXPECT_EQ(voices(), 0u);

    // A landing page's full-screen window takes the keys away from the soundboard.
    auto other = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    other->makeKeyAndVisible();
    scene.keyDown("1");
    EXPECT_EQ(voices(), 0u);
    appDelegate()->window()->makeKeyAndVisible();
    scene.keyDown("1");
    EXPECT_EQ(voices(), 1u);
}

} // namespace
