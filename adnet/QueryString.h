#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The query of a request target as the ad network reads it. Percent escapes are decoded; "+"
// stays "+", because the ad client leaves a "+" in a value unescaped and means it literally.
class QueryString {
public:
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // What follows the first "?" of the target, before any "#"; "" when nothing does.
    static std::string ofTarget(std::string_view target);
    // The pairs in order; a piece without "=" is a name with an empty value; empty pieces are
    // skipped. A "%" not followed by two hexadecimal digits stays as it is.
    static Pairs pairs(std::string_view query);
    static std::string percentDecoded(std::string_view text);
    // The text as one query value that means only itself: every byte but letters, digits and
    // "-", ".", "_", "~" written as "%XX".
    static std::string percentEncoded(std::string_view text);
    // The first value of the name, if any.
    static std::optional<std::string> value(const Pairs& pairs, std::string_view name);
};
