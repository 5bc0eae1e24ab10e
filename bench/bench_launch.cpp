// Launch to first frame: from starting the built app's process (headless, against the local ad
// network) to its first frame. The app's script takes a screenshot at time 0 and quits, so the
// first frame is the one the screenshot draws; the moment is when the host reports the file
// written, read from its standard output. That includes encoding and writing the PNG file, which
// a screen would not do, so the encoding of the same frame is timed here too and shown apart.

#include "AppProcess.h"
#include "adnet/AdnetOptions.h"
#include "adnet/AdnetServer.h"
#include "platform/graphics/PNGEncoder.h"
#include "platform/graphics/UIImage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr double kTargetMilliseconds = 150;

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

int main() {
    AdnetServer network({.port = 0, .contentFolder = AdnetOptions::defaultContentFolder()});
    std::string problem;
    if (!network.start(problem)) {
        std::printf("adnet: %s\n", problem.c_str());
        return 1;
    }
    const std::string host = "127.0.0.1:" + std::to_string(network.port());

    namespace fs = std::filesystem;
    const fs::path directory = fs::temp_directory_path() / "clatterbox-bench-launch";
    fs::remove_all(directory);
    fs::create_directories(directory / "out");
    std::ofstream(directory / "first.script") << "at 0 screenshot first.png\nat 0 quit\n";
    const std::vector<std::string> arguments = {"--headless",
                                                "--script",
                                                (directory / "first.script").string(),
                                                "--output",
                                                (directory / "out").string(),
                                                "--data-dir",
                                                (directory / "data").string(),
                                                "-RaVezAdServerHost",
                                                host,
                                                "-RaVezContentHost",
                                                host};
    const fs::path screenshot = directory / "out" / "first.png";

    // The first run fills the data directory and the file cache; it is not counted.
    std::vector<double> milliseconds;
    for (int run = 0; run <= kRuns; ++run) {
        fs::remove(screenshot);
        auto start = std::chrono::steady_clock::now();
        AppProcess app(CLATTERBOX_APP_PATH, arguments, (directory / "stderr.txt").string());
        std::optional<double> wrote;
        while (auto line = app.readLine()) {
            if (!wrote && line->rfind("clatterbox: wrote ", 0) == 0 && endsWith(*line, "first.png"))
                wrote = millisecondsSince(start);
        }
        auto ending = app.wait();
        if (!wrote || !WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0) {
            std::printf("run %d of the app went wrong; its standard error:\n", run);
            std::cout << std::ifstream(directory / "stderr.txt").rdbuf() << std::endl;
            return 1;
        }
        if (run > 0)
            milliseconds.push_back(*wrote);
    }

    // The same frame encoded again, as the host encodes it before writing the file.
    std::vector<double> encoding;
    auto image = UIImage::imageWithContentsOfFile(screenshot.string());
    for (int i = 0; image && i < 10; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (!PNGEncoder::encode(*image->CGImage()))
            break;
        encoding.push_back(millisecondsSince(start));
    }
    fs::remove_all(directory);

    double launch = median(milliseconds);
    std::printf(
        "launch to first frame written as a PNG file: median %.1f ms over %d runs (min %.1f, max %.1f) "
        "[target: <= %.0f ms%s]\n",
        launch, kRuns, *std::min_element(milliseconds.begin(), milliseconds.end()),
        *std::max_element(milliseconds.begin(), milliseconds.end()), kTargetMilliseconds,
        launch <= kTargetMilliseconds ? "" : ", MISSED");
    if (!encoding.empty())
        std::printf("  of which encoding the PNG: median %.1f ms; to the frame alone about %.1f ms\n",
                    median(encoding), launch - median(encoding));
    return 0;
}
