#pragma once

#include "platform/host/AudioOutput.h"

#include <cstdint>

// The desktop's sound: an SDL audio device whose callback pulls from the source, with a buffer of
// kBufferFrames (about 12 ms at 44.1 kHz, short enough that a tap is heard at once). The device
// is opened in the source's own format; SDL converts if the hardware wants another.
class SDLAudioOutput final : public AudioOutput {
public:
    static constexpr int kBufferFrames = 512;

    SDLAudioOutput() = default;
    ~SDLAudioOutput() override;
    SDLAudioOutput(const SDLAudioOutput&) = delete;
    SDLAudioOutput& operator=(const SDLAudioOutput&) = delete;

    std::string name() const override { return "SDL audio"; }
    bool start(const Format& format, Source source, std::string& whyNot) override;
    bool stop() override;

private:
    static void fill(void* userData, std::uint8_t* stream, int length);

    Format format_;
    Source source_;
    std::uint32_t device_ = 0;
    bool audioStarted_ = false;
};
