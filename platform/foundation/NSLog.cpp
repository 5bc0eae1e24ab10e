#include "NSLog.h"

#include "StandardError.h"

#include <mutex>

namespace {

std::mutex logMutex;
NSLogSink& logSink() {
    static NSLogSink sink;
    return sink;
}

const char hexDigits[] = "0123456789ABCDEF";

void appendByteEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

void appendUnicodeEscape(std::string& out, unsigned codePoint) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hexDigits[(codePoint >> shift) & 0xF];
}

// Length of the UTF-8 sequence starting at text[i] and its code point, or 0 when the bytes there
// are not a well-formed sequence. Surrogates in their three-byte form count as well formed here,
// so that they can be shown as \uD8xx rather than as three unrelated bytes.
std::size_t decodeSequence(std::string_view text, std::size_t i, unsigned& codePoint) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    unsigned minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (c & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF)
        return 0;
    return length;
}

void emit(const std::string& line) {
    std::lock_guard lock(logMutex);
    if (logSink())
        logSink()(line);
    else
        writeLineToStandardError(line);
}

} // namespace

std::string NSLogEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\t')
                out += "\\t";
            else if (c < 0x20 || c == 0x7F)
                appendByteEscape(out, c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        unsigned codePoint = 0;
        std::size_t length = decodeSequence(text, i, codePoint);
        if (length == 0) {
            appendByteEscape(out, c);
            ++i;
            continue;
        }
        bool escaped = (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 ||
                       codePoint == 0x2029 || (codePoint >= 0xD800 && codePoint <= 0xDFFF);
        if (escaped)
            appendUnicodeEscape(out, codePoint);
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string NSLogFormat(std::string_view format, std::initializer_list<std::string_view> objects) {
    std::string out;
    auto next = objects.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                if (next != objects.end())
                    out.append(*next++);
                else
                    out += "(null)";
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

void NSLog(std::string_view message) {
    emit(NSLogEscape(message));
}

void NSLog(std::string_view format, std::initializer_list<std::string_view> objects) {
    emit(NSLogEscape(NSLogFormat(format, objects)));
}

NSLogSink setNSLogSink(NSLogSink sink) {
    std::lock_guard lock(logMutex);
    NSLogSink previous = std::move(logSink());
    logSink() = std::move(sink);
    return previous;
}
