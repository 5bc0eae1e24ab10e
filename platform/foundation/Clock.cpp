#include "Clock.h"

#include <chrono>
#include <mutex>

namespace {
std::mutex clockMutex;
std::shared_ptr<Clock>& sharedClockSlot() {
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
} // namespace

Clock& Clock::shared() {
    return *sharedPointer();
}

std::shared_ptr<Clock> Clock::sharedPointer() {
    std::lock_guard lock(clockMutex);
    return sharedClockSlot();
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(clockMutex);
    sharedClockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wallTime() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
