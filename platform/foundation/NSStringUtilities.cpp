#include "NSStringUtilities.h"

#include <charconv>
#include <cstdint>

namespace {

bool isWhitespaceOrNewline(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The code point of the well-formed sequence of `length` bytes at `p`, or none (0xFFFFFFFF).
std::uint32_t decodeSequence(const unsigned char* p, std::size_t length) {
    constexpr std::uint32_t invalid = 0xFFFFFFFF;
    if (length == 1)
        return p[0] < 0x80 ? p[0] : invalid;
    if (length == 2 && p[0] >= 0xC2 && p[0] <= 0xDF && isContinuation(p[1]))
        return (std::uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    if (length == 3 && (p[0] & 0xF0) == 0xE0 && isContinuation(p[1]) && isContinuation(p[2])) {
        std::uint32_t c =
            (std::uint32_t(p[0] & 0x0F) << 12) | (std::uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return c >= 0x800 ? c : invalid;
    }
    return invalid;
}

// Length of the whitespace character that starts at `i`, or 0. The set lies below U+10000, so
// sequences of up to three bytes are enough.
std::size_t whitespaceAt(std::string_view s, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t length = 1; length <= 3 && i + length <= s.size(); ++length) {
        std::uint32_t c = decodeSequence(p + i, length);
        if (c != 0xFFFFFFFF)
            return isWhitespaceOrNewline(c) ? length : 0;
    }
    return 0;
}

// Length of the whitespace character that ends just before `end`, or 0.
std::size_t whitespaceBefore(std::string_view s, std::size_t end) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        std::uint32_t c = decodeSequence(p + end - length, length);
        if (c != 0xFFFFFFFF)
            return isWhitespaceOrNewline(c) ? length : 0;
    }
    return 0;
}

} // namespace

std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    while (std::size_t n = whitespaceAt(text, begin))
        begin += n;
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t n = whitespaceBefore(text, end);
        if (n == 0)
            break;
        end -= n;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string lowercaseASCIIString(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lowercaseASCII(c);
    return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowercaseASCII(a[i]) != lowercaseASCII(b[i]))
            return false;
    }
    return true;
}

std::string formattedFixed(double value, int decimals) {
    // Room for the largest double written out in full with a few dozen decimals; a precision
    // beyond that gives an empty text rather than overrunning.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}
