#pragma once

#include <string>

inline constexpr const char* kCAFillModeRemoved = "removed";
inline constexpr const char* kCAFillModeForwards = "forwards";
inline constexpr const char* kCAFillModeBackwards = "backwards";
inline constexpr const char* kCAFillModeBoth = "both";

// The timing properties shared by layers and animations. Each object maps its parent's time to
// its own:
//
//     local time = (parent time - beginTime) x speed + timeOffset
//
// Values set from outside that make no sense count as not set: a begin time or offset that is not
// finite becomes 0; a duration that is negative or not finite becomes 0 (the default); a repeat
// count or repeat duration that is negative or not a number becomes 0 (infinity stays: it repeats
// forever, as the platform documents); a speed that is negative or not finite becomes 1. A speed
// of 0 freezes the object at its time offset.
class CAMediaTiming {
public:
    virtual ~CAMediaTiming() = default;

    double beginTime() const { return beginTime_; }
    void setBeginTime(double t);
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t);
    double duration() const { return duration_; }
    void setDuration(double d);
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float count);
    double repeatDuration() const { return repeatDuration_; }
    void setRepeatDuration(double d);
    float speed() const { return speed_; }
    void setSpeed(float s);
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool a) { autoreverses_ = a; }
    // One of the kCAFillMode names; any other name counts as removed.
    const std::string& fillMode() const { return fillMode_; }
    void setFillMode(std::string mode) { fillMode_ = std::move(mode); }

    double localTime(double parentTime) const { return (parentTime - beginTime_) * speed_ + timeOffset_; }

protected:
    bool fillsForwards() const { return fillMode_ == kCAFillModeForwards || fillMode_ == kCAFillModeBoth; }
    bool fillsBackwards() const { return fillMode_ == kCAFillModeBackwards || fillMode_ == kCAFillModeBoth; }

private:
    double beginTime_ = 0;
    double timeOffset_ = 0;
    double duration_ = 0;
    float repeatCount_ = 0;
    double repeatDuration_ = 0;
    float speed_ = 1;
    bool autoreverses_ = false;
    std::string fillMode_ = kCAFillModeRemoved;
};
