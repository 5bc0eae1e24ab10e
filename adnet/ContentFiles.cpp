/*
 * Looks up files of the content folder by URL path and reads them whole. A URL path must pass
 * isPlainPath before it is joined to the folder. file and exists then accept only regular files,
 * reached without following a final symbolic link, and reading gives up past maximumFileSize. read
 * skips the path check and takes a path relative to the folder.
 */
#include "adnet/ContentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Gives none when the file cannot be opened, is not a regular file, fails to read or holds more
// than maximumSize bytes; an empty file gives an empty string, not none.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maximumSize) {
    // O_NOFOLLOW: a link planted in the folder is not followed; fstat checks what was opened.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    // Checks the descriptor that was opened rather than the path again, so the file checked is the
    // file read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > maximumSize) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        // The size is checked again while reading, as a file can grow after fstat reported its
        // size.
        if (bytes.size() > maximumSize) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}
} // namespace

// Accepts 2 to 512 bytes starting with "/", split at every "/": "/static/x.png" passes, while
// "/a//b", "/static/" (an empty last segment), "/a/.b" and any path with "%" or a space fail.
bool ContentFiles::isPlainPath(std::string_view urlPath) {
    if (urlPath.size() < 2 || urlPath.front() != '/' || urlPath.size() > 512)
        return false;
    std::size_t start = 1;
    while (start <= urlPath.size()) {
        std::size_t end = urlPath.find('/', start);
        if (end == std::string_view::npos)
            end = urlPath.size();
        std::string_view segment = urlPath.substr(start, end - start);
        if (segment.empty() || segment.front() == '.')
            return false;
        for (char c : segment) {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '_' || c == '.';
            if (!plain)
                return false;
        }
        // After the last segment start becomes size + 1, which ends the loop.
        start = end + 1;
    }
    return true;
}

// Matched on the ending alone and case-sensitive, so "x.PNG" gets application/octet-stream.
std::string ContentFiles::contentTypeFor(std::string_view path) {
    if (endsWith(path, ".png"))
        return "image/png";
    if (endsWith(path, ".gif"))
        return "image/gif";
    if (endsWith(path, ".jpg") || endsWith(path, ".jpeg"))
        return "image/jpeg";
    if (endsWith(path, ".html"))
        return "text/html; charset=utf-8";
    if (endsWith(path, ".json"))
        return "application/json";
    if (endsWith(path, ".js"))
        return "text/javascript; charset=utf-8";
    if (endsWith(path, ".css"))
        return "text/css; charset=utf-8";
    if (endsWith(path, ".strings") || endsWith(path, ".txt"))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

std::optional<ContentFiles::File> ContentFiles::file(std::string_view urlPath) const {
    if (!isPlainPath(urlPath))
        return std::nullopt;
    auto bytes = readRegularFile(folder_ + std::string(urlPath), maximumFileSize);
    if (!bytes)
        return std::nullopt;
    return File{contentTypeFor(urlPath), std::move(*bytes)};
}

bool ContentFiles::exists(std::string_view urlPath) const {
    if (!isPlainPath(urlPath))
        return false;
    struct stat status {};
    // lstat does not follow a link, so a path that names a symbolic link counts as absent.
    return ::lstat((folder_ + std::string(urlPath)).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::string> ContentFiles::read(std::string_view relativePath) const {
    // Joined with "/" as given, without isPlainPath.
    return readRegularFile(folder_ + "/" + std::string(relativePath), maximumFileSize);
}
