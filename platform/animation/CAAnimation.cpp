#include "CAAnimation.h"

#include <cmath>
#include <limits>

double CAAnimation::effectiveDuration() const {
    return duration() > 0 ? duration() : defaultDuration;
}

double CAAnimation::activeDuration() const {
    double pass = effectiveDuration() * (autoreverses() ? 2 : 1);
    if (repeatCount() > 0)
        return pass * repeatCount();
    if (repeatDuration() > 0)
        return repeatDuration();
    return pass;
}

double CAAnimation::elapsedActiveTime(double parentTime) const {
    if (speed() == 0)
        return 0;
    double elapsed = (parentTime - beginTime()) * speed();
    return std::isnan(elapsed) ? -std::numeric_limits<double>::infinity() : elapsed;
}

CAAnimation::Phase CAAnimation::phaseAtTime(double parentTime) const {
    double elapsed = elapsedActiveTime(parentTime);
    if (elapsed < 0)
        return Phase::Before;
    if (elapsed >= activeDuration())
        return Phase::After;
    return Phase::Active;
}

double CAAnimation::endTime() const {
    if (speed() == 0)
        return std::numeric_limits<double>::infinity();
    return beginTime() + activeDuration() / speed();
}

std::optional<double> CAAnimation::passTimeAtTime(double parentTime) const {
    double active = activeDuration();
    double elapsed = elapsedActiveTime(parentTime);
    bool atEnd = false;
    if (elapsed < 0) {
        if (!fillsBackwards())
            return std::nullopt;
        elapsed = 0;
    } else if (elapsed >= active) {
        if (!fillsForwards())
            return std::nullopt;
        elapsed = active;
        atEnd = true;
    }

    double duration = effectiveDuration();
    double pass = autoreverses() ? 2 * duration : duration;
    double t = elapsed + timeOffset();
    double inPass = t - std::floor(t / pass) * pass;
    if (!(inPass >= 0 && inPass < pass))
        inPass = 0;
    // The end of the last pass is its final moment, not the start of another one.
    if (atEnd && inPass < pass * 1e-9)
        inPass = pass;
    if (autoreverses() && inPass > duration)
        inPass = pass - inPass;

    double fraction = inPass / duration;
    if (timingFunction_)
        fraction = timingFunction_->evaluate(fraction);
    return fraction * duration;
}
