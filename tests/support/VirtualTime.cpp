#include "VirtualTime.h"

#include "platform/foundation/RunLoop.h"

VirtualTime::VirtualTime(double start)
    : previous_(Clock::sharedPointer()), clock_(std::make_shared<ManualClock>()) {
    clock_->set(start);
    Clock::setShared(clock_);
}

VirtualTime::~VirtualTime() {
    Clock::setShared(previous_);
}

void VirtualTime::advance(double seconds) {
    RunLoop::main().advance(seconds);
}
