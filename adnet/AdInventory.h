#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ads the network serves, read from a JSON file of this form:
//
//     { "ads": [ { "id": "horn-pro",                  letters, digits, "-" and "_"
//                  "rotate": true,                     optional; false keeps it out of rotation
//                  "reply": { "text": ..., "6": ... }, the ad reply's keys
//                  "click": { "redirect_url": ... } }, optional: the click response
//                ... ],
//       "images": [ { "name": "horn-pro", "width": 38, "height": 38,
//                     "colors": ["#f5a623", "#c0392b"], "text": "H" }, ... ] }
//
// Strings inside "reply" and "click" may hold "${base}", replaced by the network's own base URL
// when served, so the inventory does not depend on the port; strings inside "click" may also hold
// "${affiliate}", the base URL of the affiliate click host that leads store links to the store, and
// "${query}", the query of a submitted search, escaped as one query value. Each served
// reply also gets "jsonp_url", "cpm_url" and "tracking_pixel" pointing at the network's click and pixel
// endpoints for that ad, unless the entry sets them itself.
//
// Ads are served in turn, in file order (the rotation); a request may instead ask for one.
// Thread-safe.
class AdInventory {
public:
    struct Ad {
        std::string id;
        bool rotates = true;
        Value reply; // a dictionary
        Value click; // a dictionary (empty when the entry has none)
        std::string action() const { return reply["6"].stringValue(); }
    };

    struct Image {
        std::string name;
        int width = 0;
        int height = 0;
        std::vector<std::string> colors; // "#rrggbb", one or two (top and bottom)
        std::string text;
    };

    static constexpr int maximumImageSide = 1024;

    // Reads the inventory; none with the reason in `problem` when the text is not an inventory
    // of the form above (not JSON, no ads, an id that is not a plain name or is used twice, a
    // reply that is not a dictionary, an image of a bad size or colour).
    static std::optional<AdInventory> fromJSON(std::string_view text, std::string& problem);

    AdInventory(const AdInventory& other);
    AdInventory& operator=(const AdInventory&) = delete;

    const std::vector<Ad>& ads() const { return ads_; }
    const std::vector<Image>& images() const { return images_; }

    const Ad* adWithId(std::string_view id) const;
    // The first ad, in file order, whose action ("6") is `action`.
    const Ad* adWithAction(std::string_view action) const;
    // The next ad of the rotation; the rotation wraps around.
    const Ad& nextInRotation();
    // Starts the rotation over from the first ad.
    void resetRotation();

    // The reply and click response as served from `baseURL` ("http://127.0.0.1:8470").
    static Value servedReply(const Ad& ad, std::string_view baseURL);
    static Value servedClickResponse(const Ad& ad, std::string_view baseURL);
    // ... with "${affiliate}" as `affiliateURL` ("http://click.affiliate.localhost:8470"); the
    // form above uses the base URL for it.
    static Value servedClickResponse(const Ad& ad, std::string_view baseURL, std::string_view affiliateURL);
    // ... with "${query}" as `query` percent-escaped (the forms above leave it empty).
    static Value servedClickResponse(const Ad& ad, std::string_view baseURL, std::string_view affiliateURL,
                                     std::string_view query);

    // True for a non-empty name of at most 64 letters, digits, "-" and "_".
    static bool isPlainName(std::string_view name);

private:
    AdInventory() = default;

    std::vector<Ad> ads_;
    std::vector<Image> images_;
    std::vector<std::size_t> rotation_; // indexes into ads_
    std::size_t nextRotation_ = 0;
    mutable std::mutex mutex_;
};
