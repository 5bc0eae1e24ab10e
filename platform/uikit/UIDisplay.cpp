#include "UIDisplay.h"

#include "UIApplication.h"
#include "UIWindow.h"
#include "platform/animation/AnimationEngine.h"
#include "platform/animation/CALayer.h"
#include "platform/foundation/Clock.h"

#include <cmath>
#include <cstring>

namespace {

// FNV-1a over the bytes of what the compositor draws from.
class Fingerprint {
public:
    template <typename T> void add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) {
            hash_ ^= b;
            hash_ *= 1099511628211ull;
        }
    }
    void addLayer(const CALayer& layer) {
        const LayerProperties& p = layer.modelProperties();
        add(&layer);
        add(p.bounds);
        add(p.position);
        add(p.anchorPoint);
        add(p.zPosition);
        add(p.transform);
        add(p.opacity);
        add(p.hidden);
        add(p.masksToBounds);
        add(p.opaque);
        add(p.cornerRadius);
        if (p.backgroundColor)
            add(p.backgroundColor->components());
        else
            add(-1.0);
        add(p.contents.get());
        add(layer.needsDisplay());
        add(layer.sublayers().size());
        for (const auto& sublayer : layer.sublayers())
            addLayer(*sublayer);
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

} // namespace

UIDisplay& UIDisplay::shared() {
    static UIDisplay display;
    return display;
}

void UIDisplay::attach(RunLoop& loop) {
    detach();
    loop_ = &loop;
    observer_ = loop.addBeforeWaitingObserver([this] { tick(); });
}

void UIDisplay::detach() {
    if (!loop_)
        return;
    loop_->removeBeforeWaitingObserver(observer_);
    wakeTimer_.invalidate();
    loop_ = nullptr;
}

void UIDisplay::setFrameInterval(double seconds) {
    if (std::isfinite(seconds) && seconds > 0 && seconds <= 1)
        frameInterval_ = seconds;
}

std::uint64_t UIDisplay::fingerprint() const {
    Fingerprint f;
    for (const auto& window : UIApplication::sharedApplication()->windows()) {
        f.add(window.get());
        f.add(window->isHidden());
        if (!window->isHidden())
            f.addLayer(*window->layer());
    }
    return f.value();
}

bool UIDisplay::needsRedraw() const {
    return !drawnOnce_ || AnimationEngine::shared().isAnimating(Clock::shared().now()) ||
           fingerprint() != drawnFingerprint_;
}

void UIDisplay::markDrawn() {
    drawnFingerprint_ = fingerprint();
    drawnOnce_ = true;
}

std::optional<double> UIDisplay::nextChangeTime() const {
    return AnimationEngine::shared().nextChangeTime(Clock::shared().now());
}

void UIDisplay::tick() {
    if (ticking_)
        return;
    ticking_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{ticking_};

    AnimationEngine::shared().tick(Clock::shared().now());
    for (const auto& window : UIApplication::sharedApplication()->windows())
        if (!window->isHidden())
            window->layoutIfNeeded();
    const double now = Clock::shared().now();
    // A busy loop does not draw animation frames faster than the frame interval; the wake timer
    // brings the next one.
    const bool changed = !drawnOnce_ || fingerprint() != drawnFingerprint_;
    const bool tooSoon = lastFrameTime_ && now - *lastFrameTime_ < frameInterval_ - 1e-9;
    if (frameHandler_ && (changed || (AnimationEngine::shared().isAnimating(now) && !tooSoon))) {
        ++frameCount_;
        lastFrameTime_ = now;
        auto handler = frameHandler_;
        handler();
        markDrawn();
    }
    scheduleWake();
}

void UIDisplay::scheduleWake() {
    if (!loop_)
        return;
    const double now = Clock::shared().now();
    auto next = nextChangeTime();
    if (!next) {
        wakeTimer_.invalidate();
        return;
    }
    double wake = std::max(*next, now + frameInterval_);
    if (wakeTimer_.isValid() && wakeTime_ <= wake && wakeTime_ > now)
        return;
    wakeTimer_.invalidate();
    wakeTime_ = wake;
    // The timer only wakes the loop; the tick runs before the loop waits again.
    wakeTimer_ = loop_->scheduleAt(wake, 0, [] {});
}
