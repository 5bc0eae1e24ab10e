#include "PercentEscaping.h"

#include "NSStringUtilities.h"
#include "Value.h"

namespace {

bool isASCII(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool isRepresentable(std::string_view bytes, PercentEscapeEncoding encoding) {
    return encoding == PercentEscapeEncoding::ASCII ? isASCII(bytes) : isValidUTF8(bytes);
}

} // namespace

bool isURILegalCharacter(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
    case ';':
    case '/':
    case '?':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
        return true;
    default:
        return false;
    }
}

std::optional<std::string> stringByAddingPercentEscapes(std::string_view text,
                                                        PercentEscapeEncoding encoding) {
    if (!isRepresentable(text, encoding))
        return std::nullopt;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (isURILegalCharacter(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> stringByReplacingPercentEscapes(std::string_view text,
                                                           PercentEscapeEncoding encoding) {
    std::string out;
    out.reserve(text.size());
    std::string run;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // The bytes of one run of escapes must form whole characters by themselves: an escaped
        // lead byte is never completed by a literal character after it.
        run.clear();
        while (i < text.size() && text[i] == '%') {
            if (text.size() - i < 3)
                return std::nullopt;
            int high = hexDigitValue(text[i + 1]);
            int low = hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            run += static_cast<char>(high * 16 + low);
            i += 3;
        }
        if (!isRepresentable(run, encoding))
            return std::nullopt;
        out += run;
    }
    return out;
}
