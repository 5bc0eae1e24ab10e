#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A plain PCM WAV file of signed 16-bit samples (little-endian, as the format has them).
class WAVEncoder {
public:
    static std::vector<std::uint8_t> encode(std::span<const std::int16_t> samples, int sampleRate,
                                            int channels);
    // Writes the file whole (through a temporary file beside it, renamed into place); false when it
    // could not.
    static bool writeFile(const std::string& path, std::span<const std::int16_t> samples, int sampleRate,
                          int channels);
};
