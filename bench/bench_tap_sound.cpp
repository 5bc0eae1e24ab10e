// Tap-to-sound latency on the headless path: from a touch delivered to a button whose action plays
// a system sound (created from its file and played, as the soundboard does on every tap) to the
// first non-silent sample that the host's sound output pulls from the mixer. The output is the
// headless host's WAV file, pumped as the host pumps it, once per pass of the run loop.

#include "platform/audio/AudioServices.h"
#include "platform/audio/Mixer.h"
#include "platform/foundation/Clock.h"
#include "platform/host/UIApplicationScene.h"
#include "platform/host/WAVFileOutput.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIWindow.h"
#include "tools/sounds/SoundSynthesizer.h"
#include "tools/sounds/WAVEncoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Moment = std::chrono::steady_clock::time_point;

constexpr int kTaps = 300;
constexpr double kTargetMilliseconds = 15;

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
    std::filesystem::remove_all(directory);

    double median = percentile(laterTaps, 0.5), worst = percentile(laterTaps, 0.95);
    double firstWorst = *std::max_element(firstTaps.begin(), firstTaps.end());
    bool met = worst <= kTargetMilliseconds && firstWorst <= kTargetMilliseconds;
    std::printf(
        "tap to first non-silent sample, headless: median %.3f ms, 95th percentile %.3f ms; first tap of "
        "each sound (decoding it) at most %.3f ms [target: <= %.0f ms%s]\n",
        median, worst, firstWorst, kTargetMilliseconds, met ? "" : ", MISSED");
    return 0;
}
