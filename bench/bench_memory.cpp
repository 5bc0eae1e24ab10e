// Resident memory of the running app: the built app, headless on the virtual clock against the
// local ad network, through ten minutes of use (an ad every minute, a sound tapped every two
// seconds, the ad tapped once a minute). The peak is the child's maximum resident set as the
// kernel reports it when it ends; the end is its resident set read a little before it quits.

#include "AppProcess.h"
#include "adnet/AdnetOptions.h"
#include "adnet/AdnetServer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

constexpr int kMinutes = 10;
constexpr double kTargetMegabytes = 60;
// The ad's place on the screen, below the soundboard.
constexpr const char* kAdPoint = "160 456";

// The soundboard's 22 buttons: three columns of 50-point rows, the last one alone in the middle.
std::string buttonPoint(int button) {
    int index = button - 1;
    int x = 56 + 104 * (index % 3);
    int y = 50 + 50 * (index / 3);
    return std::to_string(x) + " " + std::to_string(y);
}

std::string script() {
    std::ostringstream text;
    const int seconds = kMinutes * 60;
    // Taps on odd seconds, screenshots on even ones.
    for (int second = 5, tap = 0; second < seconds - 10; second += 2, ++tap) {
        if (second % 60 == 31)
            text << "at " << second << " tap " << kAdPoint << "\n";
        else
            text << "at " << second << " tap " << buttonPoint(tap % 22 + 1) << "\n";
        if (second == 65)
            text << "at 66 screenshot after-first-ad.png\n";
    }
    // Well before the quit, so that the app is still running when its memory is read.
    text << "at " << seconds - 10 << " screenshot end.png\n";
    text << "at " << seconds << " quit\n";
    return text.str();
}

double megabytes(long kilobytes) {
    return static_cast<double>(kilobytes) / 1024.0;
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
    const fs::path directory = fs::temp_directory_path() / "clatterbox-bench-memory";
    fs::remove_all(directory);
    fs::create_directories(directory / "out");
    std::ofstream(directory / "use.script") << script();

    AppProcess app(CLATTERBOX_APP_PATH,
                   {"--virtual-clock", "--script", (directory / "use.script").string(), "--output",
                    (directory / "out").string(), "--data-dir", (directory / "data").string(),
                    "-RaVezAdServerHost", host, "-RaVezContentHost", host},
                   (directory / "stderr.txt").string());
    std::optional<long> afterFirstAd, atEnd, peakAtEnd;
    while (auto line = app.readLine(300)) {
        if (line->find("after-first-ad.png") != std::string::npos) {
            afterFirstAd = app.statusKilobytes("VmRSS");
        } else if (line->find("end.png") != std::string::npos) {
            atEnd = app.statusKilobytes("VmRSS");
            peakAtEnd = app.statusKilobytes("VmHWM");
        }
    }
    auto ending = app.wait();
    if (!WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0 || !atEnd) {
        std::printf("the app's run went wrong; its standard error:\n");
        std::cout << std::ifstream(directory / "stderr.txt").rdbuf() << std::endl;
        return 1;
    }
    fs::remove_all(directory);

    auto records = [&](const char* kind) { return network.recorder().records(0, kind).size(); };
    // The kernel's two accounts of the peak can differ by a few pages; the larger one counts.
    double peak = megabytes(std::max(ending.usage.ru_maxrss, peakAtEnd.value_or(0)));
    std::printf(
        "resident memory over %d virtual minutes (%zu ads requested, %zu clicks): peak %.1f MB, at the "
        "end %.1f MB, after the first ad %.1f MB [target: <= %.0f MB%s]\n",
        kMinutes, records("ad_request"), records("click"), peak, megabytes(*atEnd),
        afterFirstAd ? megabytes(*afterFirstAd) : 0.0, kTargetMegabytes,
        peak <= kTargetMegabytes ? "" : ", MISSED");
    return 0;
}
