#include "CATransaction.h"

#include "CABase.h"
#include "CALayer.h"
#include "platform/foundation/RunLoop.h"

#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr double defaultAnimationDuration = 0.25;

struct Settings {
    std::optional<bool> disableActions;
    std::optional<double> animationDuration;
    std::optional<std::shared_ptr<CAMediaTimingFunction>> timingFunction;
};

struct State {
    Settings implicit;
    std::vector<Settings> open; // explicit transactions, outermost first
    std::vector<std::weak_ptr<CALayer>> layersToBegin;
    bool observing = false;
};

State& state() {
    // Never destroyed, like the run loop whose observer reads it.
    static State* s = new State;
    return *s;
}

void observeRunLoop() {
    State& s = state();
    if (s.observing)
        return;
    s.observing = true;
    RunLoop::main().addBeforeWaitingObserver([] {
        // Only what was made for this pass ends with it.
        State& st = state();
        if (!st.open.empty() || st.implicit.disableActions || st.implicit.animationDuration ||
            st.implicit.timingFunction) {
            while (!st.open.empty())
                CATransaction::commit();
            st.implicit = {};
        }
    });
}

Settings& current() {
    State& s = state();
    observeRunLoop();
    return s.open.empty() ? s.implicit : s.open.back();
}

// The innermost setting of a kind, looking outwards.
template <typename T> std::optional<T> lookUp(std::optional<T> Settings::*field) {
    State& s = state();
    for (auto it = s.open.rbegin(); it != s.open.rend(); ++it)
        if ((*it).*field)
            return (*it).*field;
    return s.implicit.*field;
}

} // namespace

void CATransaction::begin() {
    observeRunLoop();
    state().open.emplace_back();
}

void CATransaction::commit() {
    State& s = state();
    if (s.open.empty())
        return;
    s.open.pop_back();
    if (!s.open.empty())
        return;
    std::vector<std::weak_ptr<CALayer>> layers;
    layers.swap(s.layersToBegin);
    double now = CACurrentMediaTime();
    for (const auto& weak : layers)
        if (auto layer = weak.lock())
            layer->beginAnimationsAtCommit(now);
}

bool CATransaction::disableActions() {
    return lookUp(&Settings::disableActions).value_or(false);
}

void CATransaction::setDisableActions(bool disable) {
    current().disableActions = disable;
}

double CATransaction::animationDuration() {
    return lookUp(&Settings::animationDuration).value_or(defaultAnimationDuration);
}

void CATransaction::setAnimationDuration(double duration) {
    current().animationDuration =
        std::isfinite(duration) && duration >= 0 ? duration : defaultAnimationDuration;
}

std::shared_ptr<CAMediaTimingFunction> CATransaction::animationTimingFunction() {
    return lookUp(&Settings::timingFunction).value_or(nullptr);
}

void CATransaction::setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> function) {
    current().timingFunction = std::move(function);
}

bool CATransaction::isOpen() {
    return !state().open.empty();
}

void CATransaction::beginAnimationsAtCommit(const std::shared_ptr<CALayer>& layer) {
    state().layersToBegin.push_back(layer);
}
