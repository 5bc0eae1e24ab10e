#pragma once

#include "Value.h"

#include <optional>
#include <string>

// The platform's date formatter for numeric date patterns, in the device's default time zone
// (the process's local time zone when the date is formatted). Digits are always ASCII,
// whatever the locale.
//
// Pattern letters: y (year of the era: "yy" its last two digits, otherwise at least as many digits
// as letters), M (month number), d (day of the month), H (hour 0-23), m (minute), s (second); a run
// of n letters pads with zeros to n digits. Text in single quotes is copied ("''" is a quote);
// other characters, letters with no meaning here included, are copied as they stand.
class NSDateFormatter {
public:
    const std::string& dateFormat() const { return dateFormat_; }
    void setDateFormat(std::string format) { dateFormat_ = std::move(format); }

    // The date as text; none when the value is not a date or lies outside the range the
    // formatter covers (not finite, or more than about three million years from 1970).
    std::optional<std::string> stringFromDate(const Value& date) const;
    std::optional<std::string> stringFromDate(double secondsSince1970) const;

private:
    std::string dateFormat_;
};
