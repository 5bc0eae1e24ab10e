#include "HostTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTime.h"

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioServices.h"
#include "platform/audio/Mixer.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/Host.h"
#include "platform/host/LayerScene.h"
#include "platform/host/SDLAudioOutput.h"
#include "platform/host/WAVFileOutput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>

namespace {

constexpr int kRate = 44100;

// A tenth of a second of a steady stereo signal, in the mixer's own format.
std::string writeBeep(const std::string& directory) {
    std::string path = directory + "/beep.wav";
    const std::uint32_t frames = kRate / 10, dataBytes = frames * 4;
    std::ofstream file(path, std::ios::binary);
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            file.put(static_cast<char>(value >> (8 * i)));
    };
    file << "RIFF";
    put(36 + dataBytes, 4);
    file << "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(kRate, 4);
    put(kRate * 4, 4);
    put(4, 2);
    put(16, 2);
    file << "data";
    put(dataBytes, 4);
    for (std::uint32_t i = 0; i < frames * 2; ++i)
        put(2000, 2);
    return path;
}

HeadlessHost::Configuration virtualRun(const std::string& output, std::string_view steps) {
    HeadlessHost::Configuration configuration;
    configuration.scale = 1;
    configuration.outputDirectory = output;
    configuration.script = std::get<InputScript>(InputScript::parse(steps));
    configuration.virtualClock = true;
    configuration.realPollPerStep = 0;
    return configuration;
}

// A sound card that is there only while the shared clock is inside one of its spans: outside
// them SDL is pointed at a driver that does not exist, inside them at its dummy driver, which
// pulls in real time as a card would, and a card that was playing stops playing once its span
// ends (as one unplugged, or whose sound server ended). It keeps the times it was asked to start
// at and watches what it pulls.
class ScheduledDevice final : public AudioOutput {
public:
    struct Span {
        double from;
        double until = std::numeric_limits<double>::infinity();
    };
    explicit ScheduledDevice(std::vector<Span> spans) : spans_(std::move(spans)) {}

    std::string name() const override { return "scheduled device"; }
    bool start(const Format& format, Source source, std::string& whyNot) override {
        attempts_.push_back(Clock::shared().now());
        ScopedEnvironment driver("SDL_AUDIODRIVER", isThere() ? "dummy" : "no-such-driver");
        return device_.start(
            format,
            [this, source = std::move(source)](std::int16_t* samples, std::size_t frames,
                                               std::optional<double> time) {
                source(samples, frames, time);
                heard(samples, frames * 2);
            },
            whyNot);
    }
    bool stop() override { return device_.stop(); }
    bool isPlaying() const override { return device_.isPlaying() && isThere(); }

    const std::vector<double>& attempts() const { return attempts_; }
    int loudest() {
        std::lock_guard lock(mutex_);
        return loudest_;
    }
    // Waits, in real time and within a bound, until the device has pulled `samples` non-silent
    // samples since the last forgetHeard().
    bool waitUntilHeard(std::size_t samples) {
        std::unique_lock lock(mutex_);
        return pulled_.wait_for(lock, std::chrono::seconds(10), [&] { return nonSilent_ >= samples; });
    }
    void forgetHeard() {
        std::lock_guard lock(mutex_);
        nonSilent_ = 0;
    }

private:
    bool isThere() const {
        const double now = Clock::shared().now();
        return std::any_of(spans_.begin(), spans_.end(),
                           [&](const Span& span) { return now >= span.from && now < span.until; });
    }
    void heard(const std::int16_t* samples, std::size_t count) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < count; ++i) {
            if (samples[i] != 0)
                ++nonSilent_;
            loudest_ = std::max(loudest_, std::abs(static_cast<int>(samples[i])));
        }
        pulled_.notify_all();
    }

    std::vector<Span> spans_;
    SDLAudioOutput device_;
    std::vector<double> attempts_;
    std::mutex mutex_;
    std::condition_variable pulled_;
    std::size_t nonSilent_ = 0;
    int loudest_ = 0;
};

class AudioOutputTest : public ::testing::Test {
protected:
    AudioOutputTest() { Mixer::shared()->stopAll(); }
    ~AudioOutputTest() override { Mixer::shared()->stopAll(); }

    VirtualTime time;
    TemporaryDirectory output;
};

} // namespace

TEST_F(AudioOutputTest, TheHeadlessHostWritesTheSoundOnTheRunsTimeline) {
    SystemSoundID beep = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(writeBeep(output.path()), &beep), kAudioServicesNoError);
    auto scene = std::make_shared<LayerScene>();
    scene->setRootLayers({screenLayer()});
    scene->setTouchHandler([&](TouchPhase phase, CGPoint) {
        if (phase == TouchPhase::Began)
            AudioServicesPlaySystemSound(beep);
    });
    HeadlessHost host(scene, virtualRun(output.path(), "at 1 tap 160 240\nat 1.5 tap 160 240\nat 2 quit\n"));
    std::string path = output.path() + "/run.wav";
    host.setAudioOutput(std::make_shared<WAVFileOutput>(path));

    testing::internal::CaptureStdout();
    EXPECT_EQ(host.run(), 0);
    std::string said = testing::internal::GetCapturedStdout();

    EXPECT_EQ(said, "clatterbox: wrote " + path + "\n");
    EXPECT_EQ(host.writtenFiles(), std::vector<std::string>{path});
    auto loaded = AudioClip::load(path, AudioFormat{kRate, 2});
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const AudioClip>>(loaded))
        << std::get<std::string>(loaded);
    const AudioClip& sound = *std::get<std::shared_ptr<const AudioClip>>(loaded);
    // The whole run, at the virtual clock's pace (which ends within a frame of the quit).
    EXPECT_GE(sound.duration(), 2.0 - 0.001);
    EXPECT_LE(sound.duration(), 2.0 + HeadlessHost::kFrameInterval + 0.001);
    std::vector<std::size_t> onsets;
    for (std::size_t frame = 0; frame < sound.frames(); ++frame) {
        bool loud = sound.samples()[2 * frame] != 0;
        bool wasLoud = frame > 0 && sound.samples()[2 * frame - 2] != 0;
        if (loud && !wasLoud)
            onsets.push_back(frame);
    }
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_NEAR(static_cast<double>(onsets[0]) / kRate, 1.0, 0.001);
    EXPECT_NEAR(static_cast<double>(onsets[1]) / kRate, 1.5, 0.001);
    EXPECT_EQ(sound.samples()[2 * (onsets[0] + kRate / 20)], 2000);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(output.path()), {}), 2)
        << "the beep and the sound file, no temporary left behind";
}

TEST_F(AudioOutputTest, ASoundFileThatCannotBeWrittenFailsTheRunButNotTheApp) {
    std::ofstream(output.path() + "/taken") << "a file, not a directory";
    std::string path = output.path() + "/taken/sound.wav";
    HeadlessHost host(std::make_shared<LayerScene>(), virtualRun(output.path(), "at 1 quit\n"));
    host.setAudioOutput(std::make_shared<WAVFileOutput>(path));
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(), 1);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("clatterbox: could not write " + path + " (", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(host.writtenFiles().empty());
}

TEST_F(AudioOutputTest, TheHeadlessHostsSoundGoesToItsFileInTheOutputDirectory) {
    HostOptions options;
    options.headless = true;
    options.outputDirectory = output.path();
    options.audioOutputFileName = "demo.wav";
    auto created = Host::create(options, std::make_shared<LayerScene>());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Host>>(created));
    auto& audio = std::get<std::unique_ptr<Host>>(created)->audioOutput();
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->file(), std::filesystem::absolute(output.path() + "/demo.wav").string());
}

TEST_F(AudioOutputTest, AnAudioDeviceThatAppearsLaterIsUsedFromThenOn) {
    SystemSoundID beep = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(writeBeep(output.path()), &beep), kAudioServicesNoError);
    const double start = time.now();
    auto device = std::make_shared<ScheduledDevice>(std::vector<ScheduledDevice::Span>{{start + 3}});
    auto scene = std::make_shared<LayerScene>();
    scene->setRootLayers({screenLayer()});
    int taps = 0;
    bool heardOnceThere = false;
    scene->setTouchHandler([&](TouchPhase phase, CGPoint) {
        if (phase != TouchPhase::Began)
            return;
        AudioServicesPlaySystemSound(beep);
        // The device pulls on its own thread, in real time; the virtual run waits for it here.
        if (++taps == 2)
            heardOnceThere = device->waitUntilHeard(2 * kRate / 10);
    });
    HeadlessHost host(scene, virtualRun(output.path(), "at 1 tap 160 240\nat 5 tap 160 240\nat 6 quit\n"));
    host.setAudioOutput(device);

    testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(), 0);
    std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(errors.rfind("clatterbox: no audio device (SDL could not start its audio: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "said once, not at every try: " << errors;
    ASSERT_EQ(device->attempts().size(), 3u) << "at the start, then every 2 s until the device is there";
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(device->attempts()[i], start + static_cast<double>(i) * Host::kAudioRetryInterval,
                    HeadlessHost::kFrameInterval);
    EXPECT_TRUE(heardOnceThere) << "a tap after the device appeared reaches it";
    EXPECT_EQ(device->loudest(), 2000) << "the tap made while there was no device is not played over it late";
}

TEST_F(AudioOutputTest, AnAudioDeviceThatGoesAwayIsLetGoAndTheNextOneIsUsed) {
    SystemSoundID beep = 0;
    ASSERT_EQ(AudioServicesCreateSystemSoundID(writeBeep(output.path()), &beep), kAudioServicesNoError);
    const double start = time.now();
    // There at the start, gone from 3 s (between two looks), back from 7 s.
    auto device = std::make_shared<ScheduledDevice>(
        std::vector<ScheduledDevice::Span>{{start, start + 3}, {start + 7}});
    auto scene = std::make_shared<LayerScene>();
    scene->setRootLayers({screenLayer()});
    int taps = 0;
    bool heardBefore = false, heardAfter = false;
    scene->setTouchHandler([&](TouchPhase phase, CGPoint) {
        if (phase != TouchPhase::Began)
            return;
        ++taps;
        device->forgetHeard();
        AudioServicesPlaySystemSound(beep);
        // The device pulls on its own thread, in real time; the virtual run waits for it here.
        if (taps == 1)
            heardBefore = device->waitUntilHeard(2 * kRate / 10);
        if (taps == 3)
            heardAfter = device->waitUntilHeard(2 * kRate / 10);
    });
    HeadlessHost host(
        scene,
        virtualRun(output.path(), "at 1 tap 160 240\nat 5 tap 160 240\nat 9 tap 160 240\nat 10 quit\n"));
    host.setAudioOutput(device);

    testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(), 0);
    std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(errors, "clatterbox: the audio device went away, silent until one appears\n");
    // Found gone at the look at 4 s and tried again at once, then at every look until it is back.
    const std::vector<double> expected = {start, start + 4, start + 6, start + 8};
    ASSERT_EQ(device->attempts().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(device->attempts()[i], expected[i], HeadlessHost::kFrameInterval);
    EXPECT_TRUE(heardBefore) << "a tap reaches the device while it is there";
    EXPECT_TRUE(heardAfter) << "a tap after the device came back reaches it";
    EXPECT_EQ(device->loudest(), 2000) << "the tap made while it was gone is not played over the next one";
}

TEST(SDLAudioOutput, OpensTheDeviceOrSaysWhyNot) {
    struct Case {
        const char* driver;
        bool opens;
    };
    const Case cases[] = {{"dummy", true}, {"no-such-driver", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        ScopedEnvironment driver("SDL_AUDIODRIVER", c.driver);
        SDLAudioOutput output;
        std::string whyNot;
        bool started = output.start(
            {kRate, 2},
            [](std::int16_t* samples, std::size_t frames, std::optional<double>) {
                std::fill_n(samples, 2 * frames, 0);
            },
            whyNot);
        EXPECT_EQ(started, c.opens) << whyNot;
        EXPECT_EQ(whyNot.empty(), c.opens) << whyNot;
        EXPECT_EQ(output.isPlaying(), c.opens);
        if (c.opens) {
            EXPECT_LE(output.bufferFrames(), 256) << "a buffer of under 6 ms where the driver grants it";
        }
        EXPECT_TRUE(output.stop());
        EXPECT_EQ(output.bufferFrames(), 0);
        EXPECT_FALSE(output.isPlaying());
    }
}

TEST(DesktopHost, WithoutAnAudioDeviceSaysSoOnceAndGoesOnSilent) {
    ScopedEnvironment video("SDL_VIDEODRIVER", "offscreen");
    ScopedEnvironment noEGL("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so");
    ScopedEnvironment audio("SDL_AUDIODRIVER", "no-such-driver");
    auto scene = std::make_shared<LayerScene>();
    scene->setRootLayers({screenLayer()});
    HostOptions options;
    options.scale = 1;
    auto created = Host::create(options, scene);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Host>>(created));
    Host& host = *std::get<std::unique_ptr<Host>>(created);
    if (host.name() != "desktop")
        GTEST_SKIP() << "SDL has no offscreen driver here";
    SDL_Event close{};
    close.type = SDL_QUIT;
    SDL_PushEvent(&close);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.run(), 0) << "silence is not a failure";
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("clatterbox: no audio device (SDL could not start its audio: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("), silent\n"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}
