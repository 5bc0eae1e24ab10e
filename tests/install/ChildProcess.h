#pragma once

#include "tests/support/SpawnProgram.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Programs a test starts: their argument vector, their working directory and changes to the
// test's environment (see EnvironmentChanges). Nothing here goes through a shell.

struct FinishedProgram {
    int status = -1; // exit status; -1 when it did not exit by itself within its time
    std::string out;
    std::string err;
};

// Runs a program to its end, stopping it after `limitSeconds` of real time.
FinishedProgram runProgram(const std::vector<std::string>& arguments, const std::string& directory,
                           const EnvironmentChanges& environment = {}, double limitSeconds = 120);

// A program left running while the test talks to it (a server); ended with SIGTERM when let go.
class BackgroundProgram {
public:
    BackgroundProgram(const std::vector<std::string>& arguments, const std::string& directory,
                      const EnvironmentChanges& environment = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // The first line of its standard output that starts with `prefix`, waited for within
    // `limitSeconds`; none when it ends, closes its output or says nothing of the kind in time.
    std::optional<std::string> waitForLine(const std::string& prefix, double limitSeconds);
    // Everything it has written to its standard output so far.
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string output_;
};
