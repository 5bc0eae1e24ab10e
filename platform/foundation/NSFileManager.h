#pragma once

#include "NSError.h"
#include "Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Keys of attribute dictionaries.
inline constexpr const char* NSFileModificationDate = "NSFileModificationDate"; // date
inline constexpr const char* NSFileSize = "NSFileSize";                         // integer, bytes
inline constexpr const char* NSFilePosixPermissions = "NSFilePosixPermissions"; // integer, e.g. 0600
inline constexpr const char* NSFileType = "NSFileType";                         // one of the types below

inline constexpr const char* NSFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* NSFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* NSFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* NSFileTypeUnknown = "NSFileTypeUnknown";

// The file system as the system sees it. Failures are NSCocoaErrorDomain errors (codes in
// NSCocoaError.h) with a message naming the path and the reason.
//
// Every file written here gets its modification time from Clock::shared() (set on the file
// before it takes its name), so cache ages follow a ManualClock in tests. Attribute dictionaries
// given to the creating operations may hold NSFilePosixPermissions: files and directories that
// hold personal data are created with 0600 and 0700, exactly, whatever the umask. Without it, a
// replaced file keeps the permissions of the file it replaces, and new ones get the usual
// 0666 / 0777 less the umask.
class NSFileManager {
public:
    // The bound on what contentsAtPath reads unless the caller gives another.
    static constexpr std::size_t defaultReadLimit = 64 * 1024 * 1024;

    static NSFileManager& defaultManager();

    // True when something exists at the path (a symbolic link is followed); isDirectory, when
    // given, tells whether it is a directory.
    bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;

    // createDirectoryAtPath:withIntermediateDirectories:attributes:error:. With intermediate
    // directories, an existing directory is success and every directory created gets the
    // attributes; without, an existing one is an error (NSFileWriteFileExistsError).
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                               const Dictionary& attributes = {},
                               std::optional<NSError>* error = nullptr) const;

    // createFileAtPath:contents:attributes:: writes the contents (none: an empty file)
    // atomically, replacing any file there.
    bool createFileAtPath(const std::string& path, const Bytes& contents = {},
                          const Dictionary& attributes = {}) const;
    // The same for a cache: the file is still replaced atomically, but not forced to the disk
    // first, which costs milliseconds that a cache is not worth. After a system crash the file
    // may be missing or empty, so readers of caches check what they read.
    bool createCacheFileAtPath(const std::string& path, const Bytes& contents) const;

    // writeToFile:atomically:. Atomically, the data goes to a temporary file in the same
    // directory, is flushed to the disk and then renamed over the path, so a reader sees the old
    // file or the new one and never part of one, and a failed write leaves the old file as it
    // was. Otherwise the file is truncated and written in place. A temporary of the path left by
    // a writer that is gone (killed mid-write) is removed by the next successful atomic write.
    bool writeToFile(const std::string& path, std::string_view contents, bool atomically,
                     const Dictionary& attributes = {}, std::optional<NSError>* error = nullptr) const;
    bool writeToFile(const std::string& path, const Bytes& contents, bool atomically,
                     const Dictionary& attributes = {}, std::optional<NSError>* error = nullptr) const;

    // contentsAtPath: / dataWithContentsOfFile:. Only regular files are read (never a FIFO or a
    // device, which could block or never end); a file larger than maximumSize is not read and
    // gives NSFileReadTooLargeError.
    std::optional<Bytes> contentsAtPath(const std::string& path, std::size_t maximumSize = defaultReadLimit,
                                        std::optional<NSError>* error = nullptr) const;

    // removeItemAtPath:error:: a directory goes with everything in it; a symbolic link is removed
    // itself, never what it points to.
    bool removeItemAtPath(const std::string& path, std::optional<NSError>* error = nullptr) const;

    // contentsOfDirectoryAtPath:error:: the names in the directory, sorted, without "." and "..".
    std::optional<std::vector<std::string>>
    contentsOfDirectoryAtPath(const std::string& path, std::optional<NSError>* error = nullptr) const;

    // attributesOfItemAtPath:error:: type, size, permissions and modification date of the item
    // itself (a symbolic link is not followed).
    std::optional<Dictionary> attributesOfItemAtPath(const std::string& path,
                                                     std::optional<NSError>* error = nullptr) const;
    // fileAttributesAtPath:traverseLink:.
    std::optional<Dictionary> fileAttributesAtPath(const std::string& path, bool traverseLink) const;

    // setAttributes:ofItemAtPath:error:: NSFilePosixPermissions and NSFileModificationDate.
    bool setAttributes(const Dictionary& attributes, const std::string& path,
                       std::optional<NSError>* error = nullptr) const;
};
