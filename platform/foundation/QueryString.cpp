#include "QueryString.h"

std::vector<std::pair<std::string, std::string>> queryPairs(std::string_view query,
                                                            PercentEscapeEncoding encoding) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        std::string_view piece = query.substr(start, end - start);
        start = end + 1;

        std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos || equals == 0 || equals == piece.size() - 1)
            continue;
        auto name = stringByReplacingPercentEscapes(piece.substr(0, equals), encoding);
        auto value = stringByReplacingPercentEscapes(piece.substr(equals + 1), encoding);
        if (!name || !value)
            continue;
        pairs.emplace_back(std::move(*name), std::move(*value));
    }
    return pairs;
}
