#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Value, KindsAndTypedAccess) {
    EXPECT_TRUE(Value().isAbsent());
    EXPECT_FALSE(static_cast<bool>(Value()));
    EXPECT_TRUE(Value::null().isNull());
    EXPECT_TRUE(Value::boolean(true).isNumber());
    EXPECT_TRUE(Value::boolean(true).isBoolean());
    EXPECT_FALSE(Value::integer(1).isBoolean());
    EXPECT_EQ(Value::string("x").stringValue(), "x");
    EXPECT_EQ(Value::number(3).stringValue(), "");
    EXPECT_EQ(Value::string("x").asArray(), nullptr);
    EXPECT_EQ(Value::number(-2.7).intValue(), -2);
    EXPECT_EQ(Value::number(1e300).intValue(), 2147483647);
    EXPECT_EQ(Value::number(std::nan("")).integerValue(), 0);
    EXPECT_EQ(Value::date(5).className(), "NSDate");
}

TEST(Value, NumbersCompareByValue) {
    EXPECT_EQ(Value::integer(1), Value::number(1.0));
    EXPECT_EQ(Value::boolean(true), Value::integer(1));
    EXPECT_NE(Value::number(1), Value::string("1"));
}

TEST(Dictionary, KeepsInsertionOrderAndReplacesInPlace) {
    Dictionary d{{"b", Value::integer(1)}, {"a", Value::integer(2)}};
    d.set("b", Value::integer(3));
    d.set("c", Value::integer(4));
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(d["b"].intValue(), 3);
    d.set("a", Value()); // the absent value removes
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(d["missing"].isAbsent());
}

TEST(Dictionary, LargeDictionariesStayConsistentThroughRemovals) {
    Dictionary d;
    for (int i = 0; i < 1000; ++i)
        d.set("k" + std::to_string(i), Value::integer(i));
    for (int i = 0; i < 1000; i += 3)
        d.remove("k" + std::to_string(i));
    for (int i = 0; i < 1000; ++i) {
        const Value* v = d.find("k" + std::to_string(i));
        if (i % 3 == 0)
            EXPECT_EQ(v, nullptr) << i;
        else
            ASSERT_TRUE(v && v->intValue() == i) << i;
    }
    EXPECT_EQ(d.entries().front().first, "k1");
}

TEST(Value, NestedEqualityAndIdentity) {
    Value a = Value::dictionary({{"x", Value::array({Value::integer(1), Value::null()})}});
    Value b = Value::dictionary({{"x", Value::array({Value::integer(1), Value::null()})}});
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.isIdenticalTo(b));
    Value c = a;
    EXPECT_TRUE(a.isIdenticalTo(c));
}

TEST(UTF8, CodeUnitsPairUpAndLoneSurrogatesAreKept) {
    std::string s;
    utf8AppendCodeUnit(s, 0xD83D);
    EXPECT_TRUE(containsLoneSurrogate(s));
    EXPECT_FALSE(isValidUTF8(s));
    utf8AppendCodeUnit(s, 0xDE00);
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
    EXPECT_TRUE(isValidUTF8(s));
    std::string lone;
    utf8AppendCodeUnit(lone, 0xDE00);
    EXPECT_EQ(lone, "\xED\xB8\x80");
}

TEST(UTF8, Validation) {
    EXPECT_TRUE(isValidUTF8("caf\xC3\xA9 and plain ascii text"));
    EXPECT_FALSE(isValidUTF8("\xC0\xAF"));    // overlong
    EXPECT_FALSE(isValidUTF8("abc\xE2\x82")); // truncated
    EXPECT_FALSE(isValidUTF8("\xF5\x80\x80\x80"));
}
