#include "ProcessEnvironment.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

extern char** environ;

ProcessEnvironment ProcessEnvironment::current() {
    ProcessEnvironment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        environment.variables_.emplace(std::string(text.substr(0, equals)),
                                       std::string(text.substr(equals + 1)));
    }
    return environment;
}

std::optional<std::string> ProcessEnvironment::find(std::string_view name) const {
    auto it = variables_.find(name);
    if (it == variables_.end())
        return std::nullopt;
    return it->second;
}

std::string ProcessEnvironment::get(std::string_view name) const {
    return find(name).value_or(std::string());
}

std::optional<std::string> ProcessEnvironment::homeDirectory() const {
    std::string home = get("HOME");
    if (!home.empty() && home.front() == '/')
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir && result->pw_dir[0] == '/')
        return std::string(result->pw_dir);
    return std::nullopt;
}
