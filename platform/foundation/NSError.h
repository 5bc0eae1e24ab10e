#pragma once

#include "Value.h"

#include <optional>
#include <string>

inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";

// An error as a value: a domain, a negative code and an optional user-info dictionary, whose
// NSLocalizedDescriptionKey entry holds the message when there is one.
class NSError {
public:
    NSError(std::string domain, long code, Dictionary userInfo = {})
        : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

    static NSError withMessage(std::string domain, long code, std::string message) {
        return NSError(std::move(domain), code,
                       Dictionary{{NSLocalizedDescriptionKey, Value::string(std::move(message))}});
    }

    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    const Dictionary& userInfo() const { return userInfo_; }

    // The message, when the error carries one.
    std::optional<std::string> localizedDescription() const {
        const Value& v = userInfo_.get(NSLocalizedDescriptionKey);
        if (const std::string* s = v.asString())
            return *s;
        return std::nullopt;
    }

private:
    std::string domain_;
    long code_;
    Dictionary userInfo_;
};
