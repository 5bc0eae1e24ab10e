#include "DateFormatting.h"

#include <cmath>
#include <ctime>

namespace {

// Largest distance from 1970 that formats: about 3 million years either way, so that the year
// always fits the calendar's integer fields.
constexpr double maximumSeconds = 1e14;

void appendNumber(std::string& out, long long value, std::size_t minimumDigits) {
    std::string digits = std::to_string(value);
    if (digits.size() < minimumDigits)
        out.append(minimumDigits - digits.size(), '0');
    out += digits;
}

bool isPatternLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

std::optional<std::string> NSDateFormatter::stringFromDate(const Value& date) const {
    if (!date.isDate())
        return std::nullopt;
    return stringFromDate(date.dateValue());
}

std::optional<std::string> NSDateFormatter::stringFromDate(double secondsSince1970) const {
    if (!std::isfinite(secondsSince1970) || std::fabs(secondsSince1970) > maximumSeconds)
        return std::nullopt;
    // A date inside a second belongs to the second that began before it, also before 1970.
    auto seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    // localtime_r need not notice a changed TZ by itself.
    tzset();
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return std::nullopt;

    long long year = static_cast<long long>(local.tm_year) + 1900;
    long long yearOfEra = year > 0 ? year : 1 - year;

    std::string out;
    const std::string& f = dateFormat_;
    std::size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '\'') {
            if (i + 1 < f.size() && f[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            ++i;
            while (i < f.size()) {
                if (f[i] == '\'') {
                    if (i + 1 < f.size() && f[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += f[i++];
            }
            continue;
        }
        if (!isPatternLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t count = 1;
        while (i + count < f.size() && f[i + count] == c)
            ++count;
        switch (c) {
        case 'y':
            if (count == 2)
                appendNumber(out, yearOfEra % 100, 2);
            else
                appendNumber(out, yearOfEra, count);
            break;
        case 'M':
            appendNumber(out, local.tm_mon + 1, count);
            break;
        case 'd':
            appendNumber(out, local.tm_mday, count);
            break;
        case 'H':
            appendNumber(out, local.tm_hour, count);
            break;
        case 'm':
            appendNumber(out, local.tm_min, count);
            break;
        case 's':
            appendNumber(out, local.tm_sec, count);
            break;
        default:
            out.append(f, i, count);
            break;
        }
        i += count;
    }
    return out;
}
