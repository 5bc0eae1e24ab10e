#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Prints every run as the console reporter does and keeps each case's throughput, so that the
// program can end with the comparison that matters: our codec's speed relative to each peer.
//
// Case names are "<operation>/<file>/<library>", e.g. "decode/twitter/ours".
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // A speed we promise relative to a peer: ours / peer >= ratio on the listed files.
    struct Target {
        std::string operation;
        std::string peer;
        std::vector<std::string> files;
        double ratio;
    };

    RatioReporter(std::string ours, OutputOptions options)
        : ConsoleReporter(options), ours_(std::move(ours)) {}

    void ReportRuns(const std::vector<Run>& runs) override;

    // Median bytes per second over the case's repetitions; nothing when it did not run or failed.
    std::optional<double> bytesPerSecond(const std::string& operation, const std::string& file,
                                         const std::string& library) const;

    // The throughput table and the table of ratios to each peer. Returns the number of targets
    // that were measured and missed.
    int printSummary(std::ostream& out, const std::vector<std::string>& operations,
                     const std::vector<std::string>& files, const std::vector<std::string>& peers,
                     const std::vector<Target>& targets) const;

private:
    struct Throughput {
        std::vector<double> runs;
        std::optional<double> median;
    };

    // Whether any of the libraries has a result for the file, so that rows a filter left out are not printed.
    bool ran(const std::string& operation, const std::string& file,
             const std::vector<std::string>& libraries) const;
    std::optional<double> targetFor(const std::vector<Target>& targets, const std::string& operation,
                                    const std::string& file, const std::string& peer) const;

    std::string ours_;
    std::map<std::string, Throughput> throughputs_;
};
