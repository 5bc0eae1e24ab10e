#pragma once

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

#include <optional>

// What a reader of structured replies offers: a dictionary from a byte buffer, or none with the
// error set (when an error out-parameter is given).
class CDeserializerProtocol {
public:
    virtual ~CDeserializerProtocol() = default;
    virtual Value deserializeAsDictionary(const Value& data, std::optional<NSError>* error = nullptr) = 0;
};
