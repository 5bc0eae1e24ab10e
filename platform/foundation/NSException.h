#pragma once

#include <stdexcept>
#include <string>

inline constexpr const char* NSGenericException = "NSGenericException";
inline constexpr const char* NSInvalidArgumentException = "NSInvalidArgumentException";

// The platform's exception: a category name and a reason. Raised only where the described system
// raises one (the JSON writer, a URL formed from an absent string) and caught where it catches it.
class NSException : public std::runtime_error {
public:
    NSException(std::string name, const std::string& reason)
        : std::runtime_error(reason), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    std::string reason() const { return what(); }

private:
    std::string name_;
};
