#pragma once

// The mixer's sample format: interleaved signed 16-bit samples in native byte order, at this rate
// and channel count. Every clip is converted to it once, when it is decoded, so mixing never
// converts.
struct AudioFormat {
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 192000;
    static constexpr int kMaxChannels = 8;

    int sampleRate = 44100;
    int channels = 2;

    bool isValid() const {
        return sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate && channels >= 1 &&
               channels <= kMaxChannels;
    }
    bool operator==(const AudioFormat&) const = default;
};
