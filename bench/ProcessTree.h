#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <sys/types.h>

// A program's processes as /proc shows them, for the benchmarks that measure a program together
// with the helpers it starts (the browser and its renderers), and the memory they hold.

// `root`, the members of the process group it leads (when it leads one: a helper that has lost
// its parent stays in it), and every descendant of those.
std::set<pid_t> processTree(pid_t root);

// The processes whose parent is `parent` now.
std::set<pid_t> childProcesses(pid_t parent);

struct TreeMemory {
    std::size_t processes = 0;
    // Pss shares each page among the processes that map it, so its sum is the tree's real cost;
    // the sum of Rss counts a shared page once per process.
    long pssKilobytes = 0;
    long rssKilobytes = 0;
};

// The sums of the "Pss:" and "Rss:" lines of /proc/<pid>/smaps_rollup over the processes that
// could still be read; none when not one of them could.
std::optional<TreeMemory> treeMemory(const std::set<pid_t>& processes);
