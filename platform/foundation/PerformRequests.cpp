#include "PerformRequests.h"

#include "RunLoop.h"

#include <algorithm>
#include <vector>

struct PerformRequests::Request {
    std::shared_ptr<void> target;
    const void* targetAddress;
    Operation operation;
    Value argument;
    OperationKey key;
    RunLoop::TimerHandle timer;
};

std::vector<std::shared_ptr<PerformRequests::Request>>& PerformRequests::pendingRequests() {
    static auto* requests = new std::vector<std::shared_ptr<Request>>; // lives as long as the main loop
    return *requests;
}

void PerformRequests::performSelector(std::shared_ptr<void> target, Operation operation, Value argument,
                                      double delay) {
    add(std::move(target), std::move(operation), std::move(argument), delay, OperationKey{});
}

void PerformRequests::add(std::shared_ptr<void> target, Operation operation, Value argument, double delay,
                          OperationKey key) {
    auto request = std::make_shared<Request>();
    request->targetAddress = target.get();
    request->target = std::move(target);
    request->operation = std::move(operation);
    request->argument = std::move(argument);
    request->key = std::move(key);
    request->timer = RunLoop::main().schedule(
        delay, [pending = std::weak_ptr<Request>(request)] { performPending(pending); });
    pendingRequests().push_back(std::move(request));
}

void PerformRequests::performPending(const std::weak_ptr<Request>& pending) {
    auto request = pending.lock();
    if (!request)
        return;
    std::erase(pendingRequests(), request);
    // The request (with its target and argument) is released when this returns.
    if (request->operation)
        request->operation(request->argument);
}

void PerformRequests::cancelPreviousPerformRequestsWithTarget(const void* target) {
    cancel(target, nullptr, nullptr);
}

void PerformRequests::cancel(const void* target, const OperationKey* key, const Value* argument) {
    if (!target)
        return;
    auto& requests = pendingRequests();
    std::vector<std::shared_ptr<Request>> cancelled;
    std::erase_if(requests, [&](const std::shared_ptr<Request>& request) {
        const bool matches = request->targetAddress == target && (!key || request->key == *key) &&
                             (!argument || request->argument == *argument);
        if (matches)
            cancelled.push_back(request);
        return matches;
    });
    for (const auto& request : cancelled)
        request->timer.invalidate();
    // Released last: a target's destructor may make or cancel requests of its own.
    cancelled.clear();
}
