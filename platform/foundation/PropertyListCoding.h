#pragma once

#include "Value.h"

#include <optional>
#include <string>
#include <string_view>

// The encodings property lists are made of: the text encodings a property-list document may come
// in, base64 for data and the ISO 8601 form of dates.
class PropertyListCoding {
public:
    // The document as UTF-8 text. A byte-order mark chooses UTF-8, UTF-16LE or UTF-16BE and is
    // dropped; without one, text whose first code unit is ASCII in 16-bit form (a zero byte
    // before or after it) is taken as UTF-16 of that order, anything else as UTF-8. None, with
    // the reason in `problem`, for an odd number of UTF-16 bytes or UTF-8 that is not well formed.
    // Lone UTF-16 surrogates are kept in their generalised UTF-8 form, as Value keeps them.
    static std::optional<std::string> decodeText(std::string_view bytes, std::string& problem);

    static std::string base64Encode(const Bytes& bytes);
    // White space anywhere is ignored; "=" padding is optional. None for any other character or
    // for a length no encoder produces.
    static std::optional<Bytes> base64Decode(std::string_view text);

    // "2009-06-17T12:30:00Z", with a fraction of a second (to the microsecond, trailing zeros
    // dropped) only when there is one. None for dates outside the years 0000 to 9999 or not a
    // number.
    static std::optional<std::string> formatDate(double secondsSince1970);
    // The form formatDate writes, the fraction optional. None for anything else, including
    // impossible calendar dates ("2009-02-30").
    static std::optional<double> parseDate(std::string_view text);
};
