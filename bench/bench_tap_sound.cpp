// Tap-to-sound latency: from a touch delivered to a button whose action plays a system sound
// (created from its file and played, as the soundboard does on every tap) to the first non-silent
// sample that the host's sound output pulls from the mixer.
//
// Headless, the output is the WAV file, pumped as the host pumps it, once per pass of the run loop.
// On the desktop it is the audio device (SDL's dummy driver unless SDL_AUDIODRIVER names another),
// opened as the desktop host opens it, pulling on its own thread at its own pace; taps come at
// random moments of its cycle, as a person's do. There the latency runs until the sample is heard:
// to the device's callback that takes it, plus its place in that buffer, plus one whole buffer of
// the size the device was opened with, which is still playing ahead of it.

#include "platform/audio/AudioServices.h"
#include "platform/audio/Mixer.h"
#include "platform/foundation/Clock.h"
#include "platform/host/SDLAudioOutput.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/host/WAVFileOutput.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIWindow.h"
#include "tools/sounds/SoundSynthesizer.h"
#include "tools/sounds/WAVEncoder.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Moment = std::chrono::steady_clock::time_point;

constexpr int kTaps = 300;
constexpr double kTargetMilliseconds = 15;
constexpr int kDesktopTaps = 200;
constexpr double kDesktopTargetMilliseconds = 10;

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

double millisecondsBetween(Moment from, Moment to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main() {
    // The soundboard's own sounds, in a resource directory of the bench's own.
    std::string directory = (std::filesystem::temp_directory_path() / "clatterbox-bench-tap-sound").string();
    std::filesystem::create_directories(directory);
    std::vector<std::string> paths;
    for (const std::string& name : SoundSynthesizer::names()) {
        std::string path = directory + "/" + name + ".wav";
        if (!WAVEncoder::writeFile(path, *SoundSynthesizer::synthesize(name), SoundSynthesizer::kSampleRate,
                                   1)) {
            std::printf("cannot write %s\n", path.c_str());
            return 1;
        }
        paths.push_back(path);
    }

    std::size_t next = 0;
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(20, 40, 90, 60));
    button->addTarget(
        nullptr,
        [&](UIControl&, const std::shared_ptr<UIEvent>&) {
            SystemSoundID sound = 0;
            AudioServicesCreateSystemSoundID(paths[next++ % paths.size()], &sound);
            AudioServicesPlaySystemSound(sound);
        },
        UIControlEventTouchUpInside);
    window->addSubview(button);
    window->makeKeyAndVisible();
    UIApplicationScene scene;

    std::optional<Moment> firstSound;
    const std::shared_ptr<Mixer>& mixer = Mixer::shared();
    const auto channels = static_cast<std::size_t>(mixer->format().channels);
    WAVFileOutput output(directory + "/bench.wav");
    std::string whyNot;
    bool started = output.start(
        {mixer->format().sampleRate, mixer->format().channels},
        [&](std::int16_t* samples, std::size_t frames, std::optional<double> time) {
            mixer->render(samples, frames, time);
            if (!firstSound &&
                std::any_of(samples, samples + frames * channels, [](std::int16_t s) { return s != 0; }))
                firstSound = std::chrono::steady_clock::now();
        },
        whyNot);
    if (!started) {
        std::printf("cannot write the sound: %s\n", whyNot.c_str());
        return 1;
    }

    std::vector<double> firstTaps, laterTaps;
    CGPoint inside{60, 70};
    output.pump(Clock::shared().now());
    for (int tap = 0; tap < kTaps; ++tap) {
        mixer->stopAll();
        output.pump(Clock::shared().now());
        firstSound.reset();
        Moment touched = std::chrono::steady_clock::now();
        scene.touch(TouchPhase::Began, inside);
        scene.touch(TouchPhase::Ended, inside);
        // The host pumps on its next pass; a pass with less than a frame due pulls nothing yet.
        for (int pass = 0; !firstSound && pass < 100000; ++pass)
            output.pump(Clock::shared().now());
        if (!firstSound) {
            std::printf("tap %d was never heard\n", tap);
            return 1;
        }
        double latency = millisecondsBetween(touched, *firstSound);
        (tap < static_cast<int>(paths.size()) ? firstTaps : laterTaps).push_back(latency);
    }
    output.stop();

    double median = percentile(laterTaps, 0.5), worst = percentile(laterTaps, 0.95);
    double firstWorst = *std::max_element(firstTaps.begin(), firstTaps.end());
    bool met = worst <= kTargetMilliseconds && firstWorst <= kTargetMilliseconds;
    std::printf(
        "tap to first non-silent sample, headless: median %.3f ms, 95th percentile %.3f ms; first tap of "
        "each sound (decoding it) at most %.3f ms [target: <= %.0f ms%s]\n",
        median, worst, firstWorst, kTargetMilliseconds, met ? "" : ", MISSED");

    // The desktop: the device pulls on its own thread; what it takes is noted there.
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::mutex heardMutex;
    // A pull that began before the tap cannot hold its sound, and may still hold the last one's.
    std::optional<Moment> listeningSince;
    std::optional<Moment> heardAt;
    std::size_t heardOffset = 0;
    SDLAudioOutput device;
    started = device.start(
        {mixer->format().sampleRate, mixer->format().channels},
        [&](std::int16_t* samples, std::size_t frames, std::optional<double> time) {
            Moment begun = std::chrono::steady_clock::now();
            mixer->render(samples, frames, time);
            Moment now = std::chrono::steady_clock::now();
            auto loud =
                std::find_if(samples, samples + frames * channels, [](std::int16_t s) { return s != 0; });
            std::lock_guard lock(heardMutex);
            if (listeningSince && begun >= *listeningSince && !heardAt &&
                loud != samples + frames * channels) {
                heardAt = now;
                heardOffset = static_cast<std::size_t>(loud - samples) / channels;
            }
        },
        whyNot);
    if (!started) {
        std::printf("no audio device: %s\n", whyNot.c_str());
        return 1;
    }
    const double rate = mixer->format().sampleRate;
    const double bufferMilliseconds = device.bufferFrames() * 1000.0 / rate;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> pause(0, 2 * bufferMilliseconds);
    std::vector<double> desktopTaps;
    for (int tap = 0; tap < kDesktopTaps; ++tap) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pause(random)));
        Moment touched = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(heardMutex);
            heardAt.reset();
            listeningSince = touched;
        }
        scene.touch(TouchPhase::Began, inside);
        scene.touch(TouchPhase::Ended, inside);
        std::optional<Moment> heard;
        std::size_t offset = 0;
        for (Moment giveUp = touched + std::chrono::seconds(2);
             !heard && std::chrono::steady_clock::now() < giveUp;) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard lock(heardMutex);
            heard = heardAt;
            offset = heardOffset;
        }
        if (!heard) {
            std::printf("desktop tap %d was never heard\n", tap);
            return 1;
        }
        desktopTaps.push_back(millisecondsBetween(touched, *heard) + offset * 1000.0 / rate +
                              bufferMilliseconds);
        mixer->stopAll();
    }
    std::string driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
    const int bufferFrames = device.bufferFrames();
    device.stop();
    std::filesystem::remove_all(directory);
    double desktopMedian = percentile(desktopTaps, 0.5);
    std::printf(
        "tap to first non-silent sample heard, desktop (%s driver, %d-frame buffer, %.2f ms, counted in): "
        "median %.3f ms, 95th percentile %.3f ms [target: median <= %.0f ms%s]\n",
        driver.c_str(), bufferFrames, bufferMilliseconds, desktopMedian, percentile(desktopTaps, 0.95),
        kDesktopTargetMilliseconds, desktopMedian <= kDesktopTargetMilliseconds ? "" : ", MISSED");
    return 0;
}
