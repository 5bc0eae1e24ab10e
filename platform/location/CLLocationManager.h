#pragma once

#include "CLLocation.h"
#include "CLLocationManagerDelegate.h"
#include "CLLocationProvider.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/RunLoop.h"

#include <memory>

// The application's handle on the location service. Fixes and failures arrive on the main run
// loop through the delegate while updates run. The manager must be owned by a shared_ptr for
// them to arrive.
//
// The service behind it is a provider: by default the one the user's settings ask for (see
// SimulatedLocationProvider), or none, in which case location services count as disabled and a
// start is answered with a denial, as the phone does when the user has switched the service off.
class CLLocationManager : public NSObject {
public:
    // With the provider the standard user defaults ask for.
    CLLocationManager();
    // With the given provider; null is no location service.
    explicit CLLocationManager(std::shared_ptr<CLLocationProvider> provider);
    ~CLLocationManager() override;

    std::string className() const override { return "CLLocationManager"; }

    std::weak_ptr<CLLocationManagerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CLLocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }

    // A hint to the service; the providers here report what they have whatever it says.
    CLLocationAccuracy desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(CLLocationAccuracy accuracy) { desiredAccuracy_ = accuracy; }
    // Fixes closer than this many metres to the last one reported are not reported; negative
    // (kCLDistanceFilterNone) reports every fix.
    CLLocationDistance distanceFilter() const { return distanceFilter_; }
    void setDistanceFilter(CLLocationDistance distance) { distanceFilter_ = distance; }

    bool locationServicesEnabled() const;
    // The last fix reported, or null.
    std::shared_ptr<CLLocation> location() const { return location_; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }

private:
    void report(const std::shared_ptr<CLLocation>& newLocation);
    void reportFailure(const NSError& error);

    std::shared_ptr<CLLocationProvider> provider_;
    std::weak_ptr<CLLocationManagerDelegate> delegate_;
    CLLocationAccuracy desiredAccuracy_ = kCLLocationAccuracyBest;
    CLLocationDistance distanceFilter_ = kCLDistanceFilterNone;
    std::shared_ptr<CLLocation> location_;
    bool updating_ = false;
    RunLoop::TimerHandle pendingDenial_;
};
