#pragma once

#include "json/CDeserializerProtocol.h"

#include <memory>

inline constexpr const char* kCJSONDeserializerErrorDomain = "CJSONDeserializerErrorDomain";

// The entry point for JSON replies. Bytes after the top-level value are ignored. A value that is
// not a byte buffer counts as no buffer.
class CJSONDeserializer : public CDeserializerProtocol {
public:
    static std::shared_ptr<CJSONDeserializer> deserializer();

    // A dictionary that must start at the first byte (no white space before the brace).
    Value deserializeAsDictionary(const Value& data, std::optional<NSError>* error = nullptr) override;

    // Any value at the top. Text that starts no value gives none and leaves the error untouched.
    // Kept for the callers that predate deserializeAsDictionary.
    Value deserialize(const Value& data, std::optional<NSError>* error = nullptr);
};
