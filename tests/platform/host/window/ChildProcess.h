#pragma once

#include "tests/support/SpawnProgram.h"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Starting and ending the programs the window tests drive (the X server, the window manager, the
// app), each waited for within a bound instead of for ever.
namespace ChildProcess {

// Starts `arguments` with the test's environment changed as given (a value of none removes the
// variable), descriptors handed on as (ours, theirs), standard output and error to `log`. The
// process id, or -1 with `error` set.
pid_t spawn(const std::vector<std::string>& arguments, const EnvironmentChanges& environment,
            const std::vector<std::pair<int, int>>& descriptors, const std::string& log, std::string& error);

// Waits up to `limitSeconds` for the process to end; its exit status, or none when it was still
// running (or was killed by a signal, given in `signal` when not null).
std::optional<int> waitForExit(pid_t pid, double limitSeconds, int* signal = nullptr);

// Ends the process: asks with SIGTERM, kills it after a few seconds, and reaps it.
void stop(pid_t pid);

// Processes whose parent is this one (the test is a subreaper, so a program's orphans land here).
std::vector<pid_t> children();

} // namespace ChildProcess
