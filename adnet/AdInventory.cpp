/*
 * Parses the inventory document into ads and images, rejecting it with a reason at the first entry
 * that breaks the header's form, and then serves those ads. ads_, images_ and rotation_ are filled
 * only in fromJSON and only read afterwards. The one state that changes after construction is
 * nextRotation_, which is guarded by mutex_ and walks rotation_, the indexes of the ads that
 * rotate. Serving copies an ad's reply or click dictionary through substituted, which replaces
 * ${...} placeholders in every string it reaches. servedReply then adds the default tracking URLs.
 */
#include "adnet/AdInventory.h"

#include "adnet/QueryString.h"

#include "json/CJSONDeserializer.h"

#include <initializer_list>
#include <set>
#include <utility>

namespace {
using Placeholders = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Walks values recursively. Strings are rewritten, arrays and dictionaries are rebuilt from
// substituted items (dictionary keys stay as they are), and any other value is returned unchanged.
Value substituted(const Value& value, Placeholders placeholders) {
    if (const std::string* text = value.asString()) {
        std::string result;
        std::size_t pos = 0;
        while (pos < text->size()) {
            std::size_t found = text->find("${", pos);
            if (found == std::string::npos)
                break;
            result.append(*text, pos, found - pos);
            pos = found;
            for (const auto& [placeholder, replacement] : placeholders) {
                if (text->compare(found, placeholder.size(), placeholder) == 0) {
                    result += replacement;
                    pos = found + placeholder.size();
                    break;
                }
            }
            // When no placeholder matched, the two characters are copied literally and the scan
            // moves past them. So "${other}" survives as written and the loop still advances.
            if (pos == found) {
                result += "${";
                pos += 2;
            }
        }
        // Copies the tail after the last "${", or the whole string when it held none.
        if (pos < text->size())
            result.append(*text, pos);
        return Value::string(std::move(result));
    }
    if (const Array* items = value.asArray()) {
        Array result;
        for (const Value& item : *items)
            result.push_back(substituted(item, placeholders));
        return Value::array(std::move(result));
    }
    if (const Dictionary* entries = value.asDictionary()) {
        Dictionary result;
        for (const auto& [key, item] : *entries)
            result.set(key, substituted(item, placeholders));
        return Value::dictionary(std::move(result));
    }
    return value;
}

bool isColor(const std::string& text) {
    // Accepts exactly "#" plus six hex digits in either case; "#abc" or "abcdef0" fail.
    if (text.size() != 7 || text[0] != '#')
        return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

std::optional<AdInventory::Image> readImage(const Value& entry, std::string& problem) {
    AdInventory::Image image;
    // The name is checked first so that every later message can name the image.
    image.name = entry["name"].stringValue();
    if (!AdInventory::isPlainName(image.name)) {
        problem = "an image without a plain name";
        return std::nullopt;
    }
    const Value& width = entry["width"];
    const Value& height = entry["height"];
    // Sizes are compared as doubles before conversion, so 0.5 fails the lower bound and 1025 fails
    // maximumImageSide. Non-numbers fail the isNumber test.
    if (!width.isNumber() || !height.isNumber() || width.doubleValue() < 1 || height.doubleValue() < 1 ||
        width.doubleValue() > AdInventory::maximumImageSide ||
        height.doubleValue() > AdInventory::maximumImageSide) {
        problem = "image " + image.name + " has no size from 1 to 1024";
        return std::nullopt;
    }
    image.width = width.intValue();
    image.height = height.intValue();
    const Array* colors = entry["colors"].asArray();
    // One colour gives a flat image and two give a top-to-bottom gradient; none, or three or more,
    // are rejected.
    if (!colors || colors->empty() || colors->size() > 2) {
        problem = "image " + image.name + " needs one or two colours";
        return std::nullopt;
    }
    for (const Value& color : *colors) {
        // The first bad colour ends the read, so problem names the first fault found.
        if (!color.isString() || !isColor(color.stringValue())) {
            problem = "image " + image.name + " has a colour that is not #rrggbb";
            return std::nullopt;
        }
        image.colors.push_back(color.stringValue());
    }
    image.text = entry["text"].stringValue();
    return image;
}
} // namespace

bool AdInventory::isPlainName(std::string_view name) {
    // Empty names and names over 64 characters fail before the scan. After that, only ASCII
    // letters, digits, "-" and "_" pass, so a plain name fits in a URL path segment without
    // escaping.
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_';
        if (!plain)
            return false;
    }
    return true;
}

std::optional<AdInventory> AdInventory::fromJSON(std::string_view text, std::string& problem) {
    std::optional<NSError> error;
    // error is never consulted; only the dictionary test below decides whether the text is
    // accepted.
    Value document =
        CJSONDeserializer::deserializer()->deserialize(Value::data(Bytes(text.begin(), text.end())), &error);
    if (!document.isDictionary()) {
        problem = "the inventory is not a JSON object";
        return std::nullopt;
    }
    const Array* ads = document["ads"].asArray();
    if (!ads || ads->empty()) {
        problem = "the inventory has no \"ads\" array of ads";
        return std::nullopt;
    }
    AdInventory inventory;
    std::set<std::string> ids;
    for (const Value& entry : *ads) {
        Ad ad;
        ad.id = entry["id"].stringValue();
        if (!isPlainName(ad.id)) {
            problem = "an ad without a plain id (letters, digits, - and _)";
            return std::nullopt;
        }
        // set::insert reports false for an id already seen, so a repeated id fails on its second
        // occurrence.
        if (!ids.insert(ad.id).second) {
            problem = "ad id " + ad.id + " is used twice";
            return std::nullopt;
        }
        if (!entry["reply"].isDictionary()) {
            problem = "ad " + ad.id + " has no \"reply\" object";
            return std::nullopt;
        }
        ad.reply = entry["reply"];
        const Value& click = entry["click"];
        if (!click.isAbsent() && !click.isDictionary()) {
            problem = "ad " + ad.id + " has a \"click\" that is not an object";
            return std::nullopt;
        }
        // An absent click becomes an empty dictionary, so servedClickResponse always has a
        // dictionary to substitute.
        ad.click = click.isDictionary() ? click : Value::dictionary({});
        const Value& rotate = entry["rotate"];
        // Only a numeric "rotate" is read; a missing or non-numeric one keeps the ad in rotation.
        ad.rotates = rotate.isNumber() ? rotate.boolValue() : true;
        if (ad.rotates)
            inventory.rotation_.push_back(inventory.ads_.size());
        inventory.ads_.push_back(std::move(ad));
    }
    // nextInRotation indexes rotation_ and takes the modulo of its size, so an inventory with no
    // rotating ad must never be built.
    if (inventory.rotation_.empty()) {
        problem = "no ad of the inventory is in rotation";
        return std::nullopt;
    }
    // Images are optional: a missing or non-array "images" leaves images_ empty.
    if (const Array* images = document["images"].asArray()) {
        std::set<std::string> names;
        for (const Value& entry : *images) {
            auto image = readImage(entry, problem);
            if (!image)
                return std::nullopt;
            if (!names.insert(image->name).second) {
                problem = "image " + image->name + " is named twice";
                return std::nullopt;
            }
            inventory.images_.push_back(std::move(*image));
        }
    }
    return inventory;
}

// The vectors are copied without the lock because nothing changes them after fromJSON; only
// nextRotation_ is read under the other inventory's mutex. The copy gets a mutex of its own, since
// std::mutex cannot be copied.
AdInventory::AdInventory(const AdInventory& other)
    : ads_(other.ads_), images_(other.images_), rotation_(other.rotation_) {
    std::lock_guard lock(other.mutex_);
    nextRotation_ = other.nextRotation_;
}

// A linear scan that returns a pointer into ads_, valid as long as this inventory lives, or
// nullptr when no ad has the id.
const AdInventory::Ad* AdInventory::adWithId(std::string_view id) const {
    for (const Ad& ad : ads_) {
        if (ad.id == id)
            return &ad;
    }
    return nullptr;
}

const AdInventory::Ad* AdInventory::adWithAction(std::string_view action) const {
    for (const Ad& ad : ads_) {
        if (ad.action() == action)
            return &ad;
    }
    return nullptr;
}

// With rotation_ [0, 2], where ad 1 has rotate false, successive calls return ads 0, 2, 0, 2. The
// lock covers only the counter, and the returned reference stays valid because ads_ is not
// modified after construction.
const AdInventory::Ad& AdInventory::nextInRotation() {
    std::lock_guard lock(mutex_);
    const Ad& ad = ads_[rotation_[nextRotation_]];
    nextRotation_ = (nextRotation_ + 1) % rotation_.size();
    return ad;
}

void AdInventory::resetRotation() {
    std::lock_guard lock(mutex_);
    nextRotation_ = 0;
}

Value AdInventory::servedReply(const Ad& ad, std::string_view baseURL) {
    // Only ${base} is replaced in a reply, so ${affiliate} or ${query} written in a reply stay
    // literal. fromJSON checked that ad.reply is a dictionary, and substitution keeps dictionaries
    // as dictionaries, so the dereference has a value.
    Dictionary reply = *substituted(ad.reply, {{"${base}", baseURL}}).asDictionary();
    std::string base(baseURL);
    auto setDefault = [&](const char* key, std::string value) {
        if (!reply.contains(key))
            reply.set(key, Value::string(std::move(value)));
    };
    setDefault("jsonp_url", base + "/click/" + ad.id);
    setDefault("cpm_url", base + "/pixel/cpm/" + ad.id + ".gif");
    setDefault("tracking_pixel", base + "/pixel/tracking/" + ad.id + ".gif");
    return Value::dictionary(std::move(reply));
}

Value AdInventory::servedClickResponse(const Ad& ad, std::string_view baseURL) {
    // Uses the base URL for ${affiliate} as well.
    return servedClickResponse(ad, baseURL, baseURL);
}

Value AdInventory::servedClickResponse(const Ad& ad, std::string_view baseURL,
                                       std::string_view affiliateURL) {
    // An empty query replaces ${query} with nothing.
    return servedClickResponse(ad, baseURL, affiliateURL, "");
}

Value AdInventory::servedClickResponse(const Ad& ad, std::string_view baseURL, std::string_view affiliateURL,
                                       std::string_view query) {
    // The query is the user's text: escaped, it cannot add parameters or change the URL's path.
    std::string escapedQuery = QueryString::percentEncoded(query);
    return substituted(ad.click,
                       {{"${base}", baseURL}, {"${affiliate}", affiliateURL}, {"${query}", escapedQuery}});
}
