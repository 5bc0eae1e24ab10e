#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string caseName(const std::string& operation, const std::string& file, const std::string& library) {
    return operation + "/" + file + "/" + library;
}

std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

} // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        auto counter = run.counters.find("bytes_per_second");
        if (counter == run.counters.end())
            continue;
        // Single runs when they are reported; the median when only aggregates are. On a busy
        // machine one slow repetition drags a mean far more than a median.
        Throughput& throughput = throughputs_[run.run_name.function_name];
        if (run.run_type == Run::RT_Iteration)
            throughput.runs.push_back(counter->second.value);
        else if (run.aggregate_name == "median")
            throughput.median = counter->second.value;
    }
}

std::optional<double> RatioReporter::bytesPerSecond(const std::string& operation, const std::string& file,
                                                    const std::string& library) const {
    auto found = throughputs_.find(caseName(operation, file, library));
    if (found == throughputs_.end())
        return std::nullopt;
    std::vector<double> runs = found->second.runs;
    if (runs.empty())
        return found->second.median;
    // The lower middle one for an even count: a run that happened, not an average of two.
    auto middle = runs.begin() + static_cast<std::ptrdiff_t>((runs.size() - 1) / 2);
    std::nth_element(runs.begin(), middle, runs.end());
    return *middle;
}

bool RatioReporter::ran(const std::string& operation, const std::string& file,
                        const std::vector<std::string>& libraries) const {
    return std::any_of(libraries.begin(), libraries.end(),
                       [&](const std::string& library) { return bytesPerSecond(operation, file, library); });
}

std::optional<double> RatioReporter::targetFor(const std::vector<Target>& targets,
                                               const std::string& operation, const std::string& file,
                                               const std::string& peer) const {
    for (const Target& target : targets) {
        if (target.operation == operation && target.peer == peer &&
            std::find(target.files.begin(), target.files.end(), file) != target.files.end())
            return target.ratio;
    }
    return std::nullopt;
}

int RatioReporter::printSummary(std::ostream& out, const std::vector<std::string>& operations,
                                const std::vector<std::string>& files, const std::vector<std::string>& peers,
                                const std::vector<Target>& targets) const {
    const std::size_t fileWidth = 15, operationWidth = 8, columnWidth = 16;

    std::vector<std::string> libraries{ours_};
    libraries.insert(libraries.end(), peers.begin(), peers.end());

    out << "\nThroughput, MB/s (10^6 bytes of the input file per second)\n";
    out << padded("file", fileWidth) << padded("", operationWidth);
    for (const std::string& library : libraries)
        out << padded(library, columnWidth);
    out << "\n";
    for (const std::string& file : files) {
        for (const std::string& operation : operations) {
            if (!ran(operation, file, libraries))
                continue;
            out << padded(file, fileWidth) << padded(operation, operationWidth);
            for (const std::string& library : libraries) {
                std::optional<double> speed = bytesPerSecond(operation, file, library);
                out << padded(speed ? formatted("%.1f", *speed / 1e6) : "n/a", columnWidth);
            }
            out << "\n";
        }
    }

    int measured = 0, missed = 0;
    out << "\nRatio " << ours_ << " / peer (higher is better; [target], '!' marks a missed target)\n";
    out << padded("file", fileWidth) << padded("", operationWidth);
    for (const std::string& peer : peers)
        out << padded(peer, columnWidth);
    out << "\n";
    for (const std::string& file : files) {
        for (const std::string& operation : operations) {
            if (!ran(operation, file, libraries))
                continue;
            out << padded(file, fileWidth) << padded(operation, operationWidth);
            std::optional<double> oursSpeed = bytesPerSecond(operation, file, ours_);
            for (const std::string& peer : peers) {
                std::optional<double> peerSpeed = bytesPerSecond(operation, file, peer);
                std::optional<double> target = targetFor(targets, operation, file, peer);
                std::string cell = "n/a";
                if (oursSpeed && peerSpeed && *peerSpeed > 0) {
                    double ratio = *oursSpeed / *peerSpeed;
                    cell = formatted("%.2fx", ratio);
                    if (target) {
                        bool met = ratio >= *target;
                        cell += formatted(" [%g]", *target) + (met ? "" : "!");
                        measured += 1;
                        missed += met ? 0 : 1;
                    }
                }
                out << padded(cell, columnWidth);
            }
            out << "\n";
        }
    }
    out << (measured - missed) << " of " << measured << " measured targets met.\n";
    return missed;
}
