#include "json/ShortestDouble.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The text the writer gave before it had its own formatting: std::to_chars' shortest form, then
// the exponent's '+' sign and leading zeros taken out.
std::string toCharsText(double d) {
    char buffer[64];
    char* const stop = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
    std::string text(buffer, stop);
    const std::size_t e = text.find('e');
    if (e == std::string::npos)
        return text;
    std::size_t digits = e + 1;
    std::string sign;
    if (text[digits] == '-')
        sign = "-";
    if (text[digits] == '+' || text[digits] == '-')
        ++digits;
    while (digits + 1 < text.size() && text[digits] == '0')
        ++digits;
    return text.substr(0, e + 1) + sign + text.substr(digits);
}

std::string shortestText(double d) {
    char buffer[kShortestDoubleRoom];
    return std::string(buffer, writeShortestDouble(buffer, d));
}

} // namespace

TEST(ShortestDouble, WritesTheFormsOfEachNotation) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {7, "7"},
        {-123.456, "-123.456"},
        {0.001, "0.001"}, // fixed, three zeros after the point
        {0.0001, "1e-4"}, // scientific is shorter from here
        {1.5e-5, "1.5e-5"},
        {10000, "10000"}, // a tie goes to fixed
        {100000, "1e5"},
        {1e21, "1e21"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        // Integers written in fixed notation have their exact digits, not the shortest padded.
        {1372616100000.0, "1372616100000"}, // a tie: fixed, though its shortest digits are 8
        {std::ldexp(1.0, 60), "1152921504606846976"},
        {-218470626061754144.0, "-218470626061754144"},
        {std::ldexp(1.0, 70), "1180591620717411303424"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortestText(c.value), c.expected) << std::hexfloat << c.value;
}

// The writer must give exactly the text it gave before, number for number: the same digits, the
// same notation.
TEST(ShortestDouble, AgreesWithTheLibrarysShortestFormOnManyNumbers) {
    std::mt19937_64 random(20261214);
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) {
        values.push_back(std::bit_cast<double>(random())); // any bits, every exponent
        values.push_back(std::uniform_real_distribution<double>(-200, 200)(random)); // coordinates
        // Short decimals across the notations' borders, and the same scaled by powers of two.
        const auto mantissa = static_cast<double>(random() % 100000000);
        const int power = static_cast<int>(random() % 50) - 25;
        values.push_back(mantissa * std::pow(10.0, power));
        const double scaled =
            std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 140) - 70);
        values.push_back(scaled);
        values.push_back(std::trunc(scaled)); // integers near and past 2^53
    }
    for (int exponent = -1075; exponent < 1024; ++exponent) {
        const double power = std::ldexp(1.0, exponent); // the asymmetric gaps at each power of two
        values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, 1e308)});
    }
    std::size_t checked = 0;
    for (double d : values) {
        if (!std::isfinite(d))
            continue;
        for (double signed_ : {d, -d}) {
            ++checked;
            ASSERT_EQ(shortestText(signed_), toCharsText(signed_)) << std::hexfloat << signed_;
        }
    }
    EXPECT_GT(checked, 900000u);
}
