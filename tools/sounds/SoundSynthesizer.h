#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The soundboard's 22 sounds, synthesised: each a short effect in the manner of its name (a swept
// siren, a falling spring, a gong's inharmonic partials, noise bursts for shots...), mono 16-bit
// at kSampleRate, under kMaxSeconds. Noise comes from a generator seeded per sound, so the same
// build always makes the same files.
class SoundSynthesizer {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr double kMaxSeconds = 2;

    // The resource names, in the order of the soundboard's buttons.
    static const std::vector<std::string>& names();
    // The samples of the named sound; none for a name that is not one of them.
    static std::optional<std::vector<std::int16_t>> synthesize(std::string_view name);
};
