#include "platform/foundation/DateFormatting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Sets the process time zone for one test and puts the old one back afterwards.
class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void useTimeZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

NSDateFormatter formatter(const char* pattern) {
    NSDateFormatter f;
    f.setDateFormat(pattern);
    return f;
}

TEST_F(TimeZoneTest, DayPatternFollowsTheLocalTimeZone) {
    // 1234567890 is 2009-02-13 23:31:30 UTC.
    struct Case {
        const char* tz;
        double seconds;
        const char* expected;
    } cases[] = {
        {"UTC0", 1234567890, "20090213"},    {"WEST+8", 1234567890, "20090213"},
        {"EAST-14", 1234567890, "20090214"}, {"UTC0", 0, "19700101"},
        {"WEST+8", 0, "19691231"},           {"UTC0", -0.5, "19691231"},
        {"UTC0", 951782400, "20000229"},     {"UTC0", 253402300799, "99991231"},
        {"UTC0", 253402300800, "100000101"}, {"UTC0", -62135596800, "00010101"},
        {"UTC0", -62167219200, "00010101"}, // the year before year 1 is year 1 of the era before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.seconds));
        useTimeZone(c.tz);
        EXPECT_EQ(formatter("yyyyMMdd").stringFromDate(Value::date(c.seconds)), c.expected);
    }
}

TEST_F(TimeZoneTest, PatternLettersAndLiterals) {
    useTimeZone("UTC0");
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"yyyy-MM-dd HH:mm:ss", "2009-02-03 04:05:06"},
        {"y/M/d H:m:s", "2009/2/3 4:5:6"},
        {"yy", "09"},
        {"yyyyy", "02009"},
        {"'day' d 'o''clock' ''", "day 3 o'clock '"},
        {"'unterminated", "unterminated"},
        {"EEE QQ", "EEE QQ"},
        {"", ""},
    };
    // 2009-02-03 04:05:06 UTC
    const double when = 1233633906;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatter(c.pattern).stringFromDate(when), c.expected);
    }
}

TEST_F(TimeZoneTest, DigitsDoNotDependOnTheLocale) {
    useTimeZone("UTC0");
    std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    auto text = formatter("yyyyMMdd").stringFromDate(1234567890.0);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, "20090213");
}

TEST(NSDateFormatter, WhatIsNotADateGivesNoText) {
    NSDateFormatter f = formatter("yyyyMMdd");
    EXPECT_EQ(f.stringFromDate(Value()), std::nullopt);
    EXPECT_EQ(f.stringFromDate(Value::number(0)), std::nullopt);
    EXPECT_EQ(f.stringFromDate(Value::string("20090213")), std::nullopt);
    EXPECT_EQ(f.stringFromDate(std::nan("")), std::nullopt);
    EXPECT_EQ(f.stringFromDate(INFINITY), std::nullopt);
    EXPECT_EQ(f.stringFromDate(Value::date(1e300)), std::nullopt);
    EXPECT_EQ(f.stringFromDate(-1e300), std::nullopt);
}

} // namespace
