#include "Mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr std::size_t kBlockFrames = 256;

} // namespace

Mixer::Mixer(const AudioFormat& format) : format_(format.isValid() ? format : AudioFormat{}) {}

const std::shared_ptr<Mixer>& Mixer::shared() {
    static const std::shared_ptr<Mixer> mixer = std::make_shared<Mixer>();
    return mixer;
}

bool Mixer::play(std::shared_ptr<const AudioClip> clip, std::optional<double> startTime) {
    if (!clip || clip->format() != format_)
        return false;
    if (startTime && !std::isfinite(*startTime))
        startTime.reset();
    std::lock_guard lock(mutex_);
    if (voices_.size() >= kMaxVoices)
        voices_.erase(voices_.begin());
    voices_.push_back({std::move(clip), 0, startTime});
    return true;
}

void Mixer::render(std::int16_t* samples, std::size_t frames, std::optional<double> windowStart) {
    const auto channels = static_cast<std::size_t>(format_.channels);
    std::array<std::int32_t, kBlockFrames * AudioFormat::kMaxChannels> sums;
    std::lock_guard lock(mutex_);
    for (std::size_t done = 0; done < frames;) {
        std::size_t block = std::min(kBlockFrames, frames - done);
        std::fill_n(sums.begin(), block * channels, 0);
        for (Voice& voice : voices_) {
            // Where in this block the voice begins: at once, or at its own time on the clock.
            std::size_t offset = 0;
            if (voice.startTime && windowStart) {
                double blockStart = *windowStart + static_cast<double>(done) / format_.sampleRate;
                double due = std::round((*voice.startTime - blockStart) * format_.sampleRate);
                if (due >= static_cast<double>(block))
                    continue;
                offset = due > 0 ? static_cast<std::size_t>(due) : 0;
            }
            voice.startTime.reset();
            const std::vector<std::int16_t>& clip = voice.clip->samples();
            std::size_t count = std::min(block - offset, voice.clip->frames() - voice.position);
            const std::int16_t* from = clip.data() + voice.position * channels;
            std::int32_t* to = sums.data() + offset * channels;
            for (std::size_t i = 0; i < count * channels; ++i)
                to[i] += from[i];
            voice.position += count;
        }
        for (std::size_t i = 0; i < block * channels; ++i)
            samples[done * channels + i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(
                sums[i], std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
        std::erase_if(voices_, [](const Voice& voice) { return voice.position >= voice.clip->frames(); });
        done += block;
    }
}

std::size_t Mixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void Mixer::stopAll() {
    std::lock_guard lock(mutex_);
    voices_.clear();
}
