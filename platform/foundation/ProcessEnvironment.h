#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// A snapshot of environment variables. Settings that derive from the environment (the documents
// directory, the user's languages and locale) take one of these, so tests can hand in their own
// instead of changing the process environment.
class ProcessEnvironment {
public:
    ProcessEnvironment() = default;
    explicit ProcessEnvironment(std::map<std::string, std::string, std::less<>> variables)
        : variables_(std::move(variables)) {}

    // The process's environment as it is now.
    static ProcessEnvironment current();

    // The variable's value, or none when it is not set (a variable set to "" is set).
    std::optional<std::string> find(std::string_view name) const;
    // The variable's value, or "" when it is not set.
    std::string get(std::string_view name) const;
    void set(std::string name, std::string value) { variables_[std::move(name)] = std::move(value); }

    // The user's home directory: HOME when it is an absolute path, otherwise the password
    // database's entry for this user; none when neither gives one.
    std::optional<std::string> homeDirectory() const;

private:
    std::map<std::string, std::string, std::less<>> variables_;
};
