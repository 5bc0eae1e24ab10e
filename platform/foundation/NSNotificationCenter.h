#pragma once

#include "NSNotification.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Delivers notifications synchronously, in the order observers registered. Observers are not
// owned: one that is gone is skipped and forgotten. An observer removed during a delivery is not
// called afterwards; one added during a delivery hears only later posts. Main thread only.
class NSNotificationCenter {
public:
    using Callback = std::function<void(const NSNotification& notification)>;
    template <typename T> using MemberOperation = void (T::*)(const NSNotification& notification);

    NSNotificationCenter() = default;
    NSNotificationCenter(const NSNotificationCenter&) = delete;
    NSNotificationCenter& operator=(const NSNotificationCenter&) = delete;

    // The process's center; it lives until the process ends.
    static NSNotificationCenter& defaultCenter();

    // Calls `callback` for notifications named `name` (empty: every name) posted by `object`
    // (none: by anyone) for as long as `observer` lives. The center holds neither the observer nor
    // the object; the callback should not hold the observer either.
    void addObserver(const std::shared_ptr<void>& observer, Callback callback, std::string name,
                     const std::shared_ptr<NSObject>& object = nullptr);
    template <typename T, typename C>
    requires std::is_convertible_v<T*, C*>
    void addObserver(const std::shared_ptr<T>& observer, MemberOperation<C> operation, std::string name,
                     const std::shared_ptr<NSObject>& object = nullptr) {
        auto deliver = [operation](void* o, const NSNotification& n) {
            C* target = static_cast<T*>(o); // stored as the T* it was registered as
            (target->*operation)(n);
        };
        add(observer, std::move(deliver), std::move(name), object);
    }

    // Observers are named by address, so a destructor can pass `this` (as the same type it was
    // registered with).
    void removeObserver(const void* observer);
    // Removes only the registrations that name `name` (empty: any name) and `object` (none: any).
    void removeObserver(const void* observer, std::string_view name, const NSObject* object = nullptr);

    void postNotification(const NSNotification& notification);
    void postNotificationName(std::string name, std::shared_ptr<NSObject> object = nullptr,
                              Value userInfo = Value());

private:
    struct Registration;
    using Delivery = std::function<void(void* observer, const NSNotification& notification)>;

    void add(const std::shared_ptr<void>& observer, Delivery delivery, std::string name,
             const std::shared_ptr<NSObject>& object);
    void drop(const std::function<bool(const Registration&)>& matches);

    std::vector<std::shared_ptr<Registration>> registrations_;
};
