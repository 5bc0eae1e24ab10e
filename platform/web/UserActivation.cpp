#include "UserActivation.h"

#include "platform/foundation/Clock.h"

void UserActivation::grant() {
    grantedAt_ = Clock::shared().now();
}

bool UserActivation::isActive() const {
    if (!grantedAt_)
        return false;
    const double age = Clock::shared().now() - *grantedAt_;
    // A clock that went backwards gives no activation rather than one that never ends.
    return age >= 0 && age < lifetime;
}

bool UserActivation::consume() {
    const bool active = isActive();
    grantedAt_.reset();
    return active;
}
