#pragma once

#include <string_view>

// A header field's name or value without the optional white space (spaces and tabs) around it.
inline std::string_view trimmedFieldText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
