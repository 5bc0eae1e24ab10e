#pragma once

#include "adnet/AdInventory.h"

#include <map>
#include <string>
#include <vector>

// The network's pictures, drawn once at start-up so that the repository holds no binary files:
// the browser's toolbar icons, one action icon per click action, and the inventory's images (ad
// icons, banners, contact pictures). Each is PNG bytes under the URL path it is served at.
class AdImages {
public:
    // Names under "/static/iphone/browser/".
    static const std::vector<std::string>& browserIconNames();
    // Names under "/static/iphone/img/": the click actions the inventory may use, and "search".
    static const std::vector<std::string>& actionIconNames();

    static constexpr int browserIconSide = 20;
    static constexpr int actionIconSide = 28;

    // Draws them all; the inventory's images go under "/static/iphone/ads/<name>.png". Must run
    // on one thread at a time (the drawing layer keeps its context stack per thread).
    static std::map<std::string, std::string> draw(const AdInventory& inventory);
};
