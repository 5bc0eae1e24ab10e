#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// The browser's debugging protocol speaks JSON. These read and write its messages as Values:
// objects become dictionaries (in their order), integers that fit stay integers, everything else
// is a double; writing turns data and dates into nothing the protocol would need, so they are
// refused.

// Absent when `text` is not one well-formed JSON value (strictly: no comments, no trailing
// commas, UTF-8 only) or nests deeper than 512 containers.
Value parseDevToolsJson(std::string_view text);
// Compact JSON; strings are escaped so that the text is one line of valid UTF-8 (invalid
// sequences become U+FFFD, a lone surrogate its \u escape). Numbers that are not finite become
// null. Empty when the value holds anything JSON has no form for (absent, data, dates, geometry,
// objects) or nests deeper than the reader would take back.
std::string serializeDevToolsJson(const Value& value);
