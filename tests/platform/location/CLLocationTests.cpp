#include "platform/location/CLLocation.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <numbers>

TEST(CLLocation, DistanceIsTheGreatCircleDistance) {
    struct Case {
        CLLocationCoordinate2D from;
        CLLocationCoordinate2D to;
        double metres;
        double tolerance;
    };
    const double halfCircumference = std::numbers::pi * 6'371'000.0;
    const Case cases[] = {
        {{52.52, 13.405}, {52.52, 13.405}, 0, 1e-6},
        {{52.52, 13.405}, {48.8566, 2.3522}, 877'500, 1'000},
        // One thousandth of a degree of latitude is about 111 metres anywhere.
        {{10, 20}, {10.001, 20}, 111.19, 0.01},
        {{0, 0}, {0, 180}, halfCircumference, 1e-3},
        {{90, 0}, {-90, 0}, halfCircumference, 1e-3},
    };
    for (const Case& c : cases) {
        const CLLocation from(c.from, 10), to(c.to, 10);
        EXPECT_NEAR(from.distanceFromLocation(to), c.metres, c.tolerance);
        EXPECT_NEAR(to.distanceFromLocation(from), c.metres, c.tolerance);
    }
}

TEST(CLLocation, TimestampIsTheClocksWallTimeUnlessGiven) {
    VirtualTime time;
    const CLLocation now({1, 2}, 5);
    ASSERT_TRUE(now.timestamp().isDate());
    EXPECT_EQ(now.timestamp().dateValue(), time.clock().wallTime());

    const CLLocation dated({1, 2}, 5, Value::date(1234.5));
    EXPECT_EQ(dated.timestamp().dateValue(), 1234.5);
    const CLLocation notADate({1, 2}, 5, Value::string("yesterday"));
    EXPECT_EQ(notADate.timestamp().dateValue(), time.clock().wallTime());
}
