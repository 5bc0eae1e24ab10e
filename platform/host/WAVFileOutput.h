#pragma once

#include "platform/host/AudioOutput.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The headless host's sound: a WAV file (signed 16-bit PCM in the source's format) whose timeline
// follows the shared clock, virtual or not. The first pump marks the file's start; each later one
// pulls the frames due by its time, with that time, so a sound played at second 3 of a run is at
// second 3 of the file however fast the run went, and silence fills the rest.
//
// Frames go to a temporary file beside the target while the run lasts (a long run is not held in
// memory); stop() completes the header and renames it into place, so the file is either whole or
// not there. The file covers the whole run even when nothing played, so it never lags behind the
// run that made it. At most kMaxSeconds are kept: later frames are left out.
class WAVFileOutput final : public AudioOutput {
public:
    static constexpr double kMaxSeconds = 3600;

    explicit WAVFileOutput(std::string path);
    ~WAVFileOutput() override;
    WAVFileOutput(const WAVFileOutput&) = delete;
    WAVFileOutput& operator=(const WAVFileOutput&) = delete;

    std::string name() const override { return "file " + path_; }
    bool start(const Format& format, Source source, std::string& whyNot) override;
    bool stop() override;
    void pump(double hostTime) override;
    std::optional<std::string> file() const override { return path_; }

    std::uint64_t framesWritten() const { return framesWritten_; }

private:
    void discard();

    std::string path_;
    std::string temporaryPath_;
    std::FILE* stream_ = nullptr;
    Format format_;
    Source source_;
    std::optional<double> origin_;
    std::uint64_t framesWritten_ = 0;
    bool writeFailed_ = false;
};
