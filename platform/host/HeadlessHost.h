#pragma once

#include "platform/host/Host.h"
#include "platform/host/InputScript.h"
#include "platform/host/ScriptPlayer.h"

#include <memory>
#include <optional>

class Clock;

// Runs the app with no window: input from a script, the display tick running as on a screen, a
// frame drawn only where the script asks for a screenshot (and only when the screen changed since
// the last one) and written as a PNG file, URLs recorded and shown on standard output but never
// handed on. The app's sound goes to the audio output, if there is one (Host::create gives it a
// WAV file), on the same clock as the script. The run ends at the script's quit, or right after its
// last step when it has none; without a script the app is shown for
// HostOptions::kDefaultHeadlessSeconds, then "screen.png" is written.
//
// On the virtual clock (a ManualClock, installed for the host's life unless one is already the
// shared clock) time moves in steps of one frame interval, as fast as the work allows, so a
// one-minute script takes a fraction of a second. Sockets and threads still need real time:
// between two steps the loop waits up to realPollPerStep for them (networkPollPerStep while a
// connection is loading), and keeps handling what arrives before moving time on, so a reply
// from a local server lands within a few virtual frames even on a busy machine, while a server
// that stalls still meets its time-out after a few seconds of real time.
class HeadlessHost final : public Host {
public:
    static constexpr double kFrameInterval = 1.0 / 60;

    struct Configuration {
        double scale = HostOptions::kDefaultScale;
        std::string outputDirectory = ".";
        std::optional<InputScript> script;
        bool virtualClock = false;
        // Real seconds; 0 polls without waiting.
        double realPollPerStep = 0.0001;
        double networkPollPerStep = 0.002;
    };

    HeadlessHost(std::shared_ptr<HostScene> scene, Configuration configuration);
    ~HeadlessHost() override;

    std::string name() const override { return "headless"; }
    int run() override;
    void quit() override;
    bool usesVirtualClock() const { return configuration_.virtualClock; }

protected:
    bool handOver(const std::string& url) override;

private:
    void runVirtually();
    void pumpAudio();

    Configuration configuration_;
    std::shared_ptr<Clock> previousClock_;
    std::unique_ptr<ScriptPlayer> player_;
    bool quitRequested_ = false;
    bool running_ = false;
};
