#include "CAMediaTiming.h"

#include <cmath>

void CAMediaTiming::setBeginTime(double t) {
    beginTime_ = std::isfinite(t) ? t : 0;
}

void CAMediaTiming::setTimeOffset(double t) {
    timeOffset_ = std::isfinite(t) ? t : 0;
}

void CAMediaTiming::setDuration(double d) {
    duration_ = std::isfinite(d) && d > 0 ? d : 0;
}

void CAMediaTiming::setRepeatCount(float count) {
    repeatCount_ = count > 0 ? count : 0;
}

void CAMediaTiming::setRepeatDuration(double d) {
    repeatDuration_ = d > 0 ? d : 0;
}

void CAMediaTiming::setSpeed(float s) {
    speed_ = std::isfinite(s) && s >= 0 ? s : 1;
}
