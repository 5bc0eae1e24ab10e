#pragma once

#include "CLLocation.h"
#include "platform/foundation/NSError.h"

#include <functional>
#include <memory>

// Where a location manager's fixes come from. A provider reports on the main run loop, never
// from inside start(), and nothing after stop().
class CLLocationProvider {
public:
    struct Sink {
        std::function<void(std::shared_ptr<CLLocation>)> didUpdate;
        std::function<void(const NSError&)> didFail;
    };

    virtual ~CLLocationProvider() = default;

    virtual bool locationServicesEnabled() const = 0;
    // Begins reporting to the sink; starting again while running starts over with the new sink.
    virtual void start(Sink sink) = 0;
    virtual void stop() = 0;
};
