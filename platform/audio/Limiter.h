#pragma once

#include "platform/audio/AudioFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Keeps the mixed sum of the voices below full scale without clipping it. Where the sum would go
// past the ceiling, the gain of the whole frame (every channel alike, so a sound stays where it
// was) comes down smoothly before the peak, stays down while peaks follow each other, and then
// recovers slowly. While the gain is 1, which it is whenever nothing near went past the ceiling,
// samples pass unchanged, bit for bit: a sound that never reaches full scale plays as it is.
//
// It looks ahead without delaying the sound: the mixer holds every voice whole, so it hands over
// the sum of the frames to play followed by the sum of the next lookAheadFrames() frames as far as
// it knows them. A peak first seen that far ahead is met with a ramp over all those frames. A peak
// seen nearer, from a sound that starts at the very start of a window already loud over a loud
// mix, gets a steeper ramp (a step, at worst, when its first frame is over): never a sample at
// full scale, and never a delay added to every tap to avoid that rare case.
class Limiter {
public:
    // The loudest sample that leaves the limiter, one step below full scale in both directions.
    static constexpr std::int32_t kCeiling = 32766;
    static constexpr double kLookAheadSeconds = 0.002;
    // How long the gain stays down after the last frame that needed it, so that it does not follow
    // the waveform of a low sound between its peaks (a 25 Hz wave peaks every 20 ms).
    static constexpr double kHoldSeconds = 0.02;
    // The time constant with which the gain comes back up after the hold.
    static constexpr double kReleaseSeconds = 0.06;

    explicit Limiter(const AudioFormat& format);

    std::size_t lookAheadFrames() const { return lookAheadFrames_; }

    // Writes `frames` frames of `sums` to `out`. `sums` holds frames + lookAheadFrames() frames,
    // interleaved; the frames after the first `frames` are only looked at, and are handed again,
    // first in line, to the next call.
    void process(const std::int32_t* sums, std::size_t frames, std::int16_t* out);

    // The gain of the last frame written.
    double gain() const { return gain_; }
    // Back to a gain of 1 with nothing held, as after a long silence.
    void reset();

private:
    std::size_t channels_;
    std::size_t lookAheadFrames_;
    std::size_t holdFrames_;
    double releaseStep_;
    double gain_ = 1;
    std::size_t holdLeft_ = 0;
    // Per call, kept to spare the audio thread allocations: the gain each frame allows at most,
    // and the frames where that is below 1.
    std::vector<double> allowed_;
    std::vector<std::size_t> loudFrames_;
};
