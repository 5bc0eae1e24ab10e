#pragma once

#include <string>
#include <string_view>

// stringByTrimmingCharactersInSet: with the whitespace-and-newline set: removes from both ends
// the characters of Unicode categories Zs, Zl and Zp, tab, U+000A to U+000D and U+0085. Bytes
// that are not well-formed UTF-8 count as other characters and stop the trimming.
std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text);

// lowercaseString for the text the system lower-cases (locale identifiers): A to Z become a to
// z; every other byte, non-ASCII characters included, is kept.
std::string lowercaseASCIIString(std::string_view text);

// One ASCII letter lower-cased; every other byte is kept.
inline char lowercaseASCII(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of one hexadecimal digit (either case), -1 for any other byte.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Equality that ignores the case of ASCII letters only (header names, URL schemes).
bool equalsIgnoringASCIICase(std::string_view a, std::string_view b);

// printf's "%.*f" whatever the process locale: the same digits, halves rounded to even (the exact
// binary value is rounded, as glibc's printf does), "inf" and "nan" for values that are not
// finite. Record and parameter texts of the ad client are made with it.
std::string formattedFixed(double value, int decimals = 6);
