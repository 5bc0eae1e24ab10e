#include "NSFileManager.h"

#include "Clock.h"
#include "Debug.h"
#include "NSCocoaError.h"
#include "Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reason for an errno value, in English whatever the process locale.
std::string reasonFor(int number) {
    const char* text = strerrordesc_np(number);
    return text ? text : "error " + std::to_string(number);
}

bool failWith(std::optional<NSError>* error, long code, const std::string& path, const std::string& reason) {
    if (error) {
        *error = NSError(NSCocoaErrorDomain, code,
                         Dictionary{{NSLocalizedDescriptionKey, Value::string(path + ": " + reason)},
                                    {"NSFilePath", Value::string(path)}});
    }
    return false;
}

bool failWithErrno(std::optional<NSError>* error, int number, const std::string& path, bool writing) {
    long code;
    switch (number) {
    case ENOENT:
    case ENOTDIR:
        code = NSFileNoSuchFileError;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        code = writing ? NSFileWriteNoPermissionError : NSFileReadNoPermissionError;
        break;
    case EEXIST:
        code = NSFileWriteFileExistsError;
        break;
    case ENOSPC:
    case EDQUOT:
        code = NSFileWriteOutOfSpaceError;
        break;
    case ENAMETOOLONG:
        code = writing ? NSFileWriteInvalidFileNameError : NSFileReadInvalidFileNameError;
        break;
    case EFBIG:
        code = writing ? NSFileWriteOutOfSpaceError : NSFileReadTooLargeError;
        break;
    default:
        code = writing ? NSFileWriteUnknownError : NSFileReadUnknownError;
        break;
    }
    return failWith(error, code, path, reasonFor(number));
}

timespec timespecFrom(double seconds) {
    double whole = std::floor(seconds);
    auto nanoseconds = static_cast<long>(std::llround((seconds - whole) * 1e9));
    timespec result{static_cast<time_t>(whole), nanoseconds};
    if (result.tv_nsec >= 1'000'000'000) {
        result.tv_sec += 1;
        result.tv_nsec -= 1'000'000'000;
    }
    return result;
}

double secondsFrom(const timespec& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

std::optional<mode_t> requestedPermissions(const Dictionary& attributes) {
    const Value& permissions = attributes.get(NSFilePosixPermissions);
    if (!permissions.isNumber())
        return std::nullopt;
    return static_cast<mode_t>(permissions.integerValue() & 07777);
}

// The modification time a written file gets: the one asked for, or now by the shared clock.
timespec modificationTimeFor(const Dictionary& attributes) {
    const Value& date = attributes.get(NSFileModificationDate);
    return timespecFrom(date.isDate() ? date.dateValue() : Clock::shared().wallTime());
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes, stamps and closes an open file; on failure errno tells why and the file is closed.
bool finishFile(int fd, std::string_view contents, const timespec& modified, bool flush) {
    timespec times[2] = {{0, UTIME_OMIT}, modified};
    bool ok = writeAll(fd, contents.data(), contents.size()) && (!flush || ::fsync(fd) == 0) &&
              ::futimens(fd, times) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    errno = saved;
    return ok;
}

// What the names of a file's temporaries start with: ".<name>.tmp-", followed by
// "<pid>-<counter>-<random>".
std::string temporaryPrefixFor(const std::string& path) {
    // Kept short enough that a long file name still leaves room for the suffix.
    return "." + Paths::lastComponent(path).substr(0, 100) + ".tmp-";
}

std::string temporaryPathBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::string directory = Paths::directoryOf(path);
    std::string name = temporaryPrefixFor(path) + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++) + "-" + std::to_string(generator() % 1'000'000);
    return directory.empty() ? name : Paths::join(directory, name);
}

// The temporaries this process is writing right now, so that a thread's clean-up never takes
// another thread's file. Never destroyed: a write may run while the process exits.
std::mutex& temporariesLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::set<std::string>& temporariesInUse() {
    static auto* names = new std::set<std::string>;
    return *names;
}

// The writing process's id, when the name is one of the path's temporaries.
std::optional<pid_t> writerOfTemporary(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    long long numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        std::size_t digits = 0;
        while (digits < rest.size() && digits < 18 && rest[digits] >= '0' && rest[digits] <= '9')
            numbers[i] = numbers[i] * 10 + (rest[digits++] - '0');
        if (digits == 0 || (i < 2 && (digits == rest.size() || rest[digits] != '-')) ||
            (i == 2 && digits != rest.size()))
            return std::nullopt;
        rest.remove_prefix(i < 2 ? digits + 1 : digits);
    }
    if (numbers[0] <= 0 || numbers[0] > 0x7fffffff)
        return std::nullopt;
    return static_cast<pid_t>(numbers[0]);
}

// A write killed between creating its temporary and renaming it leaves the temporary behind, and
// nothing else would ever remove it. After a successful replacement, the path's temporaries go if
// their writer is gone: an earlier run of this process (not being written now), or a process that
// no longer exists. Another live process's temporary may be one it is still writing, and stays.
void removeStaleTemporariesBeside(const std::string& path) {
    const std::string directory = Paths::directoryOf(path);
    const std::string prefix = temporaryPrefixFor(path);
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!listing)
        return;
    const pid_t self = ::getpid();
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        const auto writer = writerOfTemporary(name, prefix);
        if (!writer)
            continue;
        const std::string temporary = directory.empty() ? name : Paths::join(directory, name);
        if (*writer == self) {
            std::lock_guard lock(temporariesLock());
            if (temporariesInUse().contains(temporary))
                continue;
        } else if (::kill(*writer, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            ::unlinkat(::dirfd(listing), name.c_str(), 0);
    }
    ::closedir(listing);
}

void syncDirectoryOf(const std::string& path) {
    std::string directory = Paths::directoryOf(path);
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool writeInPlace(const std::string& path, std::string_view contents, const Dictionary& attributes,
                  std::optional<NSError>* error) {
    std::optional<mode_t> permissions = requestedPermissions(attributes);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, permissions.value_or(0666));
    if (fd < 0)
        return failWithErrno(error, errno, path, true);
    if (permissions && ::fchmod(fd, *permissions) != 0) {
        int saved = errno;
        ::close(fd);
        return failWithErrno(error, saved, path, true);
    }
    if (!finishFile(fd, contents, modificationTimeFor(attributes), false))
        return failWithErrno(error, errno, path, true);
    return true;
}

bool writeAtomically(const std::string& path, std::string_view contents, const Dictionary& attributes,
                     std::optional<NSError>* error, bool flush = true) {
    std::optional<mode_t> permissions = requestedPermissions(attributes);
    if (!permissions) {
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            permissions = existing.st_mode & 07777;
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryPathBeside(path);
        // Claimed before it exists, so that another thread's clean-up never sees it unclaimed.
        {
            std::lock_guard lock(temporariesLock());
            temporariesInUse().insert(temporary);
        }
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions.value_or(0666));
        if (fd < 0) {
            int saved = errno;
            {
                std::lock_guard lock(temporariesLock());
                temporariesInUse().erase(temporary);
            }
            errno = saved;
            if (saved != EEXIST)
                break;
        }
    }
    if (fd < 0)
        return failWithErrno(error, errno, path, true);
    bool ok = !permissions || ::fchmod(fd, *permissions) == 0;
    if (!ok) {
        int saved = errno;
        ::close(fd);
        errno = saved;
    } else {
        ok = finishFile(fd, contents, modificationTimeFor(attributes), flush);
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0)
        ok = false;
    int saved = errno;
    if (!ok)
        ::unlink(temporary.c_str());
    {
        std::lock_guard lock(temporariesLock());
        temporariesInUse().erase(temporary);
    }
    if (!ok)
        return failWithErrno(error, saved, path, true);
    removeStaleTemporariesBeside(path);
    if (flush)
        syncDirectoryOf(path);
    return true;
}

std::optional<Dictionary> attributesFrom(const std::string& path, bool traverseLink,
                                         std::optional<NSError>* error) {
    struct stat info {};
    int result = traverseLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) {
        failWithErrno(error, errno, path, false);
        return std::nullopt;
    }
    const char* type = S_ISREG(info.st_mode)   ? NSFileTypeRegular
                       : S_ISDIR(info.st_mode) ? NSFileTypeDirectory
                       : S_ISLNK(info.st_mode) ? NSFileTypeSymbolicLink
                                               : NSFileTypeUnknown;
    return Dictionary{
        {NSFileType, Value::string(type)},
        {NSFileSize, Value::integer(static_cast<std::int64_t>(info.st_size))},
        {NSFilePosixPermissions, Value::integer(info.st_mode & 07777)},
        {NSFileModificationDate, Value::date(secondsFrom(info.st_mtim))},
    };
}

bool makeDirectory(const std::string& path, std::optional<mode_t> permissions,
                   std::optional<NSError>* error) {
    if (::mkdir(path.c_str(), permissions.value_or(0777)) != 0)
        return failWithErrno(error, errno, path, true);
    if (permissions && ::chmod(path.c_str(), *permissions) != 0)
        return failWithErrno(error, errno, path, true);
    return true;
}

} // namespace

NSFileManager& NSFileManager::defaultManager() {
    static NSFileManager manager;
    return manager;
}

bool NSFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool NSFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                          const Dictionary& attributes, std::optional<NSError>* error) const {
    if (path.empty())
        return failWith(error, NSFileWriteInvalidFileNameError, path, "empty path");
    std::optional<mode_t> permissions = requestedPermissions(attributes);
    if (!withIntermediateDirectories)
        return makeDirectory(path, permissions, error);

    std::size_t position = 0;
    while (position != std::string::npos) {
        std::size_t slash = path.find('/', position + 1);
        std::string prefix = path.substr(0, slash);
        position = slash;
        if (prefix.empty() || prefix == "/" || (prefix.back() == '/' && slash != std::string::npos))
            continue;
        bool isDirectory = false;
        if (fileExistsAtPath(prefix, &isDirectory)) {
            if (!isDirectory)
                return failWithErrno(error, ENOTDIR, prefix, true);
            continue;
        }
        std::optional<NSError> problem;
        if (!makeDirectory(prefix, permissions, &problem)) {
            // Another process may have made it in the meantime.
            if (fileExistsAtPath(prefix, &isDirectory) && isDirectory)
                continue;
            if (error)
                *error = problem;
            return false;
        }
    }
    return true;
}

bool NSFileManager::createFileAtPath(const std::string& path, const Bytes& contents,
                                     const Dictionary& attributes) const {
    std::optional<NSError> error;
    bool ok = writeToFile(path, contents, true, attributes, &error);
    if (!ok && Debug::enabled())
        Debug::log("cannot create file: " + error->localizedDescription().value_or(path));
    return ok;
}

bool NSFileManager::createCacheFileAtPath(const std::string& path, const Bytes& contents) const {
    std::optional<NSError> error;
    bool ok = !path.empty() && path.find('\0') == std::string::npos &&
              writeAtomically(
                  path, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()), {},
                  &error, false);
    if (!ok && Debug::enabled())
        Debug::log("cannot create cache file: " +
                   (error ? error->localizedDescription().value_or(path) : path));
    return ok;
}

bool NSFileManager::writeToFile(const std::string& path, std::string_view contents, bool atomically,
                                const Dictionary& attributes, std::optional<NSError>* error) const {
    if (path.empty() || Paths::lastComponent(path) == "/" || path.find('\0') != std::string::npos)
        return failWith(error, NSFileWriteInvalidFileNameError, path, "not a file path");
    return atomically ? writeAtomically(path, contents, attributes, error)
                      : writeInPlace(path, contents, attributes, error);
}

bool NSFileManager::writeToFile(const std::string& path, const Bytes& contents, bool atomically,
                                const Dictionary& attributes, std::optional<NSError>* error) const {
    return writeToFile(path,
                       std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()),
                       atomically, attributes, error);
}

std::optional<Bytes> NSFileManager::contentsAtPath(const std::string& path, std::size_t maximumSize,
                                                   std::optional<NSError>* error) const {
    // Non-blocking, so that opening a FIFO cannot wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failWithErrno(error, errno, path, false);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        failWith(error, NSFileReadUnknownError, path, "not a regular file");
        return std::nullopt;
    }
    if (static_cast<std::uint64_t>(info.st_size) > maximumSize) {
        ::close(fd);
        failWith(error, NSFileReadTooLargeError, path,
                 "larger than " + std::to_string(maximumSize) + " bytes");
        return std::nullopt;
    }
    Bytes contents(static_cast<std::size_t>(info.st_size));
    std::size_t length = 0;
    std::size_t beyondBound = maximumSize == SIZE_MAX ? maximumSize : maximumSize + 1;
    while (true) {
        // The file may have grown since fstat; read on until the end, still within the bound.
        if (length == contents.size()) {
            if (contents.size() > maximumSize)
                break;
            contents.resize(std::min(std::max<std::size_t>(contents.size() * 2, 4096), beyondBound));
            if (length == contents.size())
                break;
        }
        ssize_t got = ::read(fd, contents.data() + length, contents.size() - length);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            int saved = errno;
            ::close(fd);
            failWithErrno(error, saved, path, false);
            return std::nullopt;
        }
        if (got == 0)
            break;
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (length > maximumSize) {
        failWith(error, NSFileReadTooLargeError, path,
                 "larger than " + std::to_string(maximumSize) + " bytes");
        return std::nullopt;
    }
    contents.resize(length);
    return contents;
}

bool NSFileManager::removeItemAtPath(const std::string& path, std::optional<NSError>* error) const {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0)
        return failWithErrno(error, path.empty() ? ENOENT : errno, path, true);
    std::error_code problem;
    std::filesystem::remove_all(path, problem);
    if (problem)
        return failWithErrno(error, problem.value(), path, true);
    return true;
}

std::optional<std::vector<std::string>>
NSFileManager::contentsOfDirectoryAtPath(const std::string& path, std::optional<NSError>* error) const {
    DIR* directory = ::opendir(path.c_str());
    if (!directory) {
        failWithErrno(error, errno, path, false);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(directory)) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Dictionary> NSFileManager::attributesOfItemAtPath(const std::string& path,
                                                                std::optional<NSError>* error) const {
    return attributesFrom(path, false, error);
}

std::optional<Dictionary> NSFileManager::fileAttributesAtPath(const std::string& path,
                                                              bool traverseLink) const {
    return attributesFrom(path, traverseLink, nullptr);
}

bool NSFileManager::setAttributes(const Dictionary& attributes, const std::string& path,
                                  std::optional<NSError>* error) const {
    if (std::optional<mode_t> permissions = requestedPermissions(attributes)) {
        if (::chmod(path.c_str(), *permissions) != 0)
            return failWithErrno(error, errno, path, true);
    }
    const Value& date = attributes.get(NSFileModificationDate);
    if (date.isDate()) {
        timespec times[2] = {{0, UTIME_OMIT}, timespecFrom(date.dateValue())};
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
            return failWithErrno(error, errno, path, true);
    }
    return true;
}
