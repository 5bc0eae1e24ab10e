#include "tests/support/TestSupport.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

// Switches the whole process to a locale with a decimal comma and back again.
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

} // namespace

TEST(JSONNumbers, IgnoreTheProcessLocale) {
    ProcessLocale german("de_DE.UTF-8");
    if (!german.active())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (scripts/setup generates it)";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    Value read =
        CJSONDeserializer::deserializer()->deserialize(Value::data(bytesOf("[1.5,-2.25e2,1e400,1,5]")));
    EXPECT_EQ(read, Value::array({Value::number(1.5), Value::number(-225), Value::number(HUGE_VAL),
                                  Value::number(1), Value::number(5)}));
    auto serializer = CJSONSerializer::serializer();
    EXPECT_EQ(serializer->serializeArray({Value::number(1.5), Value::number(-0.001), Value::number(2.5e-8)}),
              "[1.5,-0.001,2.5e-8]");
}
