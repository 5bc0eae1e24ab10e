#include "RaVezLocationManager.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSStringUtilities.h"
#include "platform/foundation/Paths.h"
#include "platform/location/CLError.h"
#include "platform/location/CLLocationManager.h"

#include <charconv>
#include <cmath>
#include <mutex>

namespace {

constexpr const char* cacheDirectoryName = "ravez/location_cache";
constexpr const char* cacheFileName = "location.txt";
// The file holds two "%f" numbers; anything much longer is not a position.
constexpr std::size_t cacheFileReadLimit = 256;
// The position is personal data.
constexpr std::int64_t cacheFileMode = 0600;
constexpr std::int64_t cacheDirectoryMode = 0700;

struct ClassState {
    bool initialized = false;
    std::string locationCachePath;
    std::shared_ptr<CLLocationManager> systemLocationManager;
    bool canceledByUser = false;
    std::shared_ptr<RaVezLocationManager> instance;
};

// Never destroyed, like the instance it holds.
std::recursive_mutex& classLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

ClassState& classState() {
    static auto* state = new ClassState;
    return *state;
}

void initializeClass() {
    std::lock_guard lock(classLock());
    ClassState& state = classState();
    if (state.initialized)
        return;
    state.initialized = true;
    const auto documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    const std::string directory = Paths::join(documents.empty() ? "" : documents.front(), cacheDirectoryName);
    state.locationCachePath = Paths::join(directory, cacheFileName);
    const Dictionary privateDirectory{{NSFilePosixPermissions, Value::integer(cacheDirectoryMode)}};
    NSFileManager& files = NSFileManager::defaultManager();
    files.createDirectoryAtPath(directory, true, privateDirectory);
    // A directory left by an earlier run keeps its mode; the position inside stays private anyway.
    files.setAttributes(privateDirectory, directory);
    state.systemLocationManager = std::make_shared<CLLocationManager>();
}

std::optional<double> parseNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// True for text of the cache file's form: a latitude and a longitude joined by ",".
bool isLocationText(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return false;
    const auto latitude = parseNumber(text.substr(0, comma));
    const auto longitude = parseNumber(text.substr(comma + 1));
    return latitude && longitude && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180;
}

} // namespace

std::shared_ptr<RaVezLocationManager> RaVezLocationManager::sharedManager() {
    std::lock_guard lock(classLock());
    initializeClass();
    if (!classState().instance)
        allocate();
    return classState().instance;
}

std::shared_ptr<RaVezLocationManager> RaVezLocationManager::allocate() {
    std::lock_guard lock(classLock());
    initializeClass();
    ClassState& state = classState();
    if (state.instance)
        return nullptr;
    state.instance = std::shared_ptr<RaVezLocationManager>(new RaVezLocationManager);
    return state.instance;
}

std::shared_ptr<RaVezLocationManager> RaVezLocationManager::copy() {
    return std::static_pointer_cast<RaVezLocationManager>(shared_from_this());
}

std::string RaVezLocationManager::stringForLocation(const CLLocation& location) {
    return formattedFixed(location.coordinate().latitude) + "," +
           formattedFixed(location.coordinate().longitude);
}

std::string RaVezLocationManager::locationCachePath() {
    initializeClass();
    std::lock_guard lock(classLock());
    return classState().locationCachePath;
}

std::shared_ptr<CLLocationManager> RaVezLocationManager::systemLocationManager() {
    initializeClass();
    std::lock_guard lock(classLock());
    return classState().systemLocationManager;
}

bool RaVezLocationManager::locationServicesEnabled() const {
    const auto manager = systemLocationManager();
    std::lock_guard lock(classLock());
    return manager->locationServicesEnabled() && !classState().canceledByUser;
}

void RaVezLocationManager::updateIfAppropriate() {
    const Value updated = lastUpdated();
    const bool due = !updated.isDate() || Clock::shared().wallTime() - updated.dateValue() > maximumAge;
    if (!due || !locationServicesEnabled())
        return;
    const auto manager = systemLocationManager();
    manager->setDelegate(std::static_pointer_cast<RaVezLocationManager>(shared_from_this()));
    manager->startUpdatingLocation();
}

std::optional<std::string> RaVezLocationManager::locationString() {
    std::lock_guard lock(mutex_);
    if (!locationStringRead_) {
        locationStringRead_ = true;
        const auto contents =
            NSFileManager::defaultManager().contentsAtPath(locationCachePath(), cacheFileReadLimit);
        // A damaged file counts as no file: no position to send, and a new fix is due.
        if (contents && isLocationText(std::string_view(reinterpret_cast<const char*>(contents->data()),
                                                        contents->size())))
            locationString_ = std::string(contents->begin(), contents->end());
    }
    return locationString_;
}

void RaVezLocationManager::setLocationString(std::optional<std::string> locationString) {
    std::lock_guard lock(mutex_);
    locationStringRead_ = true;
    locationString_ = std::move(locationString);
}

Value RaVezLocationManager::lastUpdated() {
    // The file's date means something only when the file holds a position.
    const bool hasPosition = locationString().has_value();
    std::lock_guard lock(mutex_);
    if (!lastUpdatedRead_) {
        lastUpdatedRead_ = true;
        if (hasPosition) {
            const auto attributes =
                NSFileManager::defaultManager().fileAttributesAtPath(locationCachePath(), false);
            if (attributes && attributes->get(NSFileModificationDate).isDate())
                lastUpdated_ = attributes->get(NSFileModificationDate);
        }
    }
    return lastUpdated_;
}

void RaVezLocationManager::setLastUpdated(Value lastUpdated) {
    std::lock_guard lock(mutex_);
    lastUpdatedRead_ = true;
    lastUpdated_ = lastUpdated.isDate() ? std::move(lastUpdated) : Value();
}

void RaVezLocationManager::writeLocationStringToCache() {
    const std::string text = locationString().value_or("");
    NSFileManager::defaultManager().createFileAtPath(
        locationCachePath(), Bytes(text.begin(), text.end()),
        {{NSFilePosixPermissions, Value::integer(cacheFileMode)}});
    setLastUpdated(Value::date(Clock::shared().wallTime()));
}

void RaVezLocationManager::didUpdateToLocation(CLLocationManager& manager,
                                               const std::shared_ptr<CLLocation>& newLocation,
                                               const std::shared_ptr<CLLocation>&) {
    if (!newLocation)
        return;
    const CLLocationCoordinate2D& coordinate = newLocation->coordinate();
    if (!std::isfinite(coordinate.latitude) || !std::isfinite(coordinate.longitude))
        return;
    if (std::fabs(coordinate.latitude) <= nullIslandTolerance &&
        std::fabs(coordinate.longitude) <= nullIslandTolerance)
        return;
    if (Clock::shared().wallTime() - newLocation->timestamp().dateValue() > maximumAge)
        return;
    setLocationString(stringForLocation(*newLocation));
    writeLocationStringToCache();
    if (newLocation->horizontalAccuracy() <= sufficientAccuracy)
        manager.stopUpdatingLocation();
}

void RaVezLocationManager::didFailWithError(CLLocationManager& manager, const NSError& error) {
    if (error.code() != kCLErrorDenied)
        return;
    {
        std::lock_guard lock(classLock());
        classState().canceledByUser = true;
    }
    manager.stopUpdatingLocation();
}

void RaVezLocationManager::resetForTesting() {
    std::lock_guard lock(classLock());
    ClassState& state = classState();
    if (state.systemLocationManager)
        state.systemLocationManager->stopUpdatingLocation();
    state = ClassState();
}
