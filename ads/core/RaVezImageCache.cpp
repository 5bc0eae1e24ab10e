#include "RaVezImageCache.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/UIImage.h"

#include <mutex>
#include <optional>

namespace {

constexpr const char* cacheDirectoryName = "ravez/image_cache";

struct ClassState {
    bool initialized = false;
    std::string cacheDirectory;
    std::shared_ptr<RaVezImageCache> instance;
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
    state.cacheDirectory = Paths::join(documents.empty() ? "" : documents.front(), cacheDirectoryName);
    NSFileManager::defaultManager().createDirectoryAtPath(state.cacheDirectory, true);
}

// Image names come from the ad server.
std::optional<std::string> pathForName(const std::string& name) {
    if (!Paths::isPlainFileName(name))
        return std::nullopt;
    return Paths::join(RaVezImageCache::cacheDirectory(), name);
}

} // namespace

std::shared_ptr<RaVezImageCache> RaVezImageCache::sharedCache() {
    std::lock_guard lock(classLock());
    initializeClass();
    if (!classState().instance)
        allocate();
    return classState().instance;
}

std::shared_ptr<RaVezImageCache> RaVezImageCache::allocate() {
    std::lock_guard lock(classLock());
    initializeClass();
    ClassState& state = classState();
    if (state.instance)
        return nullptr;
    state.instance = std::shared_ptr<RaVezImageCache>(new RaVezImageCache);
    return state.instance;
}

std::shared_ptr<RaVezImageCache> RaVezImageCache::copy() {
    return std::static_pointer_cast<RaVezImageCache>(shared_from_this());
}

std::string RaVezImageCache::cacheDirectory() {
    initializeClass();
    std::lock_guard lock(classLock());
    return classState().cacheDirectory;
}

void RaVezImageCache::storeImage(const std::shared_ptr<UIImage>& image, const std::string& name) {
    const auto path = pathForName(name);
    if (!path)
        return;
    // No image, or one that does not encode, leaves an earlier file as it was.
    const auto png = UIImagePNGRepresentation(image);
    if (!png)
        return;
    NSFileManager::defaultManager().createCacheFileAtPath(*path, *png);
}

bool RaVezImageCache::imageIsInCache(const std::string& name) {
    const auto path = pathForName(name);
    if (!path)
        return false;
    const auto attributes = NSFileManager::defaultManager().fileAttributesAtPath(*path, false);
    if (!attributes)
        return false;
    const Value& modified = attributes->get(NSFileModificationDate);
    if (!modified.isDate())
        return false;
    // Negative for a file written in the past; a NaN offset fails the comparison.
    const double offset = modified.dateValue() - Clock::shared().wallTime();
    if (!(offset >= -maximumAge))
        return false;
    return UIImage::imageWithContentsOfFile(*path) != nullptr;
}

std::shared_ptr<UIImage> RaVezImageCache::fetchImageNamed(const std::string& name) {
    const auto path = pathForName(name);
    if (!path)
        return nullptr;
    return UIImage::imageWithContentsOfFile(*path);
}

void RaVezImageCache::resetForTesting() {
    std::lock_guard lock(classLock());
    classState() = ClassState();
}
