#include "DisplayTicker.h"

#include "platform/animation/AnimationEngine.h"
#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cmath>

DisplayTicker::DisplayTicker(RunLoop& loop) : loop_(loop) {}

DisplayTicker::~DisplayTicker() {
    stop();
}

void DisplayTicker::start(std::function<void()> handler, double frameInterval) {
    handler_ = std::move(handler);
    frameInterval_ = frameInterval > 0 && std::isfinite(frameInterval) ? frameInterval : 1.0 / 60;
    if (observer_ == 0)
        observer_ = loop_.addBeforeWaitingObserver([this] { beforeWaiting(); });
}

void DisplayTicker::stop() {
    if (observer_ != 0)
        loop_.removeBeforeWaitingObserver(observer_);
    observer_ = 0;
    wakeTimer_.invalidate();
    lastTick_.reset();
}

void DisplayTicker::tickNow() {
    // The handler may run the loop (a modal wait); its passes must not tick inside this one.
    if (ticking_)
        return;
    ticking_ = true;
    double now = Clock::shared().now();
    lastTick_ = now;
    AnimationEngine::shared().tick(now);
    if (handler_) {
        auto handler = handler_;
        handler();
    }
    ticking_ = false;
    if (auto next = AnimationEngine::shared().nextChangeTime(now))
        wakeAt(std::max(*next, now + frameInterval_));
}

void DisplayTicker::beforeWaiting() {
    double now = Clock::shared().now();
    // A clock that went back (another clock installed) starts the pacing afresh.
    if (lastTick_ && now >= *lastTick_ && now < *lastTick_ + frameInterval_) {
        wakeAt(*lastTick_ + frameInterval_);
        return;
    }
    tickNow();
}

void DisplayTicker::wakeAt(double time) {
    if (wakeTimer_.isValid() && wakeTimer_.fireDate() <= time)
        return;
    wakeTimer_.invalidate();
    // The timer only ends the loop's wait; the pass it causes runs the tick.
    wakeTimer_ = loop_.scheduleAt(time, 0, [] {});
}
