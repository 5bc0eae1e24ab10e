#pragma once

#include <string>
#include <string_view>
#include <vector>

// The page a submitted search leads to: the query and the sounds that start with it. The query
// is whatever the user typed, so it (and everything else shown) is escaped as HTML after being
// repaired to UTF-8; the page runs no script.
class SearchResultsPage {
public:
    // `title` is the ad's name ("" for a generic heading); `results` may be empty.
    static std::string render(std::string_view title, std::string_view query,
                              const std::vector<std::string>& results);
};
