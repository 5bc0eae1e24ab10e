#include "Mixer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kBlockFrames = 256;

} // namespace

Mixer::Mixer(const AudioFormat& format)
    : format_(format.isValid() ? format : AudioFormat{}), limiter_(format_),
      sums_((kBlockFrames + limiter_.lookAheadFrames()) * static_cast<std::size_t>(format_.channels)) {}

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
    std::lock_guard lock(mutex_);
    for (std::size_t done = 0; done < frames;) {
        std::size_t block = std::min(kBlockFrames, frames - done);
        // The block and the frames after it that the limiter looks at: voices are summed that far,
        // but move on by the block only.
        std::size_t span = block + limiter_.lookAheadFrames();
        std::fill_n(sums_.begin(), span * channels, 0);
        for (Voice& voice : voices_) {
            // Where in this block the voice begins: at once, or at its own time on the clock.
            std::size_t offset = 0;
            if (voice.startTime && windowStart) {
                double blockStart = *windowStart + static_cast<double>(done) / format_.sampleRate;
                double due = std::round((*voice.startTime - blockStart) * format_.sampleRate);
                if (due >= static_cast<double>(span))
                    continue;
                offset = due > 0 ? static_cast<std::size_t>(due) : 0;
            }
            const std::vector<std::int16_t>& clip = voice.clip->samples();
            std::size_t left = voice.clip->frames() - voice.position;
            std::size_t count = std::min(span - offset, left);
            const std::int16_t* from = clip.data() + voice.position * channels;
            std::int32_t* to = sums_.data() + offset * channels;
            for (std::size_t i = 0; i < count * channels; ++i)
                to[i] += from[i];
            if (offset < block) {
                voice.startTime.reset();
                voice.position += std::min(block - offset, left);
            }
        }
        limiter_.process(sums_.data(), block, samples + done * channels);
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
    limiter_.reset();
}
