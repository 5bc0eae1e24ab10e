#pragma once

#include "CLLocation.h"
#include "platform/foundation/NSError.h"

#include <memory>

class CLLocationManager;

// What a location manager tells its delegate, on the main run loop.
class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;

    // locationManager:didUpdateToLocation:fromLocation:. oldLocation is the fix delivered before
    // this one, or null for the first.
    virtual void didUpdateToLocation(CLLocationManager& manager,
                                     const std::shared_ptr<CLLocation>& newLocation,
                                     const std::shared_ptr<CLLocation>& oldLocation) = 0;
    // locationManager:didFailWithError:, errors in kCLErrorDomain.
    virtual void didFailWithError(CLLocationManager& manager, const NSError& error) = 0;
};
