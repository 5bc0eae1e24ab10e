#include "Paths.h"

#include <filesystem>
#include <mutex>

namespace {

// Guards both overrides.
std::mutex overridesMutex;
std::string& documentsOverride() {
    static std::string path;
    return path;
}
std::string& dataDirectoryOverride() {
    static std::string path;
    return path;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The absolute form of a directory given by the user; "" stays "" (no override).
std::string resolvedDirectory(const std::string& path) {
    if (path.empty())
        return path;
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return withoutTrailingSlashes(absolute.empty() ? path : absolute.lexically_normal().string());
}

} // namespace

std::string Paths::applicationDataDirectory(const ProcessEnvironment& environment) {
    std::string dataHome = environment.get("XDG_DATA_HOME");
    if (dataHome.empty() || dataHome.front() != '/') {
        // Without a home directory there is nowhere private to write; the current directory is
        // the least surprising place left.
        std::string home = environment.homeDirectory().value_or(".");
        dataHome = join(join(home, ".local"), "share");
    }
    return join(withoutTrailingSlashes(dataHome), "clatterbox");
}

std::string Paths::applicationDataDirectory() {
    {
        std::lock_guard lock(overridesMutex);
        if (!dataDirectoryOverride().empty())
            return dataDirectoryOverride();
    }
    return applicationDataDirectory(ProcessEnvironment::current());
}

void Paths::setApplicationDataDirectory(const std::string& path) {
    std::string resolved = resolvedDirectory(path);
    std::lock_guard lock(overridesMutex);
    dataDirectoryOverride() = std::move(resolved);
}

std::string Paths::defaultDocumentsDirectory(const ProcessEnvironment& environment) {
    return join(applicationDataDirectory(environment), "Documents");
}

std::string Paths::documentsDirectory() {
    {
        std::lock_guard lock(overridesMutex);
        if (!documentsOverride().empty())
            return documentsOverride();
    }
    return join(applicationDataDirectory(), "Documents");
}

void Paths::setDocumentsDirectory(const std::string& path) {
    std::string resolved = resolvedDirectory(path);
    std::lock_guard lock(overridesMutex);
    documentsOverride() = std::move(resolved);
}

std::string Paths::join(std::string_view directory, std::string_view component) {
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    std::string result(directory);
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    if (component.empty())
        return result;
    if (!result.empty() && result.back() != '/')
        result += '/';
    result += component;
    return result;
}

std::string Paths::directoryOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return "";
    if (slash == 0)
        return "/";
    return withoutTrailingSlashes(std::string(path.substr(0, slash)));
}

std::string Paths::lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1)
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

bool Paths::isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domains, bool) {
    if (directory != NSDocumentDirectory || !(domains & NSUserDomainMask))
        return {};
    return {Paths::documentsDirectory()};
}
