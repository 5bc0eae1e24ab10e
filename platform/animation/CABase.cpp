#include "CABase.h"

#include "platform/foundation/Clock.h"

double CACurrentMediaTime() {
    return Clock::shared().now();
}
