#pragma once

#include <optional>
#include <string>
#include <string_view>

// The static files of the content folder, served under the URL path they have inside it
// ("/static/iphone/i18n/20090617/de.strings" is <folder>/static/iphone/i18n/20090617/de.strings).
// Only plain paths are looked up: every segment made of letters, digits, "-", "_" and ".", none
// starting with a dot, so no request can reach outside the folder or into hidden files; and only
// regular files of at most maximumFileSize bytes are read (a file that is a symbolic link is not
// followed).
class ContentFiles {
public:
    static constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

    explicit ContentFiles(std::string folder) : folder_(std::move(folder)) {}

    const std::string& folder() const { return folder_; }

    struct File {
        std::string contentType;
        std::string bytes;
    };
    // The file at the decoded URL path, or none when there is no such plain file.
    std::optional<File> file(std::string_view urlPath) const;
    bool exists(std::string_view urlPath) const;

    // The whole file at `relativePath` inside the folder (not checked as a URL path); none when
    // it cannot be read.
    std::optional<std::string> read(std::string_view relativePath) const;

    static bool isPlainPath(std::string_view urlPath);
    static std::string contentTypeFor(std::string_view path);

private:
    std::string folder_;
};
