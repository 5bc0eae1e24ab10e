#include "BrowserProfileDirectory.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* namePrefix = "clatterbox-browser-";
constexpr const char* ownerFileName = "owner";

// A process's start time in clock ticks since boot (field 22 of /proc/PID/stat), which tells a
// process apart from a later one given the same pid.
std::optional<unsigned long long> startTimeOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The command name (field 2) is in parentheses and may hold anything, parentheses included.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            char* end = nullptr;
            errno = 0;
            const unsigned long long value = std::strtoull(field.c_str(), &end, 10);
            if (errno || end == field.c_str() || *end)
                return std::nullopt;
            return value;
        }
    }
    return std::nullopt;
}

// The pid namespace we see pids in, as "pid:[INODE]". Apps in other containers may share the
// temporary directory; their pids mean nothing here.
std::string ownPidNamespace() {
    char target[64];
    const ssize_t length = ::readlink("/proc/self/ns/pid", target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

std::string ownerRecord(pid_t pid, unsigned long long startTime) {
    return std::to_string(pid) + " " + std::to_string(startTime) + " " + ownPidNamespace() + "\n";
}

// The owner record of a profile directory, read without following links and at most a line.
std::optional<std::string> readOwnerRecord(const std::string& directory) {
    const int fd =
        ::open((directory + "/" + ownerFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    char buffer[64];
    ssize_t length = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        length = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Whether the process a record names is still running. A record that cannot be read names no one
// we can vouch for, so it counts as alive: only what is surely abandoned is removed.
bool ownerIsAlive(const std::string& record) {
    std::istringstream fields(record);
    long long pid = 0;
    unsigned long long startTime = 0;
    std::string pidNamespace;
    if (!(fields >> pid >> startTime >> pidNamespace) || pid <= 0 || pid > INT32_MAX ||
        pidNamespace != ownPidNamespace())
        return true;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    const auto current = startTimeOf(static_cast<pid_t>(pid));
    return !current || *current == startTime;
}

} // namespace

namespace BrowserProfileDirectory {

std::optional<std::string> create(const std::string& parent, std::string& error) {
    std::string path = parent + "/" + namePrefix + "XXXXXX";
    if (!mkdtemp(path.data())) {
        error = "cannot create the browser's profile directory in " + parent + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Without a record the directory is merely never cleaned up by others; the browser runs anyway.
    if (const auto startTime = startTimeOf(::getpid())) {
        const std::string record = ownerRecord(::getpid(), *startTime);
        const int fd = ::open((path + "/" + ownerFileName).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, record.data(), record.size());
            (void)ignored;
            ::close(fd);
        }
    }
    return path;
}

int removeAbandoned(const std::string& parent) {
    std::error_code error;
    std::filesystem::directory_iterator entries(parent, error);
    if (error)
        return 0;
    int removed = 0;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const std::filesystem::path path = it->path();
        if (!path.filename().string().starts_with(namePrefix))
            continue;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const auto record = readOwnerRecord(path.string());
        if (!record || ownerIsAlive(*record))
            continue;
        std::error_code ignored;
        if (std::filesystem::remove_all(path, ignored) != static_cast<std::uintmax_t>(-1) && !ignored)
            ++removed;
    }
    return removed;
}

} // namespace BrowserProfileDirectory
