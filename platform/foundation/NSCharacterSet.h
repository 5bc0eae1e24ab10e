#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// A set of Unicode characters, as the platform's character set. Members below 256 live in a
// byte table, so the byte scanners can test a byte with one load.
class NSCharacterSet {
public:
    NSCharacterSet() = default; // the empty set

    // The characters of a UTF-8 string. A byte that starts no well-formed sequence is taken as
    // the character of the same number, so any byte string gives a usable set.
    static NSCharacterSet characterSetWithCharactersInString(std::string_view characters);

    bool characterIsMember(std::uint32_t character) const;

    // The same test for a byte taken as a character code 0 to 255.
    bool byteIsMember(std::uint8_t byte) const { return bytes_[byte] != 0; }

    bool operator==(const NSCharacterSet& other) const = default;

private:
    std::array<std::uint8_t, 256> bytes_{};
    std::vector<std::uint32_t> wide_; // members from 256 up, sorted, no duplicates
};
