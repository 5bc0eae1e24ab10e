#pragma once

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// Calls a page has put off to the next pass of the main run loop (navigation questions, reports
// to its client), so that stopping or closing the page can cancel them all at once.
class PendingCalls {
public:
    void later(std::function<void()> call) {
        std::erase_if(timers_, [](const RunLoop::TimerHandle& timer) { return !timer.isValid(); });
        timers_.push_back(RunLoop::main().schedule(0, std::move(call)));
    }
    void cancelAll() {
        for (auto& timer : timers_)
            timer.invalidate();
        timers_.clear();
    }

private:
    std::vector<RunLoop::TimerHandle> timers_;
};
