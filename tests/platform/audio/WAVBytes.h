#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A WAV file's bytes as a test wants them: PCM of any sample size, or anything at all in the
// format and data chunks.
inline void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::vector<std::uint8_t>
riff(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& chunks) {
    std::vector<std::uint8_t> body{'W', 'A', 'V', 'E'};
    for (const auto& [id, data] : chunks) {
        body.insert(body.end(), id.begin(), id.end());
        appendLittleEndian(body, static_cast<std::uint32_t>(data.size()), 4);
        body.insert(body.end(), data.begin(), data.end());
        if (data.size() % 2)
            body.push_back(0);
    }
    std::vector<std::uint8_t> bytes{'R', 'I', 'F', 'F'};
    appendLittleEndian(bytes, static_cast<std::uint32_t>(body.size()), 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

inline std::vector<std::uint8_t> formatChunk(int rate, int channels, int bits, int tag = 1) {
    std::vector<std::uint8_t> chunk;
    appendLittleEndian(chunk, static_cast<std::uint32_t>(tag), 2);
    appendLittleEndian(chunk, static_cast<std::uint32_t>(channels), 2);
    appendLittleEndian(chunk, static_cast<std::uint32_t>(rate), 4);
    appendLittleEndian(chunk, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
    appendLittleEndian(chunk, static_cast<std::uint32_t>(channels * bits / 8), 2);
    appendLittleEndian(chunk, static_cast<std::uint32_t>(bits), 2);
    return chunk;
}

// PCM samples (unsigned for 8 bits, signed otherwise, as WAV has them), `bits` wide.
inline std::vector<std::uint8_t> pcmWAV(int rate, int channels, int bits,
                                        const std::vector<std::int32_t>& samples) {
    std::vector<std::uint8_t> data;
    for (std::int32_t sample : samples)
        appendLittleEndian(data, static_cast<std::uint32_t>(sample), bits / 8);
    return riff({{"fmt ", formatChunk(rate, channels, bits)}, {"data", data}});
}
