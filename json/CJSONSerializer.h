#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <string>
#include <string_view>

// Writes values as compact JSON text (no white space at all). Values of a kind JSON cannot hold
// raise NSException(NSGenericException, "Cannot serialize data of type '<class>'"); a byte buffer
// that is not UTF-8 raises "Could not serialize object '<description>'". Nothing is kept between
// calls, and a call that raises hands out nothing.
//
// Strings are written as they are stored: only the eight characters of the escape table are
// escaped, everything else (other control characters, non-ASCII text, lone surrogates in their
// three-byte form) is written raw.
class CJSONSerializer {
public:
    static std::shared_ptr<CJSONSerializer> serializer();

    std::string serializeObject(const Value& value);
    std::string serializeNull(const Value& value);
    std::string serializeNumber(const Value& number);
    std::string serializeString(const std::string& s);
    std::string serializeArray(const Array& a);
    std::string serializeDictionary(const Dictionary& d);

    // The same writers appending to one output, so nested values are not copied level by level.
    // When they raise, `out` may hold part of the text.
    static void appendObject(std::string& out, const Value& value);
    static void appendNumber(std::string& out, const Value& number);
    static void appendString(std::string& out, std::string_view s);
};
