#pragma once

#include "platform/foundation/NSObject.h"

#include <cstdint>
#include <memory>
#include <string>

class UIImage;

// Keeps downloaded images (the browser's toolbar icons, ads' action icons) as PNG files, so that
// they are fetched again only when missing or stale. The caller's image name is the file name.
// A name that would leave the cache directory ("", ".", "..", or with "/" or NUL) is neither
// stored nor read: it behaves as a missing image.
//
// One instance per process, created on first request and never destroyed.
class RaVezImageCache : public NSObject {
public:
    // A file written longer ago than this (in Clock wall-time seconds) is stale.
    static constexpr double maximumAge = 3141592.0;

    static std::shared_ptr<RaVezImageCache> sharedCache();
    // The allocation path: the instance the first time, none once it exists.
    static std::shared_ptr<RaVezImageCache> allocate();

    std::string className() const override { return "RaVezImageCache"; }

    // Copying the instance gives the instance; its reference count never moves.
    std::shared_ptr<RaVezImageCache> copy();
    static constexpr std::uint32_t retainCount() { return 4294967295u; }

    // Writes the image as PNG under the name, replacing an earlier one and making it fresh.
    void storeImage(const std::shared_ptr<UIImage>& image, const std::string& name);
    // True when a file of that name is there, fresh, and decodes as an image.
    bool imageIsInCache(const std::string& name);
    // The cached image whatever its age; none when missing or undecodable.
    std::shared_ptr<UIImage> fetchImageNamed(const std::string& name);

    // The image cache directory of this run.
    static std::string cacheDirectory();

    // Forgets the cache directory and the instance, so that the next use sets the class up again
    // from the current documents directory. For tests only.
    static void resetForTesting();

private:
    RaVezImageCache() = default;
};
