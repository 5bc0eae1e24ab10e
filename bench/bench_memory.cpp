// Resident memory of the running app: the built app, headless on the virtual clock against the
// local ad network, through ten minutes of use (an ad every minute, a sound tapped every two
// seconds, the ad tapped once a minute), once with landing pages in the browser and once with
// them as plain pictures. The app's own peak is its high-water mark (VmHWM) read while it runs,
// to its last moments; the kernel's account on reaping it would also hold the browser it started
// and ended, which is no part of the app's own memory. The browser's processes are measured
// apart, while they run: their sums over the browser's process tree at the end and the largest
// seen meanwhile.

#include "AppProcess.h"
#include "ProcessTree.h"
#include "adnet/AdnetOptions.h"
#include "adnet/AdnetServer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

// The processes the app started (the browser) with everything they started in turn.
std::set<pid_t> helperProcesses(pid_t app) {
    std::set<pid_t> helpers;
    for (pid_t child : childProcesses(app))
        helpers.merge(processTree(child));
    return helpers;
}

struct Run {
    long peakKilobytes = 0; // the app's own VmHWM, the last one read
    long atEndKilobytes = 0;
    std::optional<long> afterFirstAdKilobytes;
    std::optional<TreeMemory> helpersAtEnd;
    std::optional<TreeMemory> largestHelpers; // by Pss, over the samples
    std::size_t adRequests = 0;
    std::size_t clicks = 0;
};

// One ten-minute run of the app with `engine` ("browser" or "plain") against a fresh adnet; none,
// with the reason printed, when it went wrong.
std::optional<Run> runApp(const std::string& engine) {
    AdnetServer network({.port = 0, .contentFolder = AdnetOptions::defaultContentFolder()});
    std::string problem;
    if (!network.start(problem)) {
        std::printf("adnet: %s\n", problem.c_str());
        return std::nullopt;
    }
    const std::string host = "127.0.0.1:" + std::to_string(network.port());

    namespace fs = std::filesystem;
    const fs::path directory =
        fs::temp_directory_path() / ("clatterbox-bench-memory-" + std::to_string(getpid()) + "-" + engine);
    fs::remove_all(directory);
    fs::create_directories(directory / "out");
    std::ofstream(directory / "use.script") << script();

    AppProcess app(CLATTERBOX_APP_PATH,
                   {"--virtual-clock", "--web-engine", engine, "--script",
                    (directory / "use.script").string(), "--output", (directory / "out").string(),
                    "--data-dir", (directory / "data").string(), "-RaVezAdServerHost", host,
                    "-RaVezContentHost", host},
                   (directory / "stderr.txt").string());
    Run run;
    std::optional<long> atEnd;
    auto sample = [&] {
        // The high-water mark only grows; once the app has begun to end it is no longer there.
        if (auto peak = app.statusKilobytes("VmHWM"))
            run.peakKilobytes = std::max(run.peakKilobytes, *peak);
        auto helpers = treeMemory(helperProcesses(app.pid()));
        if (helpers && (!run.largestHelpers || helpers->pssKilobytes > run.largestHelpers->pssKilobytes))
            run.largestHelpers = helpers;
    };
    while (auto line = app.readLine(300, sample)) {
        if (line->find("after-first-ad.png") != std::string::npos) {
            run.afterFirstAdKilobytes = app.statusKilobytes("VmRSS");
        } else if (line->find("end.png") != std::string::npos) {
            atEnd = app.statusKilobytes("VmRSS");
            run.helpersAtEnd = treeMemory(helperProcesses(app.pid()));
        }
        sample();
    }
    auto ending = app.wait();
    if (!WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0 || !atEnd || run.peakKilobytes == 0) {
        std::printf("the app's run (%s) went wrong; its standard error:\n", engine.c_str());
        std::cout << std::ifstream(directory / "stderr.txt").rdbuf() << std::endl;
        return std::nullopt;
    }
    fs::remove_all(directory);
    run.atEndKilobytes = *atEnd;
    run.adRequests = network.recorder().records(0, "ad_request").size();
    run.clicks = network.recorder().records(0, "click").size();
    return run;
}

void report(const std::string& engine, const Run& run) {
    const double peak = megabytes(run.peakKilobytes);
    std::printf("the app's own resident memory over %d virtual minutes, landing pages %s (%zu ads requested, "
                "%zu clicks): peak %.1f MB, at the end %.1f MB, after the first ad %.1f MB [target: peak <= "
                "%.0f MB%s]\n",
                kMinutes, engine == "browser" ? "in the browser" : "as plain pictures", run.adRequests,
                run.clicks, peak, megabytes(run.atEndKilobytes),
                run.afterFirstAdKilobytes ? megabytes(*run.afterFirstAdKilobytes) : 0.0, kTargetMegabytes,
                peak <= kTargetMegabytes ? "" : ", MISSED");
    if (!run.largestHelpers) {
        std::printf("  no processes of its own were seen beside the app\n");
        return;
    }
    auto describe = [](const TreeMemory& memory) {
        char text[128];
        std::snprintf(text, sizeof text, "%zu processes, Pss %.1f MB, Rss %.1f MB", memory.processes,
                      megabytes(memory.pssKilobytes), megabytes(memory.rssKilobytes));
        return std::string(text);
    };
    std::printf("  apart from it, the browser's processes (summed): at the end %s; largest seen %s\n",
                run.helpersAtEnd ? describe(*run.helpersAtEnd).c_str() : "none running",
                describe(*run.largestHelpers).c_str());
}

} // namespace

int main() {
    for (const std::string engine : {"browser", "plain"}) {
        auto run = runApp(engine);
        if (!run)
            return 1;
        report(engine, *run);
    }
    return 0;
}
