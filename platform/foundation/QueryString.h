#pragma once

#include "PercentEscaping.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The name and value pairs of a URL query ("a=1&b=x%20y"), in the order they appear, with their
// percent-escapes decoded in the given encoding ("+" stays "+"). The query is split at every "&"
// and each piece at its first "="; a piece without "=", or whose "=" is its first or last
// character, gives no pair, and so does a piece whose name or value does not decode. A name may
// appear more than once; the caller decides which occurrence counts.
std::vector<std::pair<std::string, std::string>> queryPairs(std::string_view query,
                                                            PercentEscapeEncoding encoding);
