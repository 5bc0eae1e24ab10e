#pragma once

#include "platform/host/AudioOutput.h"

#include <cstdint>

// The desktop's sound: an SDL audio device whose callback pulls from the source. It asks for a
// buffer of kBufferFrames (under 6 ms at 44.1 kHz, so that a tap is heard at once) and takes the
// size the device grants: a device that insists on another size then fills its own buffer
// directly, instead of SDL adding a buffer of its own between the two. The device is opened in
// the source's own format; SDL converts if the hardware wants another.
class SDLAudioOutput final : public AudioOutput {
public:
    static constexpr int kBufferFrames = 256;

    SDLAudioOutput() = default;
    ~SDLAudioOutput() override;
    SDLAudioOutput(const SDLAudioOutput&) = delete;
    SDLAudioOutput& operator=(const SDLAudioOutput&) = delete;

    std::string name() const override { return "SDL audio"; }
    bool start(const Format& format, Source source, std::string& whyNot) override;
    bool stop() override;
    bool isPlaying() const override;

    // The buffer the device was opened with, in frames; 0 while it is not open.
    int bufferFrames() const { return bufferFrames_; }

private:
    static void fill(void* userData, std::uint8_t* stream, int length);

    Format format_;
    Source source_;
    std::uint32_t device_ = 0;
    int bufferFrames_ = 0;
    bool audioStarted_ = false;
};
