/*
 * Fills a translated format's "%@" placeholders with one text argument.
 */
#include "ads/landing/RaVezLocalizedFormat.h"

#include "ads/core/RaVezLocalizer.h"

std::string stringWithObjectFormat(std::string_view format, std::string_view argument) {
    std::string result;
    result.reserve(format.size() + argument.size());
    std::size_t start = 0;
    // Every "%@" gets the same argument; other % sequences are copied unchanged. "Add %@ to %@"
    // with "X" gives "Add X to X".
    for (auto at = format.find("%@"); at != std::string_view::npos; at = format.find("%@", start)) {
        result.append(format.substr(start, at - start));
        result.append(argument);
        start = at + 2;
    }
    result.append(format.substr(start));
    return result;
}

std::string localizedStringWithFormat(const std::string& key, std::string_view argument) {
    return stringWithObjectFormat(RaVezLocalizer::sharedLocalizer()->localizedStringForKey(key), argument);
}
