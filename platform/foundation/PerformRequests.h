#pragma once

#include "Value.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

// Delayed performs on the main run loop (performSelector:withObject:afterDelay: and its
// cancellation). A pending request holds its target and its argument until it has been performed
// or cancelled. Main thread only.
class PerformRequests {
public:
    using Operation = std::function<void(const Value& argument)>;
    template <typename T> using MemberOperation = void (T::*)(const Value& argument);

    // Calls `operation` with `argument` after `delay` seconds (zero or less: on the loop's next
    // pass). Requests due at the same time run in the order they were made. An empty operation
    // only keeps the target alive until then: a delayed release.
    static void performSelector(std::shared_ptr<void> target, Operation operation, Value argument,
                                double delay);
    template <typename T, typename C>
    requires std::is_convertible_v<T*, C*>
    static void performSelector(const std::shared_ptr<T>& target, MemberOperation<C> operation,
                                Value argument, double delay) {
        C* object = target.get();
        add(
            target, [object, operation](const Value& a) { (object->*operation)(a); }, std::move(argument),
            delay, OperationKey::of(operation));
    }

    // Cancels every pending request of the target, releasing what they held.
    static void cancelPreviousPerformRequestsWithTarget(const void* target);
    // Cancels the target's pending requests for this member operation with an equal argument.
    template <typename T, typename C>
    requires std::is_convertible_v<T*, C*>
    static void cancelPreviousPerformRequestsWithTarget(const T* target, MemberOperation<C> operation,
                                                        const Value& argument) {
        const OperationKey key = OperationKey::of(operation);
        cancel(target, &key, &argument);
    }

private:
    // Identifies a member operation, so a cancellation can name the one it means. Requests made
    // with a plain callable have no key and are matched by target only.
    struct OperationKey {
        std::type_index type = typeid(void);
        std::shared_ptr<const void> pointer;
        bool (*equal)(const void*, const void*) = nullptr;

        template <typename M> static OperationKey of(M member) {
            return {typeid(M), std::make_shared<const M>(member), [](const void* a, const void* b) {
                        return *static_cast<const M*>(a) == *static_cast<const M*>(b);
                    }};
        }
        bool operator==(const OperationKey& other) const {
            return pointer && other.pointer && type == other.type &&
                   equal(pointer.get(), other.pointer.get());
        }
    };

    struct Request;

    static void add(std::shared_ptr<void> target, Operation operation, Value argument, double delay,
                    OperationKey key);
    // Without a key, every request of the target matches.
    static void cancel(const void* target, const OperationKey* key, const Value* argument);
    static void performPending(const std::weak_ptr<Request>& pending);
    static std::vector<std::shared_ptr<Request>>& pendingRequests();
};
