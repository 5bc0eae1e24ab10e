#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the ad network shows of received bytes (JSON records, the records page) must be valid
// UTF-8, yet a request may carry anything. The stored bytes stay exact; only what is shown is
// repaired.
class Utf8Text {
public:
    // The bytes with every ill-formed sequence (stray continuation bytes, overlong forms,
    // surrogates, code points past U+10FFFF, truncated sequences) replaced by U+FFFD, one
    // replacement per offending byte.
    static std::string repaired(std::string_view bytes);
    // The repaired text cut to at most `maximumBytes` bytes, never inside a character.
    static std::string truncated(std::string_view bytes, std::size_t maximumBytes);
};
