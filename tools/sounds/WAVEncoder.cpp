/*
 * Builds a WAV file in memory as a 44-byte RIFF header followed by the samples as little-endian
 * 16-bit PCM, then writes it to disk. encode sizes the buffer up front, and FieldWriter fills it
 * in order without bounds checks. The fields written must therefore add up to exactly 44 bytes
 * plus two per sample.
 */
#include "WAVEncoder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// Writes little-endian fields one after another into a buffer sized for them.
class FieldWriter {
public:
    explicit FieldWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    void tag(const char* tag) {
        for (int i = 0; i < 4; ++i)
            bytes_[at_++] = static_cast<std::uint8_t>(tag[i]);
    }
    void u32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes_[at_++] = static_cast<std::uint8_t>(value >> shift);
    }
    void u16(std::uint16_t value) {
        bytes_[at_++] = static_cast<std::uint8_t>(value);
        bytes_[at_++] = static_cast<std::uint8_t>(value >> 8);
    }

private:
    std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

} // namespace

std::vector<std::uint8_t> WAVEncoder::encode(std::span<const std::int16_t> samples, int sampleRate,
                                             int channels) {
    // Two bytes per sample, cast to 32 bits because the RIFF size fields are 32 bits wide.
    auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> bytes(44 + static_cast<std::size_t>(dataBytes));
    FieldWriter out(bytes);
    out.tag("RIFF");
    // The RIFF size counts the 36 header bytes after this field plus the data; for example, 100
    // samples give 236.
    out.u32(36 + dataBytes);
    out.tag("WAVE");
    out.tag("fmt ");
    out.u32(16);
    out.u16(1); // PCM
    out.u16(static_cast<std::uint16_t>(channels));
    out.u32(static_cast<std::uint32_t>(sampleRate));
    // The byte rate; for example, 44100 Hz mono gives 88200.
    out.u32(static_cast<std::uint32_t>(sampleRate * channels * 2));
    out.u16(static_cast<std::uint16_t>(channels * 2));
    out.u16(16);
    out.tag("data");
    out.u32(dataBytes);
    for (std::int16_t sample : samples)
        out.u16(static_cast<std::uint16_t>(sample));
    return bytes;
}

bool WAVEncoder::writeFile(const std::string& path, std::span<const std::int16_t> samples, int sampleRate,
                           int channels) {
    std::vector<std::uint8_t> bytes = encode(samples, sampleRate, channels);
    std::string temporary = path + ".partial";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<std::streamsize>(bytes.size())))
            return false;
        file.close();
        // close flushes the stream, so this check also catches errors that only appear on the
        // final flush.
        if (!file)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // Reuses error, so a failed removal is ignored; the result is false either way.
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
