#include "NSNotificationCenter.h"

#include <algorithm>

struct NSNotificationCenter::Registration {
    std::weak_ptr<void> observer;
    const void* observerAddress = nullptr;
    std::string name;                        // empty: every name
    std::weak_ptr<NSObject> object;          // the sender to listen to, when objectAddress is set
    const NSObject* objectAddress = nullptr; // none: any sender
    Delivery delivery;
    bool removed = false;

    bool matches(const NSNotification& notification) const {
        if (!name.empty() && name != notification.name())
            return false;
        // A sender that has gone away cannot post, whoever now lives at its address.
        return !objectAddress || (notification.object().get() == objectAddress && !object.expired());
    }
};

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    static auto* center = new NSNotificationCenter;
    return *center;
}

void NSNotificationCenter::addObserver(const std::shared_ptr<void>& observer, Callback callback,
                                       std::string name, const std::shared_ptr<NSObject>& object) {
    if (!callback)
        return;
    add(
        observer, [callback = std::move(callback)](void*, const NSNotification& n) { callback(n); },
        std::move(name), object);
}

void NSNotificationCenter::add(const std::shared_ptr<void>& observer, Delivery delivery, std::string name,
                               const std::shared_ptr<NSObject>& object) {
    if (!observer)
        return;
    // Observers that went away without removing themselves would otherwise pile up.
    drop([](const Registration& r) { return r.observer.expired(); });
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->observerAddress = observer.get();
    registration->name = std::move(name);
    registration->object = object;
    registration->objectAddress = object.get();
    registration->delivery = std::move(delivery);
    registrations_.push_back(std::move(registration));
}

void NSNotificationCenter::drop(const std::function<bool(const Registration&)>& matches) {
    std::vector<std::shared_ptr<Registration>> dropped;
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        if (!matches(*r))
            return false;
        r->removed = true;
        dropped.push_back(r);
        return true;
    });
    // Released after the list is consistent again: a callback's captures may remove observers too.
    dropped.clear();
}

void NSNotificationCenter::removeObserver(const void* observer) {
    drop([observer](const Registration& r) { return r.observerAddress == observer; });
}

void NSNotificationCenter::removeObserver(const void* observer, std::string_view name,
                                          const NSObject* object) {
    drop([&](const Registration& r) {
        return r.observerAddress == observer && (name.empty() || r.name == name) &&
               (!object || r.objectAddress == object);
    });
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
    std::vector<std::shared_ptr<Registration>> recipients;
    for (const auto& registration : registrations_)
        if (registration->matches(notification))
            recipients.push_back(registration);
    for (const auto& registration : recipients) {
        if (registration->removed)
            continue;
        auto observer = registration->observer.lock();
        if (!observer) {
            drop([&](const Registration& r) { return &r == registration.get(); });
            continue;
        }
        registration->delivery(observer.get(), notification);
    }
}

void NSNotificationCenter::postNotificationName(std::string name, std::shared_ptr<NSObject> object,
                                                Value userInfo) {
    postNotification(NSNotification(std::move(name), std::move(object), std::move(userInfo)));
}
