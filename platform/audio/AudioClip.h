#pragma once

#include "platform/audio/AudioFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

// A sound decoded from a WAV file and converted to the mixer's format, ready to be mixed as it is.
// Clips are immutable, so any number of voices (and the audio thread) share one.
//
// Sound files come from outside, so decoding is bounded: files over kMaxFileBytes, clips longer
// than kMaxSeconds, sample rates outside kMinSourceRate...kMaxSourceRate, and RIFF files whose
// chunks claim more bytes than the file holds are refused with an error, as is anything SDL cannot
// decode or convert.
class AudioClip {
public:
    static constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;
    // The longest a system sound may be.
    static constexpr double kMaxSeconds = 30;
    static constexpr int kMinSourceRate = 1000;
    static constexpr int kMaxSourceRate = 384000;

    using Result = std::variant<std::shared_ptr<const AudioClip>, std::string>;

    // The WAV file at the path, converted to the format.
    static Result load(const std::string& path, const AudioFormat& format);
    // WAV bytes, converted to the format.
    static Result decode(std::span<const std::uint8_t> bytes, const AudioFormat& format);

    AudioClip(std::vector<std::int16_t> samples, const AudioFormat& format);

    const AudioFormat& format() const { return format_; }
    // Interleaved, frames() x channels.
    const std::vector<std::int16_t>& samples() const { return samples_; }
    std::size_t frames() const { return frames_; }
    double duration() const { return static_cast<double>(frames_) / format_.sampleRate; }

private:
    std::vector<std::int16_t> samples_;
    AudioFormat format_;
    std::size_t frames_;
};
