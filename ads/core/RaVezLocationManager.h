#pragma once

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "platform/location/CLLocation.h"
#include "platform/location/CLLocationManagerDelegate.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CLLocationManager;

// Keeps the device's last known position as "latitude,longitude" text in a cache file, so that
// it survives restarts, and asks the location service for a new fix when the stored one is more
// than a day old. The cache file's modification date is the position's date.
//
// One instance per process, created on first request and never destroyed.
class RaVezLocationManager : public NSObject, public CLLocationManagerDelegate {
public:
    // A stored position older than this asks for a new fix; a fix older than this is ignored.
    static constexpr double maximumAge = 86400.0;
    // A fix this accurate (radius in metres) or better ends the updates.
    static constexpr double sufficientAccuracy = 200.0;
    // A fix with both coordinates this close to zero is the service's "no position" and ignored.
    static constexpr double nullIslandTolerance = 0.001;

    static std::shared_ptr<RaVezLocationManager> sharedManager();
    // The allocation path: the instance the first time, none once it exists.
    static std::shared_ptr<RaVezLocationManager> allocate();

    std::string className() const override { return "RaVezLocationManager"; }

    // Copying the instance gives the instance; its reference count never moves.
    std::shared_ptr<RaVezLocationManager> copy();
    static constexpr std::uint32_t retainCount() { return 4294967295u; }

    // The location's coordinate as "%f,%f", latitude first, whatever the process locale.
    static std::string stringForLocation(const CLLocation& location);

    // The service is switched on and the user has not refused it during this run.
    bool locationServicesEnabled() const;
    // Starts location updates when the stored position is missing or more than a day old.
    void updateIfAppropriate();

    // The stored position, read from the cache file the first time; none when there is no file
    // or it does not hold a position.
    std::optional<std::string> locationString();
    void setLocationString(std::optional<std::string> locationString);
    // When the stored position was written (a date), from the cache file's modification date
    // the first time; absent with no stored position.
    Value lastUpdated();
    void setLastUpdated(Value lastUpdated);

    // Writes the position to the cache file and dates it now, even if the write failed.
    void writeLocationStringToCache();

    void didUpdateToLocation(CLLocationManager& manager, const std::shared_ptr<CLLocation>& newLocation,
                             const std::shared_ptr<CLLocation>& oldLocation) override;
    void didFailWithError(CLLocationManager& manager, const NSError& error) override;

    static std::string locationCachePath();
    static std::shared_ptr<CLLocationManager> systemLocationManager();

    // Forgets the class-wide values (the cache path, the platform manager, the user's refusal)
    // and the instance, so that the next use sets the class up again from the current documents
    // directory and user defaults. For tests only.
    static void resetForTesting();

private:
    RaVezLocationManager() = default;

    mutable std::mutex mutex_;
    bool locationStringRead_ = false;
    std::optional<std::string> locationString_;
    bool lastUpdatedRead_ = false;
    Value lastUpdated_;
};
