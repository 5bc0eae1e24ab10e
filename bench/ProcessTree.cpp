#include "ProcessTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

struct ProcessStat {
    pid_t parent = 0;
    pid_t group = 0;
};

// The parent and process group of a process from /proc/<pid>/stat; none when it is gone.
std::optional<ProcessStat> processStat(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name in parentheses may itself hold spaces and parentheses.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    ProcessStat stat;
    if (!(fields >> state >> stat.parent >> stat.group))
        return std::nullopt;
    return stat;
}

// Every process there is now.
std::map<pid_t, ProcessStat> allProcesses() {
    std::map<pid_t, ProcessStat> all;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        auto pid = static_cast<pid_t>(std::stol(name));
        if (auto stat = processStat(pid))
            all[pid] = *stat;
    }
    return all;
}

} // namespace

std::set<pid_t> processTree(pid_t root) {
    const auto all = allProcesses();
    std::set<pid_t> tree;
    for (const auto& [pid, stat] : all)
        if (pid == root || stat.group == root)
            tree.insert(pid);
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto& [pid, stat] : all)
            if (!tree.count(pid) && tree.count(stat.parent))
                grown = tree.insert(pid).second;
    }
    return tree;
}

std::set<pid_t> childProcesses(pid_t parent) {
    std::set<pid_t> children;
    for (const auto& [pid, stat] : allProcesses())
        if (stat.parent == parent)
            children.insert(pid);
    return children;
}

std::optional<TreeMemory> treeMemory(const std::set<pid_t>& processes) {
    TreeMemory memory;
    for (pid_t pid : processes) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        bool read = false;
        while (std::getline(rollup, line)) {
            std::istringstream fields(line);
            std::string field;
            long kilobytes = 0;
            if (!(fields >> field >> kilobytes))
                continue;
            if (field == "Pss:") {
                memory.pssKilobytes += kilobytes;
                read = true;
            } else if (field == "Rss:") {
                memory.rssKilobytes += kilobytes;
            }
        }
        memory.processes += read;
    }
    if (memory.processes == 0)
        return std::nullopt;
    return memory;
}
