#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioFormat.h"
#include "platform/audio/Limiter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Mixes the clips being played into the output's buffer. Every play is a new voice, so a sound
// played again overlaps itself instead of restarting, and different sounds overlap each other;
// a voice is removed when its clip has been played to the end. Voices are summed in 32 bits and
// the sum goes through a limiter, so sounds that together would pass full scale are brought down
// smoothly instead of being clipped, and a sum that stays below it plays as it is. The result does
// not depend on the voices' order.
//
// What render() produces depends only on the voices (their clips and how far they have got) and
// the window asked for, so tests render it without a device. Any thread may call any operation:
// the app plays from the main thread while a device pulls from its own.
//
// A voice may carry the time it was played on the shared clock. An output that follows that clock
// (a file) renders windows with the time of their first frame, and such a voice then starts at its
// own time inside the window (or waits for a later one); a device renders without a time, and
// every waiting voice starts at once. At most kMaxVoices play together: beyond that the oldest is
// dropped, so voices nobody pulls (no output) cannot pile up.
class Mixer {
public:
    static constexpr std::size_t kMaxVoices = 64;

    explicit Mixer(const AudioFormat& format = {});

    // The process's mixer, which the system sounds play into and the host's output pulls from.
    static const std::shared_ptr<Mixer>& shared();

    const AudioFormat& format() const { return format_; }

    // Starts a voice for the clip; false (and nothing plays) when the clip is of another format.
    bool play(std::shared_ptr<const AudioClip> clip, std::optional<double> startTime = std::nullopt);

    // Fills `frames` frames (interleaved) with the mix and moves the voices on. `windowStart` is the
    // shared clock's time of the first frame, for outputs that follow that clock.
    void render(std::int16_t* samples, std::size_t frames, std::optional<double> windowStart = std::nullopt);

    std::size_t voiceCount() const;
    // Drops every voice; the limiter starts afresh.
    void stopAll();

private:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        std::size_t position = 0;
        std::optional<double> startTime;
    };

    AudioFormat format_;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    Limiter limiter_;
    // One block's sum and what follows it, for the limiter to see peaks coming; kept to spare the
    // audio thread allocations.
    std::vector<std::int32_t> sums_;
};
