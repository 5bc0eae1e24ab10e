#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Where the app's sound goes: a backend behind this small interface, chosen by the host (the
// audio device on the desktop, a WAV file for the headless host, nothing at all). The mixer is the
// source: the output pulls interleaved signed 16-bit frames from it whenever it needs more.
class AudioOutput {
public:
    struct Format {
        int sampleRate = 44100;
        int channels = 2;
    };
    // Fills `frames` frames (frames x channels samples). A device calls it on its own thread.
    // `time` is the shared clock's time of the first frame, given by outputs that follow that clock
    // (a file), so a sound lands in them at the time it was played; a device gives none and plays
    // what was started as soon as it can.
    using Source = std::function<void(std::int16_t* samples, std::size_t frames, std::optional<double> time)>;

    virtual ~AudioOutput() = default;

    // For messages: "SDL audio", "file out/sound.wav", ...
    virtual std::string name() const = 0;
    // Starts pulling from `source`. False when the output cannot play (no device, a file that
    // cannot be written), with the reason in `whyNot`: the host says so and goes on silent.
    virtual bool start(const Format& format, Source source, std::string& whyNot) = 0;
    // Stops pulling and keeps what was played, if this output keeps it (a file is written now).
    // False when it could not be kept.
    virtual bool stop() = 0;
    // Outputs without a clock of their own (a file) pull what is due by `hostTime` of the shared
    // clock, which may be virtual; a device keeps its own time and ignores this. The headless
    // host calls it on every pass of the run loop and once more when it ends.
    virtual void pump(double hostTime) { (void)hostTime; }
    // False once the device it started on went away (unplugged, its sound server ended): the host
    // then stops it and tries again. Outputs that cannot lose their device are always playing.
    virtual bool isPlaying() const { return true; }
    // The file this output writes, for outputs that write one.
    virtual std::optional<std::string> file() const { return std::nullopt; }
};
