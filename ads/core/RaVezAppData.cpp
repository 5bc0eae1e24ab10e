#include "RaVezAppData.h"

#include "platform/foundation/NSBundle.h"

#include <mutex>

namespace {

std::recursive_mutex& classLock() {
    static auto* lock = new std::recursive_mutex();
    return *lock;
}

// Never freed: the instance lives until the process ends.
std::shared_ptr<RaVezAppData>& instanceSlot() {
    static auto* slot = new std::shared_ptr<RaVezAppData>();
    return *slot;
}

std::optional<std::string> infoString(const NSBundle& bundle, const char* key) {
    if (const std::string* text = bundle.objectForInfoDictionaryKey(key).asString())
        return *text;
    return std::nullopt;
}

} // namespace

RaVezAppData::RaVezAppData() {
    if (auto bundle = NSBundle::mainBundle()) {
        bundleDisplayName_ = infoString(*bundle, "CFBundleDisplayName");
        bundleName_ = infoString(*bundle, "CFBundleName");
        bundleIdentifier_ = infoString(*bundle, "CFBundleIdentifier");
    }
}

std::shared_ptr<RaVezAppData> RaVezAppData::sharedAppData() {
    std::lock_guard lock(classLock());
    if (!instanceSlot())
        allocate();
    return instanceSlot();
}

std::shared_ptr<RaVezAppData> RaVezAppData::allocate() {
    std::lock_guard lock(classLock());
    if (instanceSlot())
        return nullptr;
    instanceSlot() = std::shared_ptr<RaVezAppData>(new RaVezAppData());
    return instanceSlot();
}

std::shared_ptr<RaVezAppData> RaVezAppData::copy() {
    return sharedAs<RaVezAppData>();
}
