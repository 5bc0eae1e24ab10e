#include "Limiter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Closer to 1 than this, the gain moves no sample by half a step any more: it is 1 again, and the
// sound passes unchanged from then on.
constexpr double kUnityMargin = 0.5 / Limiter::kCeiling;

std::size_t framesIn(double seconds, int sampleRate) {
    return static_cast<std::size_t>(std::lround(seconds * sampleRate));
}

} // namespace

Limiter::Limiter(const AudioFormat& format)
    : channels_(static_cast<std::size_t>(format.channels)),
      lookAheadFrames_(framesIn(kLookAheadSeconds, format.sampleRate)),
      holdFrames_(framesIn(kHoldSeconds, format.sampleRate)),
      releaseStep_(1 - std::exp(-1.0 / (kReleaseSeconds * format.sampleRate))) {}

void Limiter::reset() {
    gain_ = 1;
    holdLeft_ = 0;
}

void Limiter::process(const std::int32_t* sums, std::size_t frames, std::int16_t* out) {
    const std::size_t span = frames + lookAheadFrames_;
    allowed_.resize(span);
    loudFrames_.clear();
    for (std::size_t frame = 0; frame < span; ++frame) {
        std::int64_t peak = 0;
        for (std::size_t channel = 0; channel < channels_; ++channel)
            peak = std::max<std::int64_t>(peak, std::llabs(sums[frame * channels_ + channel]));
        allowed_[frame] = peak > kCeiling ? static_cast<double>(kCeiling) / static_cast<double>(peak) : 1.0;
        if (peak > kCeiling)
            loudFrames_.push_back(frame);
    }

    if (gain_ == 1 && holdLeft_ == 0 && loudFrames_.empty()) {
        // Nothing near is over the ceiling, so every sample fits as it is.
        for (std::size_t i = 0; i < frames * channels_; ++i)
            out[i] = static_cast<std::int16_t>(sums[i]);
        return;
    }

    std::size_t firstAhead = 0; // the first loud frame not yet passed
    for (std::size_t frame = 0; frame < frames; ++frame) {
        while (firstAhead < loudFrames_.size() && loudFrames_[firstAhead] < frame)
            ++firstAhead;
        // Each lower gain ahead is reached by its own frame on a straight ramp from here; the
        // steepest of those ramps sets this frame's step down.
        double steepest = 0;
        double lowestAhead = 1;
        for (std::size_t i = firstAhead; i < loudFrames_.size() && loudFrames_[i] <= frame + lookAheadFrames_;
             ++i) {
            double allowed = allowed_[loudFrames_[i]];
            lowestAhead = std::min(lowestAhead, allowed);
            if (allowed < gain_)
                steepest =
                    std::max(steepest, (gain_ - allowed) / static_cast<double>(loudFrames_[i] - frame + 1));
        }
        if (steepest > 0) {
            gain_ -= steepest;
        } else if (holdLeft_ > 0) {
            --holdLeft_;
        } else if (gain_ < 1) {
            gain_ = std::min(lowestAhead, gain_ + (1 - gain_) * releaseStep_);
            if (1 - gain_ < kUnityMargin)
                gain_ = 1;
        }
        if (allowed_[frame] < 1)
            holdLeft_ = holdFrames_;
        // Rounding aside, the ramps already meet this; it also covers a peak on the window's first frame.
        gain_ = std::min(gain_, allowed_[frame]);

        for (std::size_t channel = 0; channel < channels_; ++channel) {
            std::size_t i = frame * channels_ + channel;
            std::int32_t sample = sums[i];
            if (gain_ < 1)
                sample = static_cast<std::int32_t>(std::lround(static_cast<double>(sample) * gain_));
            out[i] = static_cast<std::int16_t>(std::clamp(sample, -kCeiling, kCeiling));
        }
    }
}
