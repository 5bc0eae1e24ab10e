#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// The ad network's own JSON text, independent of the client's codec so that the two never agree
// on a mistake. Strings are repaired to valid UTF-8 (see Utf8Text) and control characters
// escaped; absent values, dates, geometry and objects are written as null; byte buffers as text.
class JsonWriter {
public:
    static std::string write(const Value& value);
    static std::string quoted(std::string_view text);

private:
    static void append(std::string& out, const Value& value);
    static void appendString(std::string& out, std::string_view text);
};
