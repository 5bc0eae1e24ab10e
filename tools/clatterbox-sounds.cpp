// Writes the soundboard's 22 sounds as WAV files into a directory:
//
//   clatterbox-sounds DIR
//
// The build runs it to make the app's resources.

#include "tools/sounds/SoundSynthesizer.h"
#include "tools/sounds/WAVEncoder.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: clatterbox-sounds DIR\n");
        return 2;
    }
    std::filesystem::path directory(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "clatterbox-sounds: cannot make %s: %s\n", argv[1], error.message().c_str());
        return 1;
    }
    for (const std::string& name : SoundSynthesizer::names()) {
        auto samples = SoundSynthesizer::synthesize(name);
        std::string path = (directory / (name + ".wav")).string();
        if (!samples || !WAVEncoder::writeFile(path, *samples, SoundSynthesizer::kSampleRate, 1)) {
            std::fprintf(stderr, "clatterbox-sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
