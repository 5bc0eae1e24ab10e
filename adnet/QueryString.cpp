/*
 * Splits a request target into its query and the query into decoded name/value pairs, and
 * percent-encodes single values for building queries. pairs splits on "&" and on the first "="
 * before calling percentDecoded on each name and value separately, so an encoded "%26" or "%3D"
 * inside a value never splits it.
 */
#include "adnet/QueryString.h"

#include "platform/foundation/NSStringUtilities.h"

std::string QueryString::ofTarget(std::string_view target) {
    std::size_t question = target.find('?');
    if (question == std::string_view::npos)
        return "";
    std::string_view query = target.substr(question + 1);
    // For "/click/a?x=1#top" this gives "x=1"; a target ending in "?" gives "".
    return std::string(query.substr(0, query.find('#')));
}

std::string QueryString::percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both following bytes must exist and be hex digits, so "%4" at the end or "%zz" is copied
        // literally. Decoded bytes may be anything, including NUL or invalid UTF-8.
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
            hexDigitValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string QueryString::percentEncoded(std::string_view text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            // The high nibble comes first, then the low, in upper case: a space (0x20) becomes
            // "%20" and byte 0xC3 becomes "%C3".
            encoded += hexDigits[byte >> 4];
            encoded += hexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

QueryString::Pairs QueryString::pairs(std::string_view query) {
    Pairs result;
    std::size_t start = 0;
    // The loop runs while start can still mark a piece, including the one after a trailing "&".
    // "a=1&&b" yields two pairs because the empty piece between them is skipped, and a piece "=1"
    // gives an empty name.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view piece = query.substr(start, end - start);
        if (!piece.empty()) {
            std::size_t equals = piece.find('=');
            if (equals == std::string_view::npos)
                result.emplace_back(percentDecoded(piece), "");
            else
                result.emplace_back(percentDecoded(piece.substr(0, equals)),
                                    percentDecoded(piece.substr(equals + 1)));
        }
        start = end + 1;
    }
    return result;
}

std::optional<std::string> QueryString::value(const Pairs& pairs, std::string_view name) {
    // A linear scan; with a repeated name only its first pair counts.
    for (const auto& [key, value] : pairs) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}
