#include "ClassRegistry.h"

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry registry;
    return registry;
}

bool ClassRegistry::registerClass(const std::string& name, Factory factory) {
    if (name.empty() || !factory)
        return false;
    std::lock_guard lock(mutex_);
    return classes_.emplace(name, std::move(factory)).second;
}

void ClassRegistry::unregisterClass(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (auto it = classes_.find(name); it != classes_.end())
        classes_.erase(it);
}

ClassRegistry::Factory ClassRegistry::classNamed(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? Factory() : it->second;
}

bool ClassRegistry::hasClass(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return classes_.find(name) != classes_.end();
}

std::shared_ptr<NSObject> ClassRegistry::createInstance(std::string_view name) const {
    // The factory runs outside the lock: a constructor may itself look classes up.
    Factory factory = classNamed(name);
    return factory ? factory() : nullptr;
}

std::vector<std::string> ClassRegistry::classNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(classes_.size());
    for (const auto& entry : classes_)
        names.push_back(entry.first);
    return names;
}

ClassRegistry::Factory NSClassFromString(std::string_view name) {
    return ClassRegistry::shared().classNamed(name);
}
