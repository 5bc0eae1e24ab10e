#include "ProcessTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace {

struct ProcessStat {
    pid_t parent = 0;
    pid_t group = 0;
};

// The text of a file under /proc, "" when it cannot be read. A process may end while its files
// are read, and the stream library throws on such a read error, so plain reads are used.
std::string readProcFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The parent and process group of a process from /proc/<pid>/stat; none when it is gone.
std::optional<ProcessStat> processStat(pid_t pid) {
    const std::string text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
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
        std::istringstream rollup(readProcFile("/proc/" + std::to_string(pid) + "/smaps_rollup"));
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
