#include "WAVFileOutput.h"

#include "platform/foundation/Debug.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kHeaderBytes = 44;
constexpr std::size_t kPumpFrames = 4096;

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, kHeaderBytes> header(const AudioOutput::Format& format, std::uint32_t dataBytes) {
    std::array<std::uint8_t, kHeaderBytes> bytes{
        'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0,   0,   0, 0, 0, 0,
        0,   0,   0,   0,   0, 0, 0, 0, 0,   0,   0,   0,   0,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
    auto channels = static_cast<std::uint16_t>(format.channels);
    auto rate = static_cast<std::uint32_t>(format.sampleRate);
    put32(&bytes[4], 36 + dataBytes);
    put32(&bytes[16], 16);
    put16(&bytes[20], 1); // PCM
    put16(&bytes[22], channels);
    put32(&bytes[24], rate);
    put32(&bytes[28], rate * channels * 2);
    put16(&bytes[32], static_cast<std::uint16_t>(channels * 2));
    put16(&bytes[34], 16);
    put32(&bytes[40], dataBytes);
    return bytes;
}

} // namespace

WAVFileOutput::WAVFileOutput(std::string path) : path_(std::move(path)) {}

WAVFileOutput::~WAVFileOutput() {
    discard();
}

bool WAVFileOutput::start(const Format& format, Source source, std::string& whyNot) {
    discard();
    if (format.sampleRate <= 0 || format.channels <= 0 || !source) {
        whyNot = "no sound to write";
        return false;
    }
    std::error_code error;
    std::filesystem::path target(path_);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = ::mkstemp(name.data());
    if (descriptor < 0 || !(stream_ = ::fdopen(descriptor, "wb"))) {
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(name.data());
        }
        whyNot = "cannot make a file beside it";
        return false;
    }
    temporaryPath_ = name.data();
    format_ = format;
    source_ = std::move(source);
    auto placeholder = header(format_, 0);
    writeFailed_ = std::fwrite(placeholder.data(), 1, placeholder.size(), stream_) != placeholder.size();
    return true;
}

void WAVFileOutput::pump(double hostTime) {
    if (!stream_ || !std::isfinite(hostTime))
        return;
    if (!origin_) {
        origin_ = hostTime;
        return;
    }
    const double rate = format_.sampleRate;
    // Also within the 4 GB that the format's 32-bit sizes can describe.
    const std::uint64_t maxFrames =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(kMaxSeconds * rate),
                                (0xFFFFFFFFull - 36) / (2 * static_cast<std::uint64_t>(format_.channels)));
    double due = std::floor((hostTime - *origin_) * rate + 1e-6);
    if (!(due > static_cast<double>(framesWritten_)))
        return;
    std::uint64_t target = std::min<std::uint64_t>(static_cast<std::uint64_t>(due), maxFrames);
    const auto channels = static_cast<std::size_t>(format_.channels);
    std::vector<std::int16_t> samples(kPumpFrames * channels);
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    while (framesWritten_ < target) {
        std::size_t frames =
            static_cast<std::size_t>(std::min<std::uint64_t>(kPumpFrames, target - framesWritten_));
        source_(samples.data(), frames, *origin_ + static_cast<double>(framesWritten_) / rate);
        // WAV samples are little-endian whatever the machine.
        for (std::size_t i = 0; i < frames * channels; ++i)
            put16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
        if (!writeFailed_ && std::fwrite(bytes.data(), 2 * channels, frames, stream_) != frames)
            writeFailed_ = true;
        framesWritten_ += frames;
    }
}

bool WAVFileOutput::stop() {
    if (!stream_)
        return false;
    std::uint64_t dataBytes = framesWritten_ * 2 * static_cast<std::uint64_t>(format_.channels);
    auto complete = header(format_, static_cast<std::uint32_t>(dataBytes));
    bool written = !writeFailed_ && std::fseek(stream_, 0, SEEK_SET) == 0 &&
                   std::fwrite(complete.data(), 1, complete.size(), stream_) == complete.size() &&
                   std::fflush(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
    written = std::fclose(stream_) == 0 && written;
    stream_ = nullptr;
    std::error_code error;
    if (written) {
        std::filesystem::permissions(temporaryPath_, std::filesystem::perms(0644), error);
        std::filesystem::rename(temporaryPath_, path_, error);
        written = !error;
    }
    if (!written) {
        Debug::log("headless host: could not write the sound to " + path_);
        std::filesystem::remove(temporaryPath_, error);
    }
    temporaryPath_.clear();
    source_ = nullptr;
    origin_.reset();
    return written;
}

void WAVFileOutput::discard() {
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
        std::error_code error;
        std::filesystem::remove(temporaryPath_, error);
    }
    temporaryPath_.clear();
    source_ = nullptr;
    origin_.reset();
    framesWritten_ = 0;
    writeFailed_ = false;
}
