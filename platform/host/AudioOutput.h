#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    using Source = std::function<void(std::int16_t* samples, std::size_t frames)>;

    virtual ~AudioOutput() = default;

    // For messages: "SDL audio", "file out/sound.wav", ...
    virtual std::string name() const = 0;
    // Starts pulling from `source`. False when the output cannot play (no device, a file that
    // cannot be written): the host says so and goes on silent.
    virtual bool start(const Format& format, Source source) = 0;
    virtual void stop() = 0;
    // Outputs without a clock of their own (a file) pull what is due by `hostTime` of the shared
    // clock, which may be virtual; a device keeps its own time and ignores this. The headless
    // host calls it on every pass of the run loop and once more when it ends.
    virtual void pump(double hostTime) { (void)hostTime; }
};
