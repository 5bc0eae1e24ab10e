#include "CLLocationManager.h"

#include "CLError.h"
#include "SimulatedLocationProvider.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/RunLoop.h"

CLLocationManager::CLLocationManager()
    : CLLocationManager(
          SimulatedLocationProvider::fromUserDefaults(*NSUserDefaults::standardUserDefaults())) {}

CLLocationManager::CLLocationManager(std::shared_ptr<CLLocationProvider> provider)
    : provider_(std::move(provider)) {}

CLLocationManager::~CLLocationManager() {
    pendingDenial_.invalidate();
    if (provider_ && updating_)
        provider_->stop();
}

bool CLLocationManager::locationServicesEnabled() const {
    return provider_ && provider_->locationServicesEnabled();
}

void CLLocationManager::startUpdatingLocation() {
    updating_ = true;
    std::weak_ptr<CLLocationManager> self;
    if (const auto owner = weak_from_this().lock())
        self = std::static_pointer_cast<CLLocationManager>(owner);
    if (!locationServicesEnabled()) {
        pendingDenial_.invalidate();
        pendingDenial_ = RunLoop::main().schedule(0, [self] {
            if (const auto manager = self.lock())
                manager->reportFailure(NSError(kCLErrorDomain, kCLErrorDenied));
        });
        return;
    }
    provider_->start({[self](std::shared_ptr<CLLocation> location) {
                          if (const auto manager = self.lock())
                              manager->report(location);
                      },
                      [self](const NSError& error) {
                          if (const auto manager = self.lock())
                              manager->reportFailure(error);
                      }});
}

void CLLocationManager::stopUpdatingLocation() {
    updating_ = false;
    pendingDenial_.invalidate();
    if (provider_)
        provider_->stop();
}

void CLLocationManager::report(const std::shared_ptr<CLLocation>& newLocation) {
    if (!updating_ || !newLocation)
        return;
    if (location_ && distanceFilter_ > 0 && newLocation->distanceFromLocation(*location_) < distanceFilter_)
        return;
    const auto oldLocation = location_;
    location_ = newLocation;
    if (const auto delegate = delegate_.lock())
        delegate->didUpdateToLocation(*this, newLocation, oldLocation);
}

void CLLocationManager::reportFailure(const NSError& error) {
    if (!updating_)
        return;
    if (const auto delegate = delegate_.lock())
        delegate->didFailWithError(*this, error);
}
