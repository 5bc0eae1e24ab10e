#pragma once

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

#include <memory>

using CLLocationDegrees = double;
using CLLocationAccuracy = double;
using CLLocationDistance = double;

struct CLLocationCoordinate2D {
    CLLocationDegrees latitude = 0;
    CLLocationDegrees longitude = 0;
};

// The most accurate fix the service can give, and "report every movement".
inline constexpr CLLocationAccuracy kCLLocationAccuracyBest = -1;
inline constexpr CLLocationDistance kCLDistanceFilterNone = -1;

// One position fix: where, how accurate (radius in metres; negative means the fix is not valid)
// and when (a date on the Clock's wall time).
class CLLocation : public NSObject {
public:
    // The fix is taken now, by the shared Clock.
    CLLocation(CLLocationCoordinate2D coordinate, CLLocationAccuracy horizontalAccuracy);
    // `timestamp` is a date value; anything else is replaced by now.
    CLLocation(CLLocationCoordinate2D coordinate, CLLocationAccuracy horizontalAccuracy, Value timestamp);

    std::string className() const override { return "CLLocation"; }

    const CLLocationCoordinate2D& coordinate() const { return coordinate_; }
    CLLocationAccuracy horizontalAccuracy() const { return horizontalAccuracy_; }
    const Value& timestamp() const { return timestamp_; }

    // Great-circle (haversine) distance in metres on a sphere of the Earth's mean radius.
    CLLocationDistance distanceFromLocation(const CLLocation& other) const;

private:
    CLLocationCoordinate2D coordinate_;
    CLLocationAccuracy horizontalAccuracy_;
    Value timestamp_;
};
