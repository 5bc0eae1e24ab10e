#include "SDLAudioOutput.h"

#include "platform/foundation/Debug.h"

#include <SDL.h>

#include <cstring>

SDLAudioOutput::~SDLAudioOutput() {
    stop();
}

bool SDLAudioOutput::start(const Format& format, Source source, std::string& whyNot) {
    stop();
    // The process keeps its own signal handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        whyNot = std::string("SDL could not start its audio: ") + SDL_GetError();
        return false;
    }
    audioStarted_ = true;
    format_ = format;
    source_ = std::move(source);
    SDL_AudioSpec wanted{};
    wanted.freq = format.sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = kBufferFrames;
    wanted.callback = &SDLAudioOutput::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        whyNot = std::string("SDL could not open an audio device: ") + SDL_GetError();
        stop();
        return false;
    }
    bufferFrames_ = obtained.samples;
    Debug::log(std::string("desktop host: sound on the ") + SDL_GetCurrentAudioDriver() + " audio driver, " +
               std::to_string(obtained.samples) + "-frame buffer");
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

bool SDLAudioOutput::stop() {
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
    bufferFrames_ = 0;
    if (audioStarted_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
    source_ = nullptr;
    return true;
}

bool SDLAudioOutput::isPlaying() const {
    // SDL stops a device whose hardware or sound server went away.
    return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
}

void SDLAudioOutput::fill(void* userData, std::uint8_t* stream, int length) {
    auto* self = static_cast<SDLAudioOutput*>(userData);
    std::size_t frameBytes = sizeof(std::int16_t) * static_cast<std::size_t>(self->format_.channels);
    std::size_t frames = static_cast<std::size_t>(length) / frameBytes;
    if (self->source_)
        self->source_(reinterpret_cast<std::int16_t*>(stream), frames, std::nullopt);
    else
        std::memset(stream, 0, static_cast<std::size_t>(length));
}
