#include "CLLocation.h"

#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double earthMeanRadiusMetres = 6'371'000.0;

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

CLLocation::CLLocation(CLLocationCoordinate2D coordinate, CLLocationAccuracy horizontalAccuracy)
    : CLLocation(coordinate, horizontalAccuracy, Value()) {}

CLLocation::CLLocation(CLLocationCoordinate2D coordinate, CLLocationAccuracy horizontalAccuracy,
                       Value timestamp)
    : coordinate_(coordinate), horizontalAccuracy_(horizontalAccuracy),
      timestamp_(timestamp.isDate() ? std::move(timestamp) : Value::date(Clock::shared().wallTime())) {}

CLLocationDistance CLLocation::distanceFromLocation(const CLLocation& other) const {
    const double lat1 = radians(coordinate_.latitude);
    const double lat2 = radians(other.coordinate_.latitude);
    const double dLat = lat2 - lat1;
    const double dLon = radians(other.coordinate_.longitude - coordinate_.longitude);
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push h a hair past 1 for antipodal points, where asin would give NaN.
    return 2 * earthMeanRadiusMetres * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}
