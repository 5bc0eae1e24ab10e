#include "AudioClip.h"

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace {

std::uint32_t readLittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// SDL allocates what a chunk header claims before reading it, so a file that claims more than it
// holds is refused here, before SDL sees it; its reads are then bounded by the file's size.
std::string checkRIFFChunks(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return "not a WAV file";
    bool format = false, data = false;
    std::size_t offset = 12;
    while (bytes.size() - offset >= 8) {
        const std::uint8_t* header = bytes.data() + offset;
        std::uint64_t length = readLittleEndian32(header + 4);
        offset += 8;
        if (length > bytes.size() - offset)
            return "a chunk runs past the end of the file";
        format = format || std::memcmp(header, "fmt ", 4) == 0;
        data = data || std::memcmp(header, "data", 4) == 0;
        // Chunks are padded to an even length; the last one's pad byte may be missing.
        offset += static_cast<std::size_t>(length) + (length & 1);
        if (offset > bytes.size())
            break;
    }
    if (!format || !data)
        return "no format or no data chunk";
    return {};
}

struct WAVBufferDeleter {
    void operator()(Uint8* buffer) const { SDL_FreeWAV(buffer); }
};

} // namespace

AudioClip::AudioClip(std::vector<std::int16_t> samples, const AudioFormat& format)
    : samples_(std::move(samples)), format_(format),
      frames_(format.channels > 0 ? samples_.size() / static_cast<std::size_t>(format.channels) : 0) {
    samples_.resize(frames_ * static_cast<std::size_t>(format.channels > 0 ? format.channels : 0));
}

AudioClip::Result AudioClip::load(const std::string& path, const AudioFormat& format) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "cannot open " + path;
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    if (size < 0)
        return "cannot read " + path;
    if (static_cast<std::uintmax_t>(size) > kMaxFileBytes)
        return "larger than " + std::to_string(kMaxFileBytes) + " bytes";
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        return "cannot read " + path;
    return decode(bytes, format);
}

AudioClip::Result AudioClip::decode(std::span<const std::uint8_t> bytes, const AudioFormat& format) {
    if (!format.isValid())
        return "not a mixer format";
    if (bytes.size() > kMaxFileBytes)
        return "larger than " + std::to_string(kMaxFileBytes) + " bytes";
    if (std::string problem = checkRIFFChunks(bytes); !problem.empty())
        return problem;

    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!stream)
        return std::string("SDL cannot read memory: ") + SDL_GetError();
    SDL_AudioSpec spec{};
    Uint8* decodedBytes = nullptr;
    Uint32 decodedLength = 0;
    if (!SDL_LoadWAV_RW(stream, 1, &spec, &decodedBytes, &decodedLength))
        return std::string("does not decode: ") + SDL_GetError();
    std::unique_ptr<Uint8, WAVBufferDeleter> decoded(decodedBytes);

    std::size_t frameBytes = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
    if (frameBytes == 0)
        return "no samples";
    // Far outside what audio uses; the resampler's work and buffers grow with the ratio.
    if (spec.freq < kMinSourceRate || spec.freq > kMaxSourceRate)
        return "a sample rate of " + std::to_string(spec.freq) + " Hz";
    std::size_t frames = decodedLength / frameBytes;
    if (static_cast<double>(frames) / spec.freq > kMaxSeconds)
        return "longer than " + std::to_string(static_cast<int>(kMaxSeconds)) + " seconds";
    std::size_t length = frames * frameBytes;

    // Converted whole, in one go: a clip fed whole to a stream converter would lose its tail.
    SDL_AudioCVT converter;
    int needed = SDL_BuildAudioCVT(&converter, spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                                   static_cast<Uint8>(format.channels), format.sampleRate);
    if (needed < 0)
        return std::string("cannot be converted: ") + SDL_GetError();
    std::vector<std::int16_t> samples;
    if (needed == 0) {
        samples.resize(length / sizeof(std::int16_t));
        std::memcpy(samples.data(), decoded.get(), length);
    } else {
        std::vector<Uint8> buffer(length * static_cast<std::size_t>(converter.len_mult));
        std::memcpy(buffer.data(), decoded.get(), length);
        converter.buf = buffer.data();
        converter.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&converter) != 0)
            return std::string("cannot be converted: ") + SDL_GetError();
        samples.resize(static_cast<std::size_t>(converter.len_cvt) / sizeof(std::int16_t));
        std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(std::int16_t));
    }
    return std::make_shared<const AudioClip>(std::move(samples), format);
}
