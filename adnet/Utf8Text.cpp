/*
 * Checks UTF-8 one sequence at a time. sequenceLength validates the sequence starting at a
 * position against the well-formed byte ranges. repaired copies each valid sequence, or writes
 * U+FFFD for one bad byte and resumes at the next. truncated repairs first, then cuts on a
 * character boundary.
 */
#include "adnet/Utf8Text.h"

#include <cstddef>
#include <cstdint>

namespace {
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Length of the well-formed sequence that starts at `pos`, or 0 when the byte there starts none.
std::size_t sequenceLength(std::string_view bytes, std::size_t pos) {
    auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    std::uint8_t lead = byteAt(pos);
    if (lead < 0x80)
        return 1;
    std::size_t length;
    std::uint8_t secondLow = 0x80;
    std::uint8_t secondHigh = 0xBF;
    // 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 to 0xFF start nothing. Like a
    // stray continuation byte 0x80 to 0xBF, they fall to the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0; // overlong below
        if (lead == 0xED)
            secondHigh = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        if (lead == 0xF4)
            secondHigh = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid as a whole, so only its lead byte is
    // replaced and the remaining bytes are examined on their own: "\xE2\x82" alone yields two
    // replacement characters.
    if (pos + length > bytes.size())
        return 0;
    std::uint8_t second = byteAt(pos + 1);
    if (second < secondLow || second > secondHigh)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        std::uint8_t continuation = byteAt(pos + i);
        if (continuation < 0x80 || continuation > 0xBF)
            return 0;
    }
    return length;
}
} // namespace

std::string Utf8Text::repaired(std::string_view bytes) {
    std::string text;
    // The reservation is only a lower bound, since each bad byte grows to three bytes of
    // replacement.
    text.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t length = sequenceLength(bytes, pos);
        if (length == 0) {
            text += replacementCharacter;
            ++pos;
        } else {
            text.append(bytes.substr(pos, length));
            pos += length;
        }
    }
    return text;
}

std::string Utf8Text::truncated(std::string_view bytes, std::size_t maximumBytes) {
    std::string text = repaired(bytes);
    if (text.size() <= maximumBytes)
        return text;
    // With maximumBytes 1 and text "é" (C3 A9), text[1] is a continuation byte, so end falls to 0
    // and the result is empty.
    std::size_t end = maximumBytes;
    // Back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}
